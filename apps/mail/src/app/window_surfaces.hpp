#pragma once
// The window's surfaces and their one z-order. A new surface is a class here, its own .cpp
// file, a member of WindowSurfaces and one entry in `bottom_to_top`.
#include <array>
#include <optional>
#include <string>
#include <type_traits>

#include "app/context_menu/context_menu.hpp"
#include "app/shortcuts/global_shortcuts.hpp"
#include "app/surface.hpp"
#include "shortcut_overlay/shortcut_overlay.hpp"
#include "state/status_line.hpp"

namespace mail::app {

class MailApp;

// A surface of this window: it reads and changes the window it belongs to.
class WindowSurface : public Surface {
 protected:
  explicit WindowSurface(MailApp& app) : app_(app) {}
  MailApp& app_;
};

// The three panes in their shell, with the window's own keyboard shortcuts beneath them
// (shell_surface.cpp, shortcut_stage.cpp).
class ShellSurface final : public WindowSurface {
 public:
  explicit ShellSurface(MailApp& app) : WindowSurface(app) {}
  Route route(const SurfaceInput& in) override;
  void lay_out(const SurfaceLayout& layout) override;
  void paint(const SurfacePaint& p) override;
  std::optional<zelk_ui::AccessNode> describe() const override;
  std::optional<bool> act(const zelk_ui::SemanticAction& action,
                          zelk_document::Document& doc) override;
  bool is_dirty() const override;
  void clear_dirty() override;

 private:
  // The panes' controls: sidebar, list and reader (semantic_pane_actions.cpp).
  std::optional<bool> act_on_panes(const zelk_ui::SemanticAction& action,
                                   zelk_document::Document& doc);
  // A key press that no surface and no pane took (shortcut_stage.cpp).
  Route route_shortcuts(const SurfaceInput& in);
  ShortcutContext shortcut_context() const;
  bool run_shortcut(ShortcutCommand command, zelk_document::Document& doc);
};

// The welcome screen, shown while there is no account (welcome_surface.cpp).
class WelcomeSurface final : public WindowSurface {
 public:
  explicit WelcomeSurface(MailApp& app) : WindowSurface(app) {}
  bool covers_panes() const override;
  Route route(const SurfaceInput& in) override;
  void lay_out(const SurfaceLayout& layout) override;
  void paint(const SurfacePaint& p) override;
  std::optional<zelk_ui::AccessNode> describe() const override;
  bool holds_focus() const override { return covers_panes(); }
  std::optional<zelk_ui::Rect> focus_rect() const override;
  bool is_dirty() const override;
  void clear_dirty() override;
};

// The compose window (composer_surface.cpp).
class ComposerSurface final : public WindowSurface {
 public:
  explicit ComposerSurface(MailApp& app) : WindowSurface(app) {}
  bool covers_panes() const override;
  Route route(const SurfaceInput& in) override;
  void lay_out(const SurfaceLayout& layout) override;
  void paint(const SurfacePaint& p) override;
  std::optional<zelk_ui::AccessNode> describe() const override;
  std::optional<bool> act(const zelk_ui::SemanticAction& action,
                          zelk_document::Document& doc) override;
  bool holds_focus() const override { return covers_panes(); }
  std::optional<zelk_ui::Rect> focus_rect() const override;
  bool is_dirty() const override;
  void clear_dirty() override;
};

// The account setup sheet (setup_surface.cpp).
class SetupSurface final : public WindowSurface {
 public:
  explicit SetupSurface(MailApp& app) : WindowSurface(app) {}
  bool covers_panes() const override;
  Route route(const SurfaceInput& in) override;
  void lay_out(const SurfaceLayout& layout) override;
  void paint(const SurfacePaint& p) override;
  std::optional<zelk_ui::AccessNode> describe() const override;
  std::optional<bool> act(const zelk_ui::SemanticAction& action,
                          zelk_document::Document& doc) override;
  bool holds_focus() const override { return covers_panes(); }
  std::optional<zelk_ui::Rect> focus_rect() const override;
  bool is_dirty() const override;
  void clear_dirty() override;
  std::optional<zelk_ui::Instant> next_wakeup(zelk_ui::Instant tick) const override;
};

// The message context menu (context_menu_surface.cpp).
class ContextMenuSurface final : public WindowSurface {
 public:
  explicit ContextMenuSurface(MailApp& app) : WindowSurface(app) {}
  bool covers_panes() const override { return menu.has_value(); }
  Route route(const SurfaceInput& in) override;
  void paint(const SurfacePaint& p) override;
  std::optional<zelk_ui::AccessNode> describe() const override;
  std::optional<bool> act(const zelk_ui::SemanticAction& action,
                          zelk_document::Document& doc) override;

  // Runs an entry and closes the menu; false when nothing ran.
  bool activate(std::size_t index, zelk_document::Document& doc);

  std::optional<ContextMenu> menu;
};

// The permanent-deletion confirmation (purge_dialog_surface.cpp).
class PurgeDialogSurface final : public WindowSurface {
 public:
  explicit PurgeDialogSurface(MailApp& app) : WindowSurface(app) {}
  bool covers_panes() const override { return pending.has_value(); }
  Route route(const SurfaceInput& in) override;
  void paint(const SurfacePaint& p) override;
  std::optional<zelk_ui::AccessNode> describe() const override;
  std::optional<bool> act(const zelk_ui::SemanticAction& action,
                          zelk_document::Document& doc) override;
  bool holds_focus() const override { return covers_panes(); }
  std::optional<zelk_ui::Rect> focus_rect() const override;

  void confirmed(zelk_document::Document& doc);

  std::optional<PurgeConfirmation> pending;
};

// The status line as a toast, and when it expires (toast_surface.cpp).
class ToastSurface final : public WindowSurface {
 public:
  explicit ToastSurface(MailApp& app) : WindowSurface(app) {}
  void paint(const SurfacePaint& p) override;
  std::optional<zelk_ui::Instant> next_wakeup(zelk_ui::Instant tick) const override;

  // Starts the lifetime of a new status line and clears one whose lifetime is over; a message in
  // flight keeps its line until its outcome replaces it.
  void expire(zelk_ui::Instant now, bool sending);

  std::optional<std::string> mirror;  // the status line as last seen
  std::optional<zelk_ui::Instant> expiry;
};

// The keyboard-shortcut reference card (shortcut_overlay_surface.cpp).
class ShortcutCardSurface final : public WindowSurface {
 public:
  explicit ShortcutCardSurface(MailApp& app) : WindowSurface(app) {}
  bool covers_panes() const override { return card.open; }
  Route route(const SurfaceInput& in) override;
  void lay_out(const SurfaceLayout& layout) override;
  void paint(const SurfacePaint& p) override;
  std::optional<zelk_ui::AccessNode> describe() const override;
  bool holds_focus() const override { return card.open; }
  std::optional<zelk_ui::Rect> focus_rect() const override;
  bool is_dirty() const override { return card.dirty; }
  void clear_dirty() override { card.dirty = false; }

  shortcut_overlay::ShortcutOverlay card;
};

struct WindowSurfaces {
  explicit WindowSurfaces(MailApp& app)
      : shell(app),
        welcome(app),
        composer(app),
        setup(app),
        menu(app),
        purge(app),
        toast(app),
        card(app) {}

  ShellSurface shell;
  WelcomeSurface welcome;
  ComposerSurface composer;
  SetupSurface setup;
  ContextMenuSurface menu;
  PurgeDialogSurface purge;
  ToastSurface toast;
  ShortcutCardSurface card;

  // The one z-order, bottom to top.
  template <class Self>
  static auto stack(Self& s) {
    using S = std::conditional_t<std::is_const_v<Self>, const Surface, Surface>;
    return std::array<S*, 8>{&s.shell, &s.welcome, &s.composer, &s.setup,
                             &s.menu,  &s.purge,   &s.toast,    &s.card};
  }
  std::array<Surface*, 8> bottom_to_top() { return stack(*this); }
  std::array<const Surface*, 8> bottom_to_top() const { return stack(*this); }
};

}  // namespace mail::app
