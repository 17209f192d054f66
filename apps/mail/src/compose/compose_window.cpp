/*
 * Opening a composition, turning the window's inputs into a `DraftData`, and running named
 * commands are all done here. Every opener (`reset`, the prefills, `open_draft`,
 * `fill_sample_draft`) goes through `reset`, which bumps `composition_`, and ends with
 * `mark_opened`, so what it filled in is the baseline rather than a change. The body lives in
 * `plain_body_` or `editor_` depending on `plain_text_mode_`, and `draft()` reads whichever is
 * active. Changes set `dirty_`, and the ones that add or remove rows, chips or the prompt call
 * `layout()` again.
 */
#include "compose/compose_window.hpp"

#include <algorithm>

#include "base/unicode.hpp"
#include "draft_attachments/attachment_rules.hpp"
#include "messages/message_catalog.hpp"

namespace mail::compose {
namespace {

using zelk_ui::Invocation;
using zelk_ui::SetValue;

// True only when the value holds an `Invocation` equal to `kind`; a `SetValue` always gives false.
bool is_invocation(const CommandValue& value, Invocation kind) {
  const auto* v = std::get_if<Invocation>(&value);
  return v && *v == kind;
}

bool activates_or_focuses(const CommandValue& value) {
  return is_invocation(value, Invocation::Activate) || is_invocation(value, Invocation::Focus);
}

bool activates_or_toggles(const CommandValue& value) {
  return is_invocation(value, Invocation::Activate) || is_invocation(value, Invocation::Toggle);
}

// All four header fields are local single-line inputs; only the plain body is multiline.
zelk_ui::TextInput field_input() {
  return zelk_ui::TextInput::local();
}

}  // namespace

// `catalog_` is declared first, so it is built before `to_` takes its placeholder from it.
ComposeWindow::ComposeWindow(bool plain_text_mode)
    : catalog_(mail::messages::message_catalog()),
      to_(field_input()),
      cc_(field_input()),
      bcc_(field_input()),
      subject_(field_input()),
      plain_body_(zelk_ui::TextInput::multiline()),
      plain_text_mode_(plain_text_mode) {
  to_.set_placeholder(catalog_.t("mail-compose-placeholder-to"));
  plain_body_.set_placeholder(std::string(wysiwyg::kEditorPlaceholder));
  plain_body_.set_framed(false);
}

// `++composition_` makes any `still_holds` check for an earlier composition fail. `mark_opened`
// runs last so the empty composition is the baseline.
void ComposeWindow::reset() {
  open_ = true;
  placed_ = false;
  for (auto* input : {&to_, &cc_, &bcc_, &subject_, &plain_body_}) input->set_text("");
  show_cc_bcc_ = false;
  attachments_.clear();
  calendar_ics_.reset();
  in_reply_to_.reset();
  references_.clear();
  kept_html_.reset();
  link_prompt_.reset();
  editor_ = wysiwyg::WysiwygEditor();
  title_.clear();
  drag_ = std::monostate{};
  ++composition_;
  focus_field(ComposeField::To);
  layout();  // the fresh editor takes the body rectangle at once
  dirty_ = true;
  mark_opened();
}

void ComposeWindow::mark_opened() {
  opened_ = draft();
  opened_plain_text_ = plain_text_mode_;
}

bool ComposeWindow::changed_since_opened() const {
  return changed_since_opened(draft());
}

// `now` is taken by value so its HTML can be replaced. For example, a rich draft flipped to plain
// without typing carries no `html_body`; copying the opened HTML in makes it compare equal when
// the text matches.
bool ComposeWindow::changed_since_opened(DraftData now) const {
  if (plain_text_mode_ != opened_plain_text_) {
    // The format switch alone converts the body; only what it says counts.
    now.html_body = opened_.html_body;
  }
  return now != opened_;
}

// Only the active body is written; the other keeps its old text until `toggle_format` copies it
// across.
void ComposeWindow::set_body_text(std::string_view text) {
  if (plain_text_mode_) {
    plain_body_.set_text(text);
  } else {
    editor_.set_plain_text(text);
  }
}

// After `reset`, `title_` is empty, so here it takes the prefilled subject. The second
// `mark_opened` makes the prefilled text the baseline.
void ComposeWindow::prefill(std::string_view to, std::string_view subject, std::string_view body) {
  reset();
  to_.set_text(to);
  subject_.set_text(subject);
  title_ = subject_.text();
  set_body_text(body);
  // A reply or forward body opens with blank lines above what it carries: the user writes there,
  // never into the quote.
  editor_.set_cursor({});
  // Both carets are set whatever the mode, so either body starts at its beginning.
  plain_body_.set_caret(0);
  focus_field(ComposeField::Body);
  mark_opened();
}

// A Cc that trims to nothing is neither written nor shown. `mark_opened` is called again because
// `prefill` took its baseline before the Cc was set.
void ComposeWindow::prefill_with_cc(std::string_view to, std::string_view cc,
                                    std::string_view subject, std::string_view body) {
  prefill(to, subject, body);
  if (!base::unicode::trim(cc).empty()) {
    cc_.set_text(cc);
    show_cc_bcc_ = true;
    layout();
  }
  mark_opened();
}

// This must follow any prefill, because their `reset` clears these fields.
void ComposeWindow::set_thread(std::optional<std::string> in_reply_to,
                               std::vector<std::string> references) {
  in_reply_to_ = std::move(in_reply_to);
  references_ = std::move(references);
  // The thread comes with the reply as it opens; only what the user changes keeps it on closing.
  mark_opened();
}

// `plain_body_` always takes `draft.body`. The editor takes the HTML only in rich mode and only
// when `set_html` accepts it; otherwise it takes the plain body.
void ComposeWindow::open_draft(const DraftData& draft) {
  reset();
  to_.set_text(draft.to);
  cc_.set_text(draft.cc);
  bcc_.set_text(draft.bcc);
  subject_.set_text(draft.subject);
  show_cc_bcc_ = !draft.cc.empty() || !draft.bcc.empty();
  attachments_ = draft.attachments;
  calendar_ics_ = draft.calendar_ics;
  in_reply_to_ = draft.in_reply_to;
  references_ = draft.references;
  plain_body_.set_text(draft.body);
  const bool restored = !plain_text_mode_ && draft.html_body && editor_.set_html(*draft.html_body);
  if (!restored) editor_.set_plain_text(draft.body);
  // HTML that was not restored is kept together with both as-opened forms, so `draft()` can hand
  // it back unchanged while the body is not edited.
  if (draft.html_body && !restored)
    kept_html_ = KeptHtml{*draft.html_body, plain_body_.text(), editor_.to_html()};
  // An empty subject leaves the title empty.
  if (!draft.subject.empty()) title_ = subject_.text();
  focus_field(ComposeField::Body);
  layout();
  mark_opened();
}

void ComposeWindow::fill_sample_draft(std::string_view to) {
  using wysiwyg::BlockKind;
  reset();
  // Switching to rich mode sends the styled sample blocks into the active body.
  if (plain_text_mode_) toggle_format();
  to_.set_text(to);
  subject_.set_text("Re: Launch plan for the spatial shell");
  // This drops whatever `toggle_format` copied in, leaving an empty editor for the sample blocks.
  editor_ = wysiwyg::WysiwygEditor();
  editor_.append_styled_block(BlockKind::heading(2), {{"Launch sequencing"}});
  editor_.append_styled_block(
      BlockKind::paragraph(),
      {{"Thanks both — the new order is "}, {"tiling → sandbox → streaming", true}, {"."}});
  editor_.append_styled_block(BlockKind::bullet(), {{"Tiling engine skeleton by Wednesday"}});
  editor_.append_styled_block(BlockKind::bullet(), {{"Bubblewrap sandbox policy review"}});
  editor_.append_styled_block(BlockKind::bullet(), {{"Collaboration buffer streaming last"}});
  editor_.append_styled_block(BlockKind::quote(),
                              {{"Don't ship streaming before the policy is solid.", false, true}});
  focus_field(ComposeField::Body);
  layout();
  dirty_ = true;
  mark_opened();
}

// The contents are kept, so `draft()` still reads them after closing. `still_holds` is false from
// now on, because it requires `open_`.
void ComposeWindow::close() {
  open_ = false;
  focus_field(ComposeField::None);
  drag_ = std::monostate{};
  dirty_ = true;
}

// In plain mode, `html_body` is set only from kept HTML, and only while the plain text equals what
// was opened. In rich mode the editor's export is swapped for the kept HTML while that export
// equals `editor_html`. For example, foreign HTML that `set_html` refused comes back as it was
// until the user types.
DraftData ComposeWindow::draft() const {
  DraftData d;
  d.to = to_.text();
  d.cc = cc_.text();
  d.bcc = bcc_.text();
  d.subject = subject_.text();
  if (plain_text_mode_) {
    d.body = plain_body_.text();
    if (kept_html_ && d.body == kept_html_->plain_body) d.html_body = kept_html_->html;
  } else {
    d.body = editor_.to_plain_text();
    d.html_body = editor_.to_html();
    if (kept_html_ && *d.html_body == kept_html_->editor_html) d.html_body = kept_html_->html;
  }
  d.attachments = attachments_;
  d.calendar_ics = calendar_ics_;
  d.in_reply_to = in_reply_to_;
  d.references = references_;
  return d;
}

// A new composition since the send changes `composition_`, and any edit changes `draft()`; either
// one makes this false.
bool ComposeWindow::still_holds(std::uint64_t composition, const DraftData& sent) const {
  return open_ && composition == composition_ && draft() == sent;
}

// The new attachment is tried on a copy. If normalizing changes the count (for example two stored
// plus a duplicate gives 3 in and 2 out), the attachment is refused and `attachments_` stays as it
// was. On success the normalized list is stored.
std::expected<void, std::string> ComposeWindow::add_attachment(const DraftAttachment& attachment) {
  std::vector<DraftAttachment> candidate = attachments_;
  candidate.push_back(attachment);
  auto normalized = normalize_draft_attachments(candidate);
  if (normalized.size() != candidate.size())
    return std::unexpected(std::string(kAttachmentRefused));
  attachments_ = std::move(normalized);
  layout();
  dirty_ = true;
  return {};
}

// At most one control ends up focused. Body focuses the editor or the plain input according to the
// mode, and None clears every control.
void ComposeWindow::focus_field(ComposeField field) {
  focus_ = field;
  to_.set_focus(field == ComposeField::To);
  cc_.set_focus(field == ComposeField::Cc);
  bcc_.set_focus(field == ComposeField::Bcc);
  subject_.set_focus(field == ComposeField::Subject);
  editor_.set_focused(field == ComposeField::Body && !plain_text_mode_);
  plain_body_.set_focus(field == ComposeField::Body && plain_text_mode_);
  dirty_ = true;
}

// With Cc/Bcc hidden the order is To, Subject, Body (n=3). From Body (index 2), +1 gives
// (2+1)%3=0, which is To, and -1 adds n-1: (2+2)%3=1, which is Subject. Adding n-1 keeps the
// modulo non-negative. A focus missing from the order, such as Cc while hidden, counts as no
// field.
void ComposeWindow::focus_next_field(int direction) {
  std::vector<ComposeField> order{ComposeField::To};
  if (show_cc_bcc_) order.insert(order.end(), {ComposeField::Cc, ComposeField::Bcc});
  order.insert(order.end(), {ComposeField::Subject, ComposeField::Body});
  const auto at = std::ranges::find(order, focus_);
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  // From no field, Tab starts at the first and Shift+Tab at the last.
  std::ptrdiff_t next = direction > 0 ? 0 : n - 1;
  if (at != order.end()) next = ((at - order.begin()) + (direction > 0 ? 1 : n - 1)) % n;
  focus_field(order[static_cast<std::size_t>(next)]);
}

// Body gives null in both modes; the plain body is reached through `plain_body()`.
zelk_ui::TextInput* ComposeWindow::focused_input() {
  switch (focus_) {
    case ComposeField::To:
      return &to_;
    case ComposeField::Cc:
      return &cc_;
    case ComposeField::Bcc:
      return &bcc_;
    case ComposeField::Subject:
      return &subject_;
    default:
      return nullptr;
  }
}

// The body crosses the switch only as plain text. Refocusing moves Body focus onto the control
// that is now active.
void ComposeWindow::toggle_format() {
  if (plain_text_mode_) {
    editor_.set_plain_text(plain_body_.text());
    plain_text_mode_ = false;
  } else {
    plain_body_.set_text(editor_.to_plain_text());
    plain_text_mode_ = true;
  }
  if (focus_ == ComposeField::Body) focus_field(ComposeField::Body);
  layout();
  dirty_ = true;
}

void ComposeWindow::toggle_cc_bcc() {
  show_cc_bcc_ = !show_cc_bcc_;
  layout();
  dirty_ = true;
}

void ComposeWindow::toggle_dock() {
  docked_ = !docked_;
  placed_ = false;
  dirty_ = true;
}

void ComposeWindow::open_link_prompt() {
  zelk_ui::TextInput input = zelk_ui::TextInput::local();
  input.set_text("https://");
  focus_field(ComposeField::None);
  input.focus();
  link_prompt_.emplace(std::move(input));
  layout();
  dirty_ = true;
}

// The URL is trimmed, and the prompt closes in every case. An empty URL changes nothing else; in
// plain mode a URL only focuses the body and inserts nothing.
void ComposeWindow::confirm_link_prompt() {
  if (!link_prompt_) return;
  const std::string url(base::unicode::trim(link_prompt_->text()));
  link_prompt_.reset();
  if (!url.empty()) {
    focus_field(ComposeField::Body);
    if (!plain_text_mode_) editor_.insert_link(url);
  }
  layout();
  dirty_ = true;
}

void ComposeWindow::cancel_link_prompt() {
  link_prompt_.reset();
  layout();
  dirty_ = true;
}

// This works only while open, in rich mode, and with the pointer inside the Body hit rectangle.
// `dirty_` is set only when the editor reports that it moved.
bool ComposeWindow::scroll_body(zelk_ui::Point pointer, double dy) {
  if (!open_ || plain_text_mode_ || !hit_rect(ComposeHit::Body).contains(pointer)) return false;
  if (!editor_.scroll_by(dy)) return false;
  dirty_ = true;
  return true;
}

// A `SetValue` writes a field's text, and Activate or Focus focuses it. Send, Save and Attach only
// report their outcome for the caller to act on, while Discard closes the window itself. An
// unknown id, or a value a command does not take, gives Rejected.
ComposeOutcome ComposeWindow::compose_command(std::string_view id, const CommandValue& value) {
  const auto* set = std::get_if<SetValue>(&value);
  const auto field_command = [&](ComposeField field, zelk_ui::TextInput& input) {
    if (set) {
      input.set_text(set->text);
    } else if (activates_or_focuses(value)) {
      focus_field(field);
    } else {
      return ComposeOutcome::Rejected;
    }
    dirty_ = true;
    return ComposeOutcome::Handled;
  };
  if (id == "to") return field_command(ComposeField::To, to_);
  if (id == "cc") return field_command(ComposeField::Cc, cc_);
  if (id == "bcc") return field_command(ComposeField::Bcc, bcc_);
  if (id == "subject") return field_command(ComposeField::Subject, subject_);
  if (id == "body") {
    if (set) {
      set_body_text(set->text);
    } else if (activates_or_focuses(value)) {
      focus_field(ComposeField::Body);
    } else {
      return ComposeOutcome::Rejected;
    }
    dirty_ = true;
    return ComposeOutcome::Handled;
  }
  // Send, save, attach, discard and link accept Activate only.
  const bool activate = is_invocation(value, Invocation::Activate);
  if (id == "send") return activate ? ComposeOutcome::Send : ComposeOutcome::Rejected;
  if (id == "save") return activate ? ComposeOutcome::Save : ComposeOutcome::Rejected;
  if (id == "attach") return activate ? ComposeOutcome::Attach : ComposeOutcome::Rejected;
  if (id == "discard") {
    if (!activate) return ComposeOutcome::Rejected;
    close();
    return ComposeOutcome::Discarded;
  }
  if (id == "link") {
    if (!activate) return ComposeOutcome::Rejected;
    open_link_prompt();
    return ComposeOutcome::Handled;
  }
  using wysiwyg::BlockKind;
  using wysiwyg::TextStyle;
  // Captureless lambdas turn into plain function pointers, which lets the table be a `static
  // constexpr` array. Each entry accepts Activate or Toggle.
  struct Toggle {
    std::string_view id;
    void (*run)(ComposeWindow&);
  };
  static constexpr Toggle kToggles[] = {
      {"cc-bcc", [](ComposeWindow& w) { w.toggle_cc_bcc(); }},
      {"format", [](ComposeWindow& w) { w.toggle_format(); }},
      {"bold", [](ComposeWindow& w) { w.editor_.toggle_style(TextStyle::Bold); }},
      {"italic", [](ComposeWindow& w) { w.editor_.toggle_style(TextStyle::Italic); }},
      {"underline", [](ComposeWindow& w) { w.editor_.toggle_style(TextStyle::Underline); }},
      {"heading-1", [](ComposeWindow& w) { w.editor_.set_block_kind(BlockKind::heading(1)); }},
      {"heading-2", [](ComposeWindow& w) { w.editor_.set_block_kind(BlockKind::heading(2)); }},
      {"bullet", [](ComposeWindow& w) { w.editor_.set_block_kind(BlockKind::bullet()); }},
      {"numbered", [](ComposeWindow& w) { w.editor_.set_block_kind(BlockKind::numbered()); }},
      {"quote", [](ComposeWindow& w) { w.editor_.set_block_kind(BlockKind::quote()); }},
  };
  for (const auto& toggle : kToggles) {
    if (id != toggle.id) continue;
    if (!activates_or_toggles(value)) return ComposeOutcome::Rejected;
    toggle.run(*this);
    dirty_ = true;
    return ComposeOutcome::Handled;
  }
  return ComposeOutcome::Rejected;
}

}  // namespace mail::compose
