#pragma once
// Where the setup sheet puts an account once it is done: a new account, or the one at an index
// of the account list. Background work started by the sheet carries it back unchanged.
#include <cstddef>
#include <variant>

namespace mail {

struct AddAccount {
  bool operator==(const AddAccount&) const = default;
};
struct EditAccount {
  std::size_t index = 0;
  bool operator==(const EditAccount&) const = default;
};
using SetupTarget = std::variant<AddAccount, EditAccount>;

}  // namespace mail
