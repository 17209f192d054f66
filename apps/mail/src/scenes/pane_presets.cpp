// The presets of the scenes that show the panes in one state: an HTML message open, a search, a
// preview and a bulk selection.
#include <algorithm>
#include <string_view>

#include "document/document.hpp"
#include "scenes/presets.hpp"

namespace mail::scenes {

namespace {

// The sender of the sample mailbox's newsletter, the one message with an HTML part.
constexpr std::string_view kSampleNewsletterSender = "digest@newsletter.example.net";

}  // namespace

void preset_html_mail(app::MailApp& app) {
  const auto id = app.state().read([](const MailState& s) -> std::optional<base::Uuid> {
    for (const base::Uuid& candidate : s.store().order()) {
      const MailMessage* m = s.store().get(candidate);
      if (m != nullptr && m->from.address == kSampleNewsletterSender) return candidate;
    }
    return std::nullopt;
  });
  if (id) {
    // Opening marks the message read; a scene's document is made for this one call only.
    zelk_document::Document scratch;
    app.state().write([&](MailState& s) { s.open_message(scratch, *id); });
    app.apply_queued_operations();
  }
  app.mark_for_relayout();
}

void preset_search(app::MailApp& app) {
  app.state().write([](MailState& s) {
    s.search_query = "spatial";
    s.search_focused = true;
    const std::vector<MessageRow> rows = s.visible_rows();
    if (rows.empty()) {
      s.selected.reset();
    } else {
      s.selected = rows.front().id;
    }
    s.changed = true;
  });
  app.mark_for_relayout();
}

void preset_preview(app::MailApp& app) {
  const auto id = app.state().read([](const MailState& s) -> std::optional<base::Uuid> {
    for (const MailMessage* m : s.store().messages_in_folder(FolderRole::Inbox)) {
      if (!m->read) return m->id;
    }
    return std::nullopt;
  });
  if (id) {
    app.state().write([&](MailState& s) { s.preview_message(*id); });
    app.apply_queued_operations();
  }
  app.mark_for_relayout();
}

void preset_bulk(app::MailApp& app) {
  app.state().write([](MailState& s) {
    std::vector<MessageRow> rows = s.visible_rows();
    rows.resize(std::min<std::size_t>(rows.size(), 2));
    s.bulk_mode = true;
    s.search_focused = false;
    s.search_focus_requested = false;
    s.changed = true;
    for (const MessageRow& row : rows) s.toggle_bulk_selection(row.id);
  });
  app.mark_for_relayout();
}

}  // namespace mail::scenes
