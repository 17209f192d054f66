#pragma once
// The application's one compose window. Not a widget of its own: the application object holds it
// and calls it from its widget operations on the UI thread (events, semantic actions, layout,
// painting, accessibility). It edits one outgoing message (To, Cc, Bcc, Subject, a rich or plain
// body, staged attachments, an invitation carried from the draft it opened) and turns it into a
// `DraftData` for sending and saving.
//
// Geometry: `set_viewport` places and clamps the frame and lays out the rows; the hit list it
// builds is what painting, pointer routing and the accessibility tree all read.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "compose/compose_types.hpp"
#include "formats/draft.hpp"
#include "ui/access.hpp"
#include "ui/catalog.hpp"
#include "ui/semantic_action.hpp"
#include "ui/widget.hpp"
#include "ui/widgets/text_input.hpp"
#include "wysiwyg/wysiwyg_editor.hpp"

namespace mail::compose {

using CommandValue = std::variant<zelk_ui::Invocation, zelk_ui::SetValue>;

class ComposeWindow {
 public:
  explicit ComposeWindow(bool plain_text_mode);
  ComposeWindow(const ComposeWindow&) = delete;
  ComposeWindow& operator=(const ComposeWindow&) = delete;

  // --- Opening and filling ---
  // Each starts a new composition (see `composition`).
  void reset();
  void prefill(std::string_view to, std::string_view subject, std::string_view body);
  void prefill_with_cc(std::string_view to, std::string_view cc, std::string_view subject,
                       std::string_view body);
  // Makes the composition a reply in the conversation of the message these identify, as it opens
  // (no change of the user's); `reset` and every prefill forget it.
  void set_thread(std::optional<std::string> in_reply_to, std::vector<std::string> references);
  // Restores the rich body from HTML the editor exported; any other HTML opens as the draft's
  // plain body and is kept in the draft as it was until the body is edited.
  void open_draft(const DraftData& draft);
  // The launch scenes' sample message, addressed to `to`.
  void fill_sample_draft(std::string_view to);
  void close();

  // --- What it holds ---
  DraftData draft() const;
  // Counts the compositions started since construction: a send records it with its draft, and
  // delivery closes the window only when `still_holds` that composition unchanged.
  std::uint64_t composition() const { return composition_; }
  bool still_holds(std::uint64_t composition, const DraftData& sent) const;
  // Whether the user changed anything since the composition was opened (typed, attached,
  // formatted): closing keeps such a composition, an untouched one leaves nothing behind.
  bool changed_since_opened() const;
  // The same for a draft already taken from the window.
  bool changed_since_opened(DraftData now) const;
  std::expected<void, std::string> add_attachment(const DraftAttachment& attachment);
  const std::vector<DraftAttachment>& attachments() const { return attachments_; }

  // --- Commands and focus ---
  ComposeOutcome compose_command(std::string_view id, const CommandValue& value);
  void focus_field(ComposeField field);
  // Tab (+1) and Shift+Tab (-1): To, Cc and Bcc while shown, Subject, the body, and around.
  void focus_next_field(int direction);
  ComposeField focus() const { return focus_; }
  zelk_ui::TextInput* focused_input();
  void toggle_format();
  void toggle_cc_bcc();
  void toggle_dock();
  void open_link_prompt();
  void confirm_link_prompt();
  void cancel_link_prompt();
  bool link_prompt_open() const { return link_prompt_.has_value(); }
  zelk_ui::TextInput* link_prompt_input() { return link_prompt_ ? &*link_prompt_ : nullptr; }
  // A wheel turn over the body scrolls the rich editor; answers whether it moved.
  bool scroll_body(zelk_ui::Point pointer, double dy);

  // Routes one input event while the window is open: keys to the focused control, pointer
  // moves, drags of the header and edges, presses on the hit rectangles, the wheel over the
  // body. What the application must do afterwards comes back in the result; the format switch
  // may have flipped `plain_text_mode`, which the caller stores when it changed.
  ComposeEventResult handle_event(const zelk_ui::Event& event, const zelk_ui::Modifiers& modifiers,
                                  zelk_document::Document& doc, double scale);

  // --- Geometry (logical pixels) ---
  void set_viewport(const zelk_ui::Rect& viewport);
  void clamp_geometry();
  void layout();
  // Measures the metrics from the theme and the catalogue texts; when they changed, the frame is
  // rescaled (keeping its corner) and laid out again.
  void update_metrics(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme);
  // The layout step of a frame, before any painting: the metrics, the rows, the rich body's
  // blocks, and the texts measured into place (the title, the attachment chips).
  void lay_out(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme);
  const ComposeLayout& layout_value() const { return layout_; }
  const std::vector<ComposeHitRect>& hits() const { return layout_.hits; }
  // The last hit rectangle containing the point: buttons laid out after the header win.
  std::optional<ComposeHit> hit_at(zelk_ui::Point p) const;
  zelk_ui::Rect hit_rect(ComposeHit hit) const;
  const zelk_ui::Rect& frame() const { return frame_; }
  void set_frame(const zelk_ui::Rect& frame) { frame_ = frame; }
  const zelk_ui::Rect& viewport() const { return viewport_; }
  const zelk_ui::Rect& chips_rect() const { return layout_.chips_rect; }
  const zelk_ui::Rect& prompt_rect() const { return layout_.prompt_rect; }
  const ComposeMetrics& metrics() const { return metrics_; }
  zelk_ui::Point pointer() const { return pointer_; }
  void set_pointer(zelk_ui::Point p) { pointer_ = p; }
  ComposeDrag& drag() { return drag_; }

  // --- Painting and accessibility ---
  // `draw_composer` (which lays the window out first) then `draw_fields`; neither paints while
  // the window is closed.
  void draw_composer(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                     const zelk_ui::Theme& theme, zelk_ui::DrawContext& cx);
  void draw_fields(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                   const zelk_ui::Theme& theme, zelk_ui::DrawContext& cx);
  zelk_ui::AccessNode compose_accessibility() const;

  // --- State ---
  bool is_open() const { return open_; }
  bool docked() const { return docked_; }
  bool placed() const { return placed_; }
  bool show_cc_bcc() const { return show_cc_bcc_; }
  bool plain_text_mode() const { return plain_text_mode_; }
  // Whether a message handed to the engine is still in flight: Send shows itself busy.
  bool sending() const { return sending_; }
  void set_sending(bool sending) {
    if (sending_ != sending) dirty_ = true;
    sending_ = sending;
  }
  const std::string& title() const { return title_; }
  bool is_dirty() const { return dirty_; }
  void mark_dirty() { dirty_ = true; }
  void clear_dirty() { dirty_ = false; }
  wysiwyg::WysiwygEditor& editor() { return editor_; }
  const wysiwyg::WysiwygEditor& editor() const { return editor_; }
  zelk_ui::TextInput& to_input() { return to_; }
  zelk_ui::TextInput& cc_input() { return cc_; }
  zelk_ui::TextInput& bcc_input() { return bcc_; }
  zelk_ui::TextInput& subject_input() { return subject_; }
  zelk_ui::TextInput& plain_body() { return plain_body_; }

 private:
  // The HTML of an opened draft that the editor could not restore, kept while the body is as
  // it was opened.
  struct KeptHtml {
    std::string html;
    std::string plain_body;   // the plain input's text as opened
    std::string editor_html;  // the editor's export as opened
  };

  void set_body_text(std::string_view text);
  // Records what the composition holds as it opens, for `changed_since_opened`.
  void mark_opened();
  ComposeEventResult handle_key(const zelk_ui::KeyEvent& key, const zelk_ui::Event& event,
                                const zelk_ui::Modifiers& modifiers, zelk_document::Document& doc,
                                double scale);
  void handle_move(const zelk_ui::Event& event, const zelk_ui::Modifiers& modifiers,
                   zelk_document::Document& doc, double scale);
  ComposeEventResult handle_primary_press(const zelk_ui::Event& event,
                                          const zelk_ui::Modifiers& modifiers,
                                          zelk_document::Document& doc, double scale);
  std::optional<ResizeEdge> edge_at(zelk_ui::Point p) const;
  // Painting, in z-order around the text inputs the window holds (compose_paint.cpp).
  void paint_frame(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                   const zelk_ui::Theme& theme, const ComposeLayout& layout) const;
  void paint_chips_and_prompt(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                              zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                              const ComposeLayout& layout) const;
  void paint_buttons(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                     const zelk_ui::Theme& theme, const ComposeLayout& layout) const;

  zelk_ui::EmbeddedCatalog catalog_;
  zelk_ui::TextInput to_;
  zelk_ui::TextInput cc_;
  zelk_ui::TextInput bcc_;
  zelk_ui::TextInput subject_;
  wysiwyg::WysiwygEditor editor_;
  zelk_ui::TextInput plain_body_;
  std::optional<zelk_ui::TextInput> link_prompt_;
  std::vector<DraftAttachment> attachments_;
  std::optional<std::string> calendar_ics_;
  std::optional<std::string> in_reply_to_;
  std::vector<std::string> references_;
  std::optional<KeptHtml> kept_html_;
  DraftData opened_;
  bool opened_plain_text_ = false;
  ComposeLayout layout_;
  std::string title_;
  ComposeDrag drag_;
  zelk_ui::Rect frame_;
  zelk_ui::Rect viewport_;
  zelk_ui::Point pointer_;
  ComposeMetrics metrics_;
  bool open_ = false;
  bool docked_ = false;
  bool placed_ = false;
  bool show_cc_bcc_ = false;
  bool plain_text_mode_ = false;
  bool sending_ = false;
  bool dirty_ = true;
  ComposeField focus_ = ComposeField::None;
  std::uint64_t composition_ = 0;
};

}  // namespace mail::compose
