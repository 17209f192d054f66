// What assistive technology is told about each pane: the folders tree, the message list with its
// bulk toolbar, and the reader's document, built from the same state and hits as the painting.
#include <fmt/format.h>

#include <array>

#include "base/unicode.hpp"
#include "draw/text_helpers.hpp"
#include "html_reader/safe_text.hpp"
#include "pane/pane.hpp"
#include "ui/byte_format.hpp"
#include "ui/widgets/text_input.hpp"

namespace mail::pane {

namespace {

using zelk_ui::AccessNode;
using zelk_ui::AccessRole;
using zelk_ui::AccessStates;

// The seven folder roles listed under each expanded account, in this order; every expanded account
// gets all seven as children whether or not a folder holds any mail.
constexpr std::array<FolderRole, 7> kTreeRoles = {
    FolderRole::Inbox,   FolderRole::Starred, FolderRole::Sent, FolderRole::Drafts,
    FolderRole::Archive, FolderRole::Junk,    FolderRole::Trash};

// Falls back from display name to email address to a fixed text, so an account's tree item never
// has an empty name.
std::string account_label(const StoredConfig& config) {
  if (!config.display_name.empty()) return config.display_name;
  if (!config.email.empty()) return config.email;
  return "New account";
}

// A states value with only focusable set; the other states keep their defaults until a caller sets
// them.
AccessStates focusable() {
  AccessStates st;
  st.focusable = true;
  return st;
}

// Suffix for a count: empty only for exactly one, so 0 gives "0 messages" and 1 gives "1 message".
std::string plural(std::size_t n) {
  return n == 1 ? "" : "s";
}

}  // namespace

// Runs under state_.read. In a narrow layout only the pane that is actually shown is described,
// and the others return nothing. The sidebar takes precedence over the reader, and the reader over
// the list, so sidebar_shown and detail_shown both true describes only the sidebar.
std::optional<zelk_ui::AccessNode> Pane::accessibility() const {
  return state_.read([&](const MailState& s) -> std::optional<AccessNode> {
    // A narrow window describes only the pane it shows.
    if (s.narrow_layout) {
      const PaneKind shown = s.sidebar_shown  ? PaneKind::MailSidebar
                             : s.detail_shown ? PaneKind::MailReader
                                              : PaneKind::MailList;
      if (shown != kind_) return std::nullopt;
    }
    switch (kind_) {
      case PaneKind::MailSidebar:
        return sidebar_access(s);
      case PaneKind::MailList:
        return list_access(s);
      case PaneKind::MailReader:
        return reader_access(s);
    }
    // Reached only if kind_ holds a value outside the three handled kinds.
    return std::nullopt;
  });
}

// The bounds of accounts and folders are taken from hits_, the targets recorded when the pane was
// last painted. An item with no matching hit keeps whatever bounds it was built with.
AccessNode Pane::sidebar_access(const MailState& s) const {
  AccessNode tree = AccessNode(AccessRole::Tree, "Mail folders").with_bounds(bounds_);
  const auto& entries = s.accounts().entries;
  // The active index is clamped to the last entry, so a stale index still selects one account:
  // with 3 accounts and active_index 5, account 2 is selected. With no accounts the value is
  // unused because the loop does not run.
  const std::size_t active =
      entries.empty() ? 0 : std::min(s.accounts().active_index, entries.size() - 1);
  for (std::size_t a = 0; a < entries.size(); ++a) {
    const AccountEntry& entry = entries[a];
    AccessStates st = focusable();
    st.selected = a == active;
    st.expanded = zelk_ui::tristate(!entry.collapsed);
    AccessNode item = AccessNode(AccessRole::TreeItem, account_label(entry.config))
                          .with_semantic_id(fmt::format("mail.account:{}", a))
                          .with_states(st);
    // Every hit is scanned, so if several OpenAccount hits name this account, the last one's rect
    // wins.
    for (const PaneHit& hit : hits_) {
      const auto* open = std::get_if<target::OpenAccount>(&hit.target);
      if (open != nullptr && open->account == a) item.set_bounds(hit.rect);
    }
    if (!entry.collapsed) {
      for (const FolderRole role : kTreeRoles) {
        AccessStates fs = focusable();
        // A folder is selected only under the active account; the same role under another account
        // is not marked.
        fs.selected = a == active && role == s.folder;
        AccessNode folder =
            AccessNode(AccessRole::TreeItem, std::string(folder_display_name(role)))
                .with_semantic_id(fmt::format("mail.folder:{}:{}", a, folder_key(role)))
                .with_states(fs);
        for (const PaneHit& hit : hits_) {
          const auto* f = std::get_if<target::OpenFolder>(&hit.target);
          if (f != nullptr && f->account == a && f->role == role) folder.set_bounds(hit.rect);
        }
        item.push_child(std::move(folder));
      }
    }
    tree.push_child(std::move(item));
  }
  return tree;
}

// Children are added in order: the bulk toggle, then either the search field (outside bulk mode)
// or the bulk toolbar (in bulk mode), then one item per row. A query of only whitespace trims to
// empty and counts as not searching.
AccessNode Pane::list_access(const MailState& s) const {
  const std::string_view folder = folder_display_name(s.folder);
  const bool searching = !base::unicode::trim(s.search_query).empty();
  AccessNode list =
      AccessNode(AccessRole::List, searching ? fmt::format("Search results in {}", folder)
                                             : fmt::format("{} messages", folder))
          .with_bounds(bounds_);
  // Returns the rect of the first hit whose target matches, or nullopt when none matches, and that
  // result goes straight to set_bounds.
  const auto rect_of = [&](auto predicate) -> std::optional<zelk_ui::Rect> {
    for (const PaneHit& hit : hits_) {
      if (predicate(hit.target)) return hit.rect;
    }
    return std::nullopt;
  };
  AccessNode toggle =
      AccessNode(AccessRole::Button,
                 s.bulk_mode ? "Done selecting messages" : "Select messages for bulk actions")
          .with_semantic_id("mail.bulk:toggle")
          .with_states(focusable());
  toggle.set_bounds(
      rect_of([](const PaneTarget& t) { return std::holds_alternative<target::ToggleBulk>(t); }));
  list.push_child(std::move(toggle));
  // The query field where it is shown: what was typed, and whether keys go to it, is read out
  // as from any other field.
  if (search_ && !s.bulk_mode) {
    if (auto field = search_->accessibility()) list.push_child(std::move(*field));
  }

  if (s.bulk_mode) {
    const std::vector<base::Uuid> selected = s.bulk_selected_ids();
    // False on an empty selection. An id missing from the store counts as not trashed, so the
    // purge button appears only when every selected message is known to be in Trash.
    // batch_bar_buttons applies the same rule, so the described toolbar matches the painted one.
    const bool all_trashed =
        !selected.empty() && std::ranges::all_of(selected, [&](const base::Uuid& id) {
          const MailMessage* m = s.store().get(id);
          return m != nullptr && m->folder == FolderRole::Trash;
        });
    AccessNode bar(AccessRole::Toolbar, fmt::format("{} selected", selected.size()));
    // Buttons passed always=true stay enabled with nothing selected; the others are disabled until
    // at least one message is selected.
    const auto button = [&](std::string label, std::string_view verb, bool always) {
      AccessStates st = focusable();
      st.disabled = !always && selected.empty();
      bar.push_child(AccessNode(AccessRole::Button, std::move(label))
                         .with_semantic_id(fmt::format("mail.bulk:{}", verb))
                         .with_states(st));
    };
    button("Select all visible messages", "select-all", true);
    button("Archive selected messages", "archive", false);
    button("Mark selected messages read", "read", false);
    button("Mark selected messages unread", "unread", false);
    if (all_trashed) {
      button("Delete selected trashed messages permanently", "purge", false);
    } else {
      button("Move selected messages to Trash", "delete", false);
    }
    list.push_child(std::move(bar));
  }

  const auto& rows = s.list_rows();
  // An empty list explains itself, in this order of priority: no search match, then a stored load
  // failure for the folder, then a plain empty folder.
  if (rows.empty()) {
    const std::optional<std::string>& unloaded = s.folder_loads.load_failure(s.folder);
    if (searching) {
      list.set_description("No matching messages");
    } else if (unloaded) {
      list.set_description(
          draw::clean_label(fmt::format("{}: {}", unloaded_folder_title(s.folder), *unloaded)));
    } else {
      list.set_description(fmt::format("No messages in {}", folder));
    }
  }
  const std::optional<std::size_t> selected_row = s.selected_row();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MailMessage* m = s.store().get(rows[i].id);
    // Rows whose message is missing from the store are skipped, but positions still use i + 1 out
    // of rows.size(), so the remaining items keep their row numbers.
    if (m == nullptr) continue;
    std::string label = draw::clean_label(m->folder == FolderRole::Drafts
                                              ? fmt::format("Draft: {}", m->subject)
                                              : fmt::format("{}: {}", m->from.label(), m->subject));
    AccessStates st = focusable();
    // In bulk mode, selected means the message is in the bulk selection, so several items can be
    // selected. Otherwise only the single selected row is marked.
    st.selected = s.bulk_mode ? std::ranges::find(s.bulk_selection, m->id) != s.bulk_selection.end()
                              : selected_row == i;
    AccessNode item = AccessNode(AccessRole::ListItem, std::move(label))
                          .with_semantic_id("mail.message:" + m->id.to_string())
                          .with_position(i + 1, rows.size())
                          .with_states(st);
    // The preview becomes the item's value only if it is non-empty after cleaning.
    if (std::string preview =
            draw::clean_label(one_line_preview(m->text_body, draw::kMaxShownChars + 1));
        !preview.empty()) {
      item.set_value(std::move(preview));
    }
    // Rows counting more than one message stand for a conversation, and the count is read out as
    // the description.
    if (rows[i].count > 1) {
      item.set_description(fmt::format("{} messages in this conversation", rows[i].count));
    }
    item.set_bounds(rect_of([&](const PaneTarget& t) {
      const auto* open = std::get_if<target::OpenMessage>(&t);
      return open != nullptr && open->id == m->id;
    }));
    list.push_child(std::move(item));
  }
  return list;
}

// Three cases: in bulk mode a group that only reports the selection count, with no message a
// placeholder group, and otherwise a document for the selected message and its conversation.
AccessNode Pane::reader_access(const MailState& s) const {
  if (s.bulk_mode) {
    return AccessNode(AccessRole::Group, fmt::format("{} selected", s.bulk_selected_ids().size()))
        .with_description(
            "Choose a batch action in the message list. Individual message actions are paused "
            "while selecting.")
        .with_bounds(bounds_);
  }
  const MailMessage* message = s.selected ? s.store().get(*s.selected) : nullptr;
  if (message == nullptr) {
    return AccessNode(AccessRole::Group, "No conversation selected")
        .with_description("Select a conversation to read")
        .with_bounds(bounds_);
  }
  const std::vector<const MailMessage*> conversation = s.selected_conversation();
  const std::size_t n = conversation.size();
  AccessNode doc =
      AccessNode(AccessRole::Document,
                 draw::clean_label(fmt::format("Reading: {}", message->subject)))
          .with_description(fmt::format(
              "Current message from {}; {} message{} in this conversation{}",
              draw::clean_label(message->from.label()), n, plural(n),
              s.previewing == message->id ? "; previewing without changing its read state" : ""))
          .with_bounds(bounds_);
  const std::string id = message->id.to_string();
  AccessNode toolbar(AccessRole::Toolbar, "Message actions");
  const std::array<std::pair<std::string_view, std::string_view>, 5> actions = {{
      {"Reply", "reply"},
      {"Archive", "archive"},
      {"Delete", "delete"},
      {"Toggle star", "star"},
      {"Toggle read", "read"},
  }};
  for (std::size_t i = 0; i < actions.size(); ++i) {
    AccessNode button =
        AccessNode(AccessRole::Button, std::string(actions[i].first))
            .with_semantic_id(fmt::format("mail.reader:{}:{}", id, actions[i].second))
            .with_states(focusable());
    // seen counts reader-button hits in the order they appear in hits_, so action i takes the i-th
    // such hit. For example, "Toggle read" (i = 4) takes the fifth. The order of actions must
    // match the order the painter records these hits.
    std::size_t seen = 0;
    for (const PaneHit& hit : hits_) {
      const bool reader_button = std::holds_alternative<target::Reply>(hit.target) ||
                                 std::holds_alternative<target::Archive>(hit.target) ||
                                 std::holds_alternative<target::Delete>(hit.target) ||
                                 std::holds_alternative<target::ReaderStar>(hit.target) ||
                                 std::holds_alternative<target::MarkUnread>(hit.target);
      if (reader_button && seen++ == i) button.set_bounds(hit.rect);
    }
    toolbar.push_child(std::move(button));
  }
  doc.push_child(std::move(toolbar));
  // Notice read out only for a message flagged incomplete.
  if (message->incomplete)
    doc.push_child(AccessNode(AccessRole::Label, std::string(kIncompleteNotice)));
  // One article per message in the conversation, with the message's safe text, cleaned, as its
  // value.
  for (const MailMessage* m : conversation) {
    doc.push_child(
        AccessNode(AccessRole::Article, draw::clean_label(fmt::format("From {}", m->from.label())))
            .with_value(draw::clean_text(html_reader::safe_text(*m))));
  }
  // Read out when the reader's layout fell back to the safe text version.
  if (reader_layout_.safe_text_shown) {
    doc.push_child(AccessNode(AccessRole::Label, "Safe text version · Rich HTML unavailable"));
  }
  // Save buttons cover only the current message's attachments. An attachment with empty content is
  // disabled, and its description says to download it first. Bounds come from the chip whose
  // message id and index both match.
  for (std::size_t i = 0; i < message->attachments.size(); ++i) {
    const MailAttachment& a = message->attachments[i];
    AccessStates st = focusable();
    const bool present = !a.content.empty();
    st.disabled = !present;
    AccessNode button =
        AccessNode(AccessRole::Button,
                   fmt::format("Save attachment {} ({})", draw::clean_label(a.filename),
                               zelk_ui::format::bytes(a.size)))
            .with_semantic_id(fmt::format("mail.reader:{}:save-attachment:{}", id, i))
            .with_states(st);
    if (!present) button.set_description("Download this attachment before saving it");
    for (const AttachmentHit& chip : reader_layout_.attachment_hits) {
      if (chip.message == message->id && chip.index == i) button.set_bounds(chip.rect);
    }
    doc.push_child(std::move(button));
  }
  return doc;
}

}  // namespace mail::pane
