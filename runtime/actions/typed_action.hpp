#pragma once
// The executor interface: one decoded action, applied to the document it is lent.
#include <expected>
#include <memory>
#include <string>

#include "actions/action_error.hpp"
#include "document/document.hpp"

namespace zelk_actions {

class TypedAction {
 public:
  virtual ~TypedAction() = default;
  virtual std::string debug_text() const = 0;
  virtual std::expected<void, ActionError> apply(zelk_document::Document& document) const = 0;
  // Whether running it leaves the document as it was.
  virtual bool is_read_only() const = 0;
  // Whether its writes belong in the document's shared history.
  virtual bool is_replicated() const = 0;
};

using TypedActionBox = std::unique_ptr<TypedAction>;

// A typed value joins the host's typed dispatch by specialising this:
//   template <> struct zelk_actions::TypedPayload<T> {
//     static std::expected<std::string, std::string> encode(const T&);
//     static TypedActionBox executor(const T&);
//   };
template <class T>
struct TypedPayload;

}  // namespace zelk_actions
