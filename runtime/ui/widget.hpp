#pragma once
// The contract between the toolkit and every widget. The toolkit calls these operations on the UI
// thread: once per frame `sync`, then layout when dirty, then `draw`; input as it arrives. Any
// operation not overridden keeps its default: a constant, or the same operation on each child.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/resource.hpp"
#include "document/value.hpp"
#include "ui/access.hpp"
#include "ui/event.hpp"
#include "ui/geometry.hpp"
#include "ui/layout_tree.hpp"
#include "ui/operation.hpp"
#include "ui/semantic_action.hpp"

namespace zelk_document {
class Document;
}

namespace zelk_ui::search::provider {
class SearchProvider;
}

namespace zelk_ui {

class Scene;
class TextRenderer;
struct Theme;

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// Pointer shapes a widget asks for over its controls.
enum class CursorShape : std::uint8_t {
  Default,
  Pointer,
  Text,
  Grab,
  Grabbing,
  ResizeHorizontal,
  ResizeVertical
};

// Per-frame drawing state passed unchanged from parents to children.
struct DrawContext {
  Point pointer;                // logical pixels
  bool pointer_inside = false;  // the pointer is over the window
  Instant now{};                // the frame's instant (virtual in headless runs)
  std::uint64_t frame = 0;
};

// What the toolkit tells every widget at the start of a frame: the frame's instant comes from the
// host's clock (virtual in headless runs), so time-based state expires deterministically there.
struct SyncContext {
  Instant now{};
  std::uint64_t frame = 0;
  // Input (an event, a semantic action, a new size) came since the last frame: this frame answers
  // it, and work that can wait should leave it room.
  bool after_input = false;
};

// What a widget may show about other people's presence; the permissive context shows everything.
struct PermissionContext {
  bool show_presence = true;
  static PermissionContext permissive() { return {}; }
};

// One page of an application's resources, with the position to continue from.
struct ResourcePage {
  std::vector<zelk_actions::Resource> resources;
  std::string continuation;
  bool has_more = false;
};

class Widget {
 public:
  virtual ~Widget() = default;

  virtual std::string_view type_name() const { return "zelk_ui::Widget"; }
  virtual std::string_view widget_name() const { return "Widget"; }
  virtual std::optional<std::string> widget_id() const { return std::nullopt; }

  virtual void sync(zelk_document::Document& doc, const SyncContext& cx);
  // The window is closing: the last call before the document's final save, so what the widget
  // holds and has not written yet (an open editor's text) can still reach the document. By
  // default the children are asked.
  virtual void before_exit(zelk_document::Document& doc);
  // Registers the widget's node in `tree` (whose scale is the window's) and returns it.
  virtual NodeId build_layout(LayoutTree& tree, const Theme& theme);
  virtual void apply_layout(const LayoutTree& tree, NodeId node, double origin_x, double origin_y);
  virtual void draw(Scene& scene, const Affine& transform, TextRenderer& text, const Theme& theme,
                    DrawContext& cx);
  virtual void draw_with_presence(Scene& scene, const Affine& transform, TextRenderer& text,
                                  const Theme& theme, DrawContext& cx,
                                  const PermissionContext& presence);
  virtual void handle_event(const Event& event, const Modifiers& modifiers,
                            zelk_document::Document& doc, bool& handled, double scale);

  virtual std::vector<const Widget*> children() const { return {}; }
  virtual std::vector<Widget*> children_mut() { return {}; }
  void for_each_child(const std::function<void(Widget&)>& f);
  void for_each_child(const std::function<void(const Widget&)>& f) const;

  virtual Rect bounds_rect() const { return {}; }
  // True when every draw starts by filling bounds_rect() with the theme's list background, the
  // colour the frame loop clears the window with.
  virtual bool paints_own_background() const { return false; }
  // The pointer shape over `point`, or none when the widget has no opinion.
  virtual std::optional<CursorShape> hit_child(Point point) const;
  virtual std::optional<std::string> tooltip() const;
  virtual std::optional<AccessNode> accessibility() const;
  // True when the widget's own node describes only itself and the toolkit appends the nodes of
  // its child widgets under it (see accessibility_tree). False: the node already holds them.
  virtual bool exposes_child_widgets() const { return false; }
  virtual bool perform_action(std::string_view address, zelk_document::Document& doc);
  virtual bool perform_semantic_action(const SemanticAction& action, zelk_document::Document& doc);

  virtual bool needs_idle_sync() const;
  virtual bool needs_animation_frame() const;
  virtual std::optional<Instant> next_wakeup() const;
  virtual std::optional<Rect> focus_rect() const;
  virtual bool is_dirty() const;
  virtual void clear_dirty();

  // Operations handed to the application (payload kind and bytes). Defaults accept nothing.
  virtual std::vector<std::string> operation_kinds() const { return {}; }
  virtual AdmitResult admit_operation(AccessLevel level, std::string_view kind,
                                      std::string_view payload, zelk_document::Document& doc);
  virtual StartResult start_operation(std::uint64_t ticket, AccessLevel level,
                                      std::string_view kind, std::string_view payload,
                                      zelk_document::Document& doc);
  virtual StartResult resolve_operation_message(std::uint64_t ticket, AccessLevel level,
                                                std::string_view kind, std::string_view payload,
                                                zelk_document::Document& doc);
  virtual std::optional<OperationCompletion> take_portal_completion(std::uint64_t ticket,
                                                                    bool cancel);

  // Action resources, search providers and the action host's baseline heads. Defaults: none.
  virtual std::vector<zelk_actions::Resource> resources(zelk_document::Document& doc);
  virtual ResourcePage state_snapshot(zelk_document::Document& doc, std::size_t position,
                                      std::size_t limit);
  virtual std::optional<zelk_actions::Resource> resource_by_id(zelk_document::Document& doc,
                                                               std::string_view id);
  virtual std::vector<std::shared_ptr<search::provider::SearchProvider>> create_search_provider();
  virtual std::optional<zelk_document::Heads> take_pending_item();
};

// The tree the toolkit hands to assistive technology: the root's node, with the trees of its
// child widgets appended where the widget asks for that (recursively).
std::optional<AccessNode> accessibility_tree(const Widget& root);

// A semantic action for the root; when the root does not handle it, its child widgets are
// offered it in order (recursively), so a child's own controls can be performed.
bool perform_semantic_action_in_tree(Widget& root, const SemanticAction& action,
                                     zelk_document::Document& doc);

}  // namespace zelk_ui
