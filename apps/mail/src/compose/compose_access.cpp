/*
 * Builds the accessibility tree for the compose window. The root is a Dialog node whose children
 * are the header and body text fields, followed by the buttons in kButtons order. Each node takes
 * its bounds from the hit rectangles that layout() last produced. A button whose hit rectangle is
 * empty in that layout gets no node, for example the toolbar buttons in plain text mode. Toggle
 * buttons report a checked state read from the same window and editor state that the painter uses.
 */
#include "compose/compose_window.hpp"

namespace mail::compose {
namespace {

using zelk_ui::AccessNode;
using zelk_ui::AccessRole;

// Every semantic id gets the compose prefix. For example, "to" becomes "mail.compose:to".
std::string semantic_id(std::string_view id) {
  return "mail.compose:" + std::string(id);
}

// One button entry: the hit region that supplies its bounds, the spoken label, the id suffix, and
// whether it is exposed as a toggle with a checked state.
struct ButtonNode {
  ComposeHit hit;
  std::string_view label;
  std::string_view id;
  bool toggle;
};

// Close, DockToggle and the link prompt's hits are not listed here, so they never get a node.
constexpr ButtonNode kButtons[] = {
    {ComposeHit::Send, "Send", "send", false},
    {ComposeHit::SaveDraft, "Save draft", "save", false},
    {ComposeHit::Discard, "Discard", "discard", false},
    {ComposeHit::Attach, "Attach file", "attach", false},
    {ComposeHit::CcBccToggle, "Show Cc and Bcc", "cc-bcc", true},
    {ComposeHit::FormatSwitch, "Use HTML formatting", "format", true},
    {ComposeHit::Bold, "Bold", "bold", true},
    {ComposeHit::Italic, "Italic", "italic", true},
    {ComposeHit::Underline, "Underline", "underline", true},
    {ComposeHit::Heading1, "Heading 1", "heading-1", true},
    {ComposeHit::Heading2, "Heading 2", "heading-2", true},
    {ComposeHit::BulletList, "Bulleted list", "bullet", true},
    {ComposeHit::NumberedList, "Numbered list", "numbered", true},
    {ComposeHit::Quote, "Quote", "quote", true},
    {ComposeHit::Link, "Insert link", "link", false},
};

}  // namespace

zelk_ui::AccessNode ComposeWindow::compose_accessibility() const {
  using wysiwyg::BlockKind;
  AccessNode root =
      AccessNode(AccessRole::Dialog, "Compose email").with_description("Email composer");
  // Adds one focusable text node to the root. Bounds are set only when the hit is laid out. The
  // node is marked focused when focus_ names this field.
  const auto field = [&](std::string_view label, std::string value, std::string_view id,
                         ComposeHit hit, ComposeField which, AccessRole role) {
    AccessNode node = AccessNode(role, std::string(label))
                          .with_value(std::move(value))
                          .with_semantic_id(semantic_id(id));
    const zelk_ui::Rect r = hit_rect(hit);
    if (!r.is_empty()) node.set_bounds(r);
    node.states().focusable = true;
    node.states().focused = focus_ == which;
    root.push_child(std::move(node));
  };
  field("To", to_.text(), "to", ComposeHit::ToField, ComposeField::To, AccessRole::TextField);
  // Cc and Bcc are exposed only while shown, matching layout(), which adds their rows only in that
  // case.
  if (show_cc_bcc_) {
    field("Cc", cc_.text(), "cc", ComposeHit::CcField, ComposeField::Cc, AccessRole::TextField);
    field("Bcc", bcc_.text(), "bcc", ComposeHit::BccField, ComposeField::Bcc,
          AccessRole::TextField);
  }
  field("Subject", subject_.text(), "subject", ComposeHit::SubjectField, ComposeField::Subject,
        AccessRole::TextField);
  // In plain text mode the value is the plain input's text. Otherwise it is the rich editor's
  // content flattened to plain text.
  field("Message body", plain_text_mode_ ? plain_body_.text() : editor_.to_plain_text(), "body",
        ComposeHit::Body, ComposeField::Body, AccessRole::MultilineTextField);

  // Styles and block kind are read once before the loop and shared by every toggle below.
  const auto styles = editor_.active_styles();
  const auto kind = editor_.current_block_kind();
  for (const auto& b : kButtons) {
    const zelk_ui::Rect r = hit_rect(b.hit);
    // An empty rectangle means the hit was not laid out this time, so the button is skipped rather
    // than given zero bounds.
    if (r.is_empty()) continue;
    AccessNode node =
        AccessNode(b.toggle ? AccessRole::ToggleButton : AccessRole::Button, std::string(b.label))
            .with_semantic_id(semantic_id(b.id))
            .with_bounds(r);
    node.states().focusable = true;
    // While a send is in progress, the Send node is marked busy and its description says so.
    if (b.hit == ComposeHit::Send && sending_) {
      node.states().busy = true;
      node.set_description("Sending…");
    }
    if (b.toggle) {
      bool on = false;
      // The FormatSwitch toggle is on in HTML mode. The style toggles follow the editor's active
      // styles, and the block toggles compare the current block kind. Any hit not listed leaves
      // the toggle off.
      switch (b.hit) {
        case ComposeHit::CcBccToggle:
          on = show_cc_bcc_;
          break;
        case ComposeHit::FormatSwitch:
          on = !plain_text_mode_;
          break;
        case ComposeHit::Bold:
          on = styles.bold;
          break;
        case ComposeHit::Italic:
          on = styles.italic;
          break;
        case ComposeHit::Underline:
          on = styles.underline;
          break;
        case ComposeHit::Heading1:
          on = kind == BlockKind::heading(1);
          break;
        case ComposeHit::Heading2:
          on = kind == BlockKind::heading(2);
          break;
        case ComposeHit::BulletList:
          on = kind == BlockKind::bullet();
          break;
        case ComposeHit::NumberedList:
          on = kind == BlockKind::numbered();
          break;
        case ComposeHit::Quote:
          on = kind == BlockKind::quote();
          break;
        default:
          break;
      }
      node.states().checked = zelk_ui::tristate(on);
    }
    root.push_child(std::move(node));
  }
  return root;
}

}  // namespace mail::compose
