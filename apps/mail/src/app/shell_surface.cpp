// The panes in their shell as the window's bottom surface: the background, the shell's layout in
// a tree of its own, its routing with the window's shortcuts beneath it, and the application node
// that describes the visible panes.
#include <fmt/format.h>

#include "app/mail_app.hpp"
#include "app/window_surfaces.hpp"
#include "draw/text_helpers.hpp"

namespace mail::app {

namespace {

std::string_view current_view(const MailState& s, bool detail) {
  if (!s.narrow_layout) return "folders, message list, and reading pane";
  if (s.sidebar_shown) return "folder drawer";
  if (detail) return "reading pane";
  return "message list";
}

}  // namespace

Route ShellSurface::route(const SurfaceInput& in) {
  app_.shell_.handle_event(in.event, in.modifiers, in.doc, in.handled, in.scale);
  app_.apply_queued_operations();
  if (!in.handled) return route_shortcuts(in);
  app_.needs_relayout_ = true;
  return Route::Done;
}

void ShellSurface::lay_out(const SurfaceLayout& layout) {
  app_.shell_.mark_for_layout();
  app_.publish_layout_flags();
  app_.lay_out_shell(layout.tree.scale());
}

void ShellSurface::paint(const SurfacePaint& p) {
  p.scene.fill_rect(p.t, app_.bounds_, p.theme.list_background);
  app_.shell_.draw_with_presence(p.scene, p.t, p.text, p.theme, p.cx, p.presence);
}

std::optional<zelk_ui::AccessNode> ShellSurface::describe() const {
  const zelk_ui::NavShell& shell = app_.shell_;
  const bool detail = shell.has_detail() && shell.shows_detail();
  zelk_ui::AccessNode root(zelk_ui::AccessRole::Application, "Mail");
  app_.state_.read([&](const MailState& s) {
    root.set_description(fmt::format("Current view: {}", current_view(s, detail)));
    if (app_.engine_busy_) {
      zelk_ui::AccessStates busy;
      busy.busy = true;
      root.push_child(zelk_ui::AccessNode(zelk_ui::AccessRole::ProgressIndicator, "Syncing mail")
                          .with_states(busy));
    }
    if (s.status) {
      zelk_ui::AccessStates polite;
      polite.live_assertive = false;
      root.push_child(zelk_ui::AccessNode(zelk_ui::AccessRole::Status, draw::clean_label(*s.status))
                          .with_states(polite));
    }
  });
  // The shell describes the panes it shows; their nodes hang directly under the application.
  if (auto panes = shell.accessibility()) {
    for (auto& node : panes->children()) root.push_child(std::move(node));
  }
  return root;
}

std::optional<bool> ShellSurface::act(const zelk_ui::SemanticAction& action,
                                      zelk_document::Document& doc) {
  // "mail.reader:", "mail.account:", "mail.folder:", "mail.bulk:" and "mail.message:".
  if (auto handled = act_on_panes(action, doc)) return *handled;
  // The shell's own controls (the narrow window's way back to the list).
  if (!app_.shell_.perform_semantic_action(action, doc)) return std::nullopt;
  app_.needs_relayout_ = true;
  return true;
}

bool ShellSurface::is_dirty() const {
  return app_.shell_.is_dirty();
}

void ShellSurface::clear_dirty() {
  app_.shell_.clear_dirty();
}

}  // namespace mail::app
