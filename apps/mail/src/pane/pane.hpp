#pragma once
// One of the three panes of the mail window: the folder sidebar, the message list or the reader.
// The application builds one of each over clones of the window's state cell and hands them to the
// navigation shell. A pane keeps no mail data of its own: every draw and every input reads the
// shared state, and every change goes through the state's mutators or its request queue. UI
// thread only; the state is borrowed for one read or one change at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pane/pane_target.hpp"
#include "state/mail_state.hpp"
#include "ui/widget.hpp"

namespace mail::pane {

enum class PaneKind : std::uint8_t { MailSidebar, MailList, MailReader };

class Pane final : public zelk_ui::Widget {
 public:
  Pane(PaneKind kind, SharedMailState state);
  ~Pane() override;
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  PaneKind kind() const { return kind_; }
  // The clickable controls as last laid out, in the order they were added.
  const std::vector<PaneHit>& hits() const { return hits_; }
  // The target of the last-added hit containing `point`, or none.
  std::optional<PaneTarget> hit_test(zelk_ui::Point point) const;
  // The message of the last-added row hit containing `point`, or none.
  std::optional<base::Uuid> message_at(zelk_ui::Point point) const;
  // Rebuilds the hit list from the state; runs before every draw, event and layout.
  void layout_controls();

  std::string_view type_name() const override { return "mail::pane::Pane"; }
  std::string_view widget_name() const override;
  std::optional<std::string> widget_id() const override;
  zelk_ui::Rect bounds_rect() const override { return bounds_; }
  zelk_ui::NodeId build_layout(zelk_ui::LayoutTree& tree, const zelk_ui::Theme& theme) override;
  void apply_layout(const zelk_ui::LayoutTree& tree, zelk_ui::NodeId node, double origin_x,
                    double origin_y) override;
  void draw(zelk_ui::Scene& scene, const zelk_ui::Affine& transform, zelk_ui::TextRenderer& text,
            const zelk_ui::Theme& theme, zelk_ui::DrawContext& cx) override;
  std::optional<std::string> tooltip() const override;
  bool is_dirty() const override;
  void clear_dirty() override;

 private:
  PaneKind kind_;
  SharedMailState state_;
  zelk_ui::Rect bounds_;
  double scale_ = 1.0;
  std::vector<PaneHit> hits_;
  std::vector<AttachmentHit> attachment_hits_;
  bool dirty_ = true;
};

// The pane boxed as a toolkit widget, as the shell holds it.
std::unique_ptr<zelk_ui::Widget> make_pane(PaneKind kind, SharedMailState state);

}  // namespace mail::pane
