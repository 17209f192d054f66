#include "pane/pane.hpp"

#include <utility>

#include "base/fatal.hpp"

namespace mail::pane {

Pane::Pane(PaneKind kind, SharedMailState state) : kind_(kind), state_(std::move(state)) {}

Pane::~Pane() = default;

std::string_view Pane::widget_name() const {
  switch (kind_) {
    case PaneKind::MailSidebar:
      return "MailSidebar";
    case PaneKind::MailList:
      return "MailList";
    case PaneKind::MailReader:
      return "MailReader";
  }
  return "MailReader";
}

std::optional<std::string> Pane::widget_id() const {
  switch (kind_) {
    case PaneKind::MailSidebar:
      return "mail_sidebar";
    case PaneKind::MailList:
      return "mail_list";
    case PaneKind::MailReader:
      return "mail_reader";
  }
  return "mail_reader";
}

zelk_ui::NodeId Pane::build_layout(zelk_ui::LayoutTree& tree, const zelk_ui::Theme&) {
  scale_ = tree.scale();
  const zelk_ui::NodeId node = tree.new_leaf();
  tree.register_widget(node, this);
  return node;
}

void Pane::apply_layout(const zelk_ui::LayoutTree& tree, zelk_ui::NodeId node, double origin_x,
                        double origin_y) {
  const auto l = tree.layout(node);
  if (!l) base::fatal("pane layout: " + l.error());
  bounds_ = {origin_x + l->x, origin_y + l->y, origin_x + l->x + l->width,
             origin_y + l->y + l->height};
  layout_controls();
}

void Pane::layout_controls() {
  hits_.clear();
}

std::optional<PaneTarget> Pane::hit_test(zelk_ui::Point point) const {
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
    if (it->rect.contains(point)) return it->target;
  }
  return std::nullopt;
}

std::optional<base::Uuid> Pane::message_at(zelk_ui::Point point) const {
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
    if (const auto* open = std::get_if<target::OpenMessage>(&it->target);
        open != nullptr && it->rect.contains(point)) {
      return open->id;
    }
  }
  return std::nullopt;
}

void Pane::draw(zelk_ui::Scene&, const zelk_ui::Affine&, zelk_ui::TextRenderer&,
                const zelk_ui::Theme&, zelk_ui::DrawContext&) {
  layout_controls();
}

std::optional<std::string> Pane::tooltip() const {
  return std::nullopt;
}

bool Pane::is_dirty() const {
  return dirty_ || state_.read([](const MailState& s) { return s.changed; });
}

void Pane::clear_dirty() {
  dirty_ = false;
}

std::unique_ptr<zelk_ui::Widget> make_pane(PaneKind kind, SharedMailState state) {
  return std::make_unique<Pane>(kind, std::move(state));
}

}  // namespace mail::pane
