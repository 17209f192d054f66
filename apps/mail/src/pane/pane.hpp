#pragma once
// One of the three panes of the mail window: the folder sidebar, the message list or the reader.
// The application builds one of each over clones of the window's state cell and hands them to the
// navigation shell. A pane keeps no mail data of its own: every draw and every input reads the
// shared state, and every change goes through the state's mutators or its request queue. UI
// thread only; the state is borrowed for one read or one change at a time.
//
// Layout, painting, hit testing, tooltips and accessibility all read the hit list that
// `layout_controls` rebuilds before every draw, event and layout, so they cannot disagree. The
// list and the reader scroll; hits and paint use the same offsets. The reader's body, chips,
// remote-content toggle and scroll extent need measured text, so they are laid out at the start of
// every draw (`lay_out_reader`) and read from that layout until the next one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html_reader/html_document.hpp"
#include "pane/body_lines.hpp"
#include "pane/list_layout.hpp"
#include "pane/list_metrics.hpp"
#include "pane/message_versions.hpp"
#include "pane/pane_target.hpp"
#include "pane/reader_layout.hpp"
#include "pane/text_memo.hpp"
#include "state/mail_state.hpp"
#include "ui/widget.hpp"

namespace zelk_ui {
class TextInput;
class WebView;
class TestEngine;
}  // namespace zelk_ui

namespace mail::pane {

enum class PaneKind : std::uint8_t { MailSidebar, MailList, MailReader };

struct RowDrag {
  base::Uuid id;
  double dx = 0;
};

struct RowPress {
  base::Uuid id;
  double x = 0;
  double y = 0;
};

// A swipe this far left archives, this far right deletes.
inline constexpr double kSwipeThreshold = 72.0;
// A press becomes a swipe once the pointer moved further than this.
inline constexpr double kDragSlop = 6.0;

class Pane final : public zelk_ui::Widget {
 public:
  Pane(PaneKind kind, SharedMailState state);
  ~Pane() override;
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  PaneKind kind() const { return kind_; }
  // The clickable controls as last laid out, in the order they were added.
  const std::vector<PaneHit>& hits() const { return hits_; }
  const std::vector<AttachmentHit>& attachment_hits() const {
    return reader_layout_.attachment_hits;
  }
  std::optional<zelk_ui::Rect> remote_toggle_rect() const { return reader_layout_.remote_toggle; }
  // The target of the last-added hit containing `point`, or none.
  std::optional<PaneTarget> hit_test(zelk_ui::Point point) const;
  // The message of the last-added row hit containing `point`, or none.
  std::optional<base::Uuid> message_at(zelk_ui::Point point) const;
  // Rebuilds the hit list from the state; runs before every draw, event and layout.
  void layout_controls();
  // List pane: focuses or unfocuses the search field and records it in the state.
  void set_search_focus(bool focused);
  // List pane: focuses the search field when the state asks for it, and takes the request.
  void take_search_focus_request();
  const std::optional<ListMetrics>& list_metrics() const { return list_metrics_; }
  const std::optional<RowDrag>& drag() const { return drag_; }
  // Ends a row press and the swipe it may have started, acting on nothing. The window calls it
  // for every release it sees, when the host loses the pointer and whenever something covers the
  // list: a press lives only while the primary button that made it is held over the list.
  void end_row_press();
  // List pane: the next layout scrolls the selected row into view even when the selection did
  // not change, as a selection key held against the first or last row does after the wheel moved
  // the list away from it.
  void reveal_selection() { followed_selection_.reset(); }

  // Scrolling, in logical pixels from the top of the content.
  double list_scroll() const { return list_scroll_; }
  double reader_scroll() const { return reader_scroll_; }
  double max_list_scroll() const;
  double max_reader_scroll() const { return reader_layout_.max_scroll; }
  void scroll_list_by(double dy);
  void scroll_reader_by(double dy);

  // Reader: the engine that HTML bodies are sent to, once the first one was shown.
  const zelk_ui::TestEngine* html_engine() const { return engine_.get(); }
  bool remote_loaded() const { return remote_loaded_; }

  std::string_view type_name() const override { return "mail::pane::Pane"; }
  std::string_view widget_name() const override;
  std::optional<std::string> widget_id() const override;
  zelk_ui::Rect bounds_rect() const override { return bounds_; }
  void sync(zelk_document::Document& doc, const zelk_ui::SyncContext& cx) override;
  zelk_ui::NodeId build_layout(zelk_ui::LayoutTree& tree, const zelk_ui::Theme& theme) override;
  void apply_layout(const zelk_ui::LayoutTree& tree, zelk_ui::NodeId node, double origin_x,
                    double origin_y) override;
  void draw(zelk_ui::Scene& scene, const zelk_ui::Affine& transform, zelk_ui::TextRenderer& text,
            const zelk_ui::Theme& theme, zelk_ui::DrawContext& cx) override;
  void handle_event(const zelk_ui::Event& event, const zelk_ui::Modifiers& modifiers,
                    zelk_document::Document& doc, bool& handled, double scale) override;
  std::optional<std::string> tooltip() const override;
  std::optional<zelk_ui::AccessNode> accessibility() const override;
  bool needs_animation_frame() const override;
  bool is_dirty() const override;
  void clear_dirty() override;

 private:
  // Geometry (pane_geometry.cpp).
  double clamped_scale() const;
  zelk_ui::Rect toggle_rect(const MailState& s) const;
  double leading_inset(const MailState& s) const;
  zelk_ui::Rect header_button_rect(const MailState& s) const;
  zelk_ui::Rect trailing_button_rect() const;
  // Where the list header's title starts.
  double title_left(const MailState& s) const;
  zelk_ui::Rect search_field_rect(const MailState& s) const;
  double header_height() const;
  double list_top(const MailState& s) const;
  std::vector<ListBatchButton> batch_bar_buttons(const MailState& s) const;
  const ListMetrics& metrics() const;

  // Layout (pane_layout.cpp).
  void layout_sidebar(const MailState& s);
  void layout_list(const MailState& s);
  void layout_reader(const MailState& s);
  void follow_selection(const MailState& s, std::size_t rows);
  // List pane: the search field's own pointer handling (caret placement, drag selection).
  void pass_pointer_to_search(const zelk_ui::Event& event, const zelk_ui::Modifiers& modifiers,
                              zelk_document::Document& doc, double scale);

  // Input (pane_input.cpp).
  void handle_pointer_press(zelk_document::Document& doc, bool& handled);
  void press_sidebar(const PaneTarget& target, bool& handled);
  void press_list(zelk_document::Document& doc, const PaneTarget& target, bool& handled);
  void press_reader(zelk_document::Document& doc, zelk_ui::Point p, bool& handled);
  bool handle_key(const zelk_ui::KeyEvent& key, const zelk_ui::Modifiers& modifiers,
                  zelk_document::Document& doc, bool& handled, double scale,
                  const zelk_ui::Event& event);
  bool handle_scroll(const zelk_ui::Scroll& scroll, double scale);

  // Painting (sidebar_paint.cpp, list_paint.cpp, reader_paint.cpp).
  void paint_sidebar(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                     const zelk_ui::Theme& theme) const;
  void paint_list(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                  const zelk_ui::Theme& theme, zelk_ui::DrawContext& cx);
  void paint_list_header(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                         zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                         const MailState& s, const ListLayout& layout) const;
  void paint_list_rows(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                       const zelk_ui::Theme& theme, const MailState& s,
                       const ListLayout& layout) const;
  // Lays the reader out into `reader_layout_` and loads the HTML view, before painting
  // (reader_layout.cpp).
  void lay_out_reader(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme, const MailState& s);
  void lay_out_large_text_reader(zelk_ui::TextRenderer& text, const MailState& s,
                                 ReaderLayout& out);
  // Decides what the newest message's HTML body area shows and sends the view what it loads.
  void lay_out_html_body(zelk_ui::TextRenderer& text, const MailState& s, const MailMessage& newest,
                         const zelk_ui::Rect& area, ReaderLayout& out);
  // Lays the conversation out at a scroll offset without painting it.
  ConversationLayout lay_out_conversation(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                          const MailState& s,
                                          const std::vector<const MailMessage*>& conversation,
                                          double scroll, double clip_top);
  void paint_reader(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                    const zelk_ui::Theme& theme, const MailState& s,
                    const ReaderLayout& layout) const;
  void paint_reader_toolbar(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                            zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                            const MailState& s, bool compact) const;
  // Where a message header starting at `y` ends.
  static double header_bottom(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme, double y);
  void paint_conversation(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                          zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                          const MailState& s, const std::vector<const MailMessage*>& conversation,
                          const ConversationLayout& layout, double clip_top) const;
  void paint_message_header(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                            zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                            const MailState& s, const MailMessage& message, double x, double y,
                            double width) const;
  void paint_safe_text_card(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                            zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                            const MailState& s, const MailMessage& newest,
                            const zelk_ui::Rect& card, double scroll) const;
  // The plain text shown for a message, derived from its HTML when it has none (kept until the
  // message changes).
  const std::string& shown_text(const MailStore& store, const MailMessage& message) const;
  void paint_large_text_reader(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                               zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                               const MailState& s, const ReaderLayout& layout) const;
  // Part of the reader: the HTML body area of the newest message and the banner under it.
  void paint_html_body(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                       const zelk_ui::Theme& theme, const MailState& s, const MailMessage& newest,
                       const zelk_ui::Rect& area, const ReaderLayout& layout) const;
  // The view HTML bodies are sent to, made on first use.
  zelk_ui::WebView& html_view();

  // Accessibility (pane_access.cpp).
  zelk_ui::AccessNode sidebar_access(const MailState& s) const;
  zelk_ui::AccessNode list_access(const MailState& s) const;
  zelk_ui::AccessNode reader_access(const MailState& s) const;

  PaneKind kind_;
  SharedMailState state_;
  zelk_ui::Rect bounds_;
  double scale_ = 1.0;  // the interface (text) scale of the last layout
  std::optional<ListMetrics> list_metrics_;
  ListLayout list_layout_;  // the list pane's, as last laid out
  std::optional<RowDrag> drag_;
  std::optional<RowPress> press_;
  std::unique_ptr<zelk_ui::TextInput> search_;
  std::shared_ptr<zelk_ui::TestEngine> engine_;
  std::unique_ptr<zelk_ui::WebView> html_view_;
  std::vector<PaneHit> hits_;
  ReaderLayout reader_layout_;  // the reader pane's, as last laid out
  bool html_ready_ = false;
  std::optional<base::Uuid> shown_message_;
  bool remote_loaded_ = false;
  base::Uuid loaded_key_{};
  // The remote-content policy the HTML view last loaded `loaded_key_` with; none loads it again.
  std::optional<html_reader::RemoteContent> loaded_remote_;
  bool dirty_ = true;

  // Scrolling and the view it is measured against.
  mutable TextMemo memo_;  // painting reads through it
  double list_scroll_ = 0;
  std::optional<base::Uuid> followed_selection_;
  std::optional<std::pair<FolderRole, std::string>> list_view_;
  double reader_scroll_ = 0;
  std::optional<base::Uuid> reader_selection_;
  bool reader_jump_to_newest_ = false;
  BodyLines body_lines_;
  BodyLines card_lines_;
  // What the texts derived from a message were made from. The shown text is a memo kept by the
  // content it was made from, so painting may read through it.
  mutable MessageVersions versions_;
  mutable std::optional<std::pair<base::Uuid, std::uint64_t>> shown_text_key_;
  mutable std::string shown_text_;
};

// The pane boxed as a toolkit widget, as the shell holds it.
std::unique_ptr<zelk_ui::Widget> make_pane(PaneKind kind, SharedMailState state);

// What the list says in place of a folder that never loaded in this run and failed its last sync.
std::string unloaded_folder_title(FolderRole folder);

// The reader's line for a message the client could not read in full.
inline constexpr std::string_view kIncompleteNotice = "This message could not be read in full";

}  // namespace mail::pane
