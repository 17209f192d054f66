// What the toolkit's action framework and search ask the window for: the resources built from a
// fresh mailbox snapshot, one resource by id (messages, attachments, conversations and the search
// status without building the whole tree), the first page, the search provider and the action
// host's baseline heads. Every answer is a copy; later changes show only in the next call.
#include <fmt/format.h>

#include <charconv>
#include <unordered_map>

#include "action_catalog/mailbox_resource.hpp"
#include "action_catalog/message_resource.hpp"
#include "action_catalog/resource_tree.hpp"
#include "app/mail_app.hpp"
#include "app/operations_checks.hpp"
#include "app/setup/setup_field.hpp"
#include "doc/draft_store.hpp"
#include "doc/user_folders.hpp"
#include "search_provider/mail_search_provider.hpp"

namespace mail::app {

namespace {

constexpr std::string_view kMailboxId = "mail.mailbox";
constexpr std::string_view kSearchStatusId = "mail.search-status";
constexpr std::string_view kMessagePrefix = "mail.message:";
constexpr std::string_view kAttachmentPrefix = "mail.attachment:";
// "mail.message:" is the same text the panes use for message addresses.
constexpr std::string_view kThreadPrefix = "mail.thread:";

// The error text goes only into the label; the id stays fixed, so resource_by_id can rebuild this
// resource without building the tree.
zelk_actions::Resource search_status_resource(std::string_view error) {
  return zelk_actions::Resource(std::string(kSearchStatusId), "mail.search_status",
                                fmt::format("Search index unavailable: {}", error));
}

// Ids are matched as written: an upper-case form of a loaded id names nothing.
std::optional<action_catalog::MessageSummary> loaded_summary(const SharedMailState& state,
                                                             std::string_view id_text) {
  const auto id = base::Uuid::parse(id_text);
  // Requires the exact canonical text, so an id that parses under another spelling finds nothing,
  // even when it names a loaded message.
  if (!id || id->to_string() != id_text) return std::nullopt;
  return state.read([&](const MailState& s) -> std::optional<action_catalog::MessageSummary> {
    const MailMessage* message = s.store().get(*id);
    if (message == nullptr) return std::nullopt;
    return action_catalog::MessageSummary::from_message(*message);
  });
}

std::optional<std::size_t> decimal_index(std::string_view text) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses empty text, a sign, trailing characters, and values too large for size_t, since
  // from_chars reports result_out_of_range for those. For example, "12" gives 12, while "1a" and
  // "" give nothing.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<zelk_actions::Resource> conversation_resource(const SharedMailState& state,
                                                            std::string_view id) {
  // The text after the prefix is "{folder key}:{thread key}". Only the first colon splits it, so
  // the thread key may itself hold colons, but it must not be empty.
  const std::string_view rest = id.substr(kThreadPrefix.size());
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto role = parse_folder_role(rest.substr(0, colon));
  const std::string_view key = rest.substr(colon + 1);
  if (!role || key.empty()) return std::nullopt;
  return state.read([&](const MailState& s) -> std::optional<zelk_actions::Resource> {
    // The threads are scanned in order, and the first thread whose key matches is the one
    // described.
    for (const MailThread& thread : s.store().threads(*role)) {
      if (thread.key != key) continue;
      zelk_actions::Resource resource(
          std::string(id), "mail.thread",
          thread.subject.empty() ? std::string(action_catalog::kNoSubject) : thread.subject);
      std::size_t listed = 0;
      for (const base::Uuid& member : thread.ids) {
        // At most kMaxListedMessages children are listed. Ids the store no longer holds are
        // skipped and do not count toward that limit.
        if (listed == action_catalog::kMaxListedMessages) break;
        const MailMessage* message = s.store().get(member);
        if (message == nullptr) continue;
        resource.with_child(action_catalog::message_resource(
            action_catalog::MessageSummary::from_message(*message)));
        ++listed;
      }
      return resource;
    }
    return std::nullopt;
  });
}

std::optional<zelk_actions::Resource> find_resource(
    const std::vector<zelk_actions::Resource>& resources, std::string_view id) {
  // Searches depth-first, each resource before its children, and returns a copy of the first
  // match.
  for (const zelk_actions::Resource& resource : resources) {
    if (resource.id == id) return resource;
    if (auto found = find_resource(resource.children, id)) return found;
  }
  return std::nullopt;
}

}  // namespace

action_catalog::MailboxSnapshot MailApp::mailbox_snapshot(
    const zelk_document::Document& doc) const {
  action_catalog::MailboxSnapshot snapshot;
  state_.read([&](const MailState& s) {
    const StoredConfig account = s.current_account();
    if (!account.email.empty()) snapshot.name = account.email;
    snapshot.folder = s.folder;
    const AccountEntry* active = s.accounts().active();
    for (const AccountEntry& entry : s.accounts().entries) {
      // The active entry is found by address, so when no account is active, every entry is marked
      // inactive.
      snapshot.accounts.push_back({entry.id, account_label(entry.config), &entry == active});
    }
    std::unordered_map<base::Uuid, std::string> conversation_of;
    for (const MailThread& thread : s.store().threads(s.folder)) {
      // emplace keeps the first thread's key when an id appears in two threads of the folder.
      for (const base::Uuid& id : thread.ids) conversation_of.emplace(id, thread.key);
    }
    for (const MailMessage* message : s.store().messages_in_folder(s.folder)) {
      // The list stops at kMaxListedMessages. A message found in no thread keeps the thread_id
      // that from_message gave it.
      if (snapshot.messages.size() == action_catalog::kMaxListedMessages) break;
      action_catalog::MessageSummary summary =
          action_catalog::MessageSummary::from_message(*message);
      if (const auto it = conversation_of.find(message->id); it != conversation_of.end()) {
        summary.thread_id = it->second;
      }
      snapshot.messages.push_back(std::move(summary));
    }
  });
  // User folders and the draft come from the document, after the state's read access has ended.
  snapshot.user_folders = doc::list_folders(doc);
  snapshot.has_draft = draft_has_content(doc::load_draft(doc));
  snapshot.connected = engine_.has_value() && snapshot.name != action_catalog::kDefaultMailboxName;
  return snapshot;
}

std::vector<zelk_actions::Resource> MailApp::resources(zelk_document::Document& doc) {
  std::vector<zelk_actions::Resource> tree =
      action_catalog::mailbox_resource_tree(mailbox_snapshot(doc));
  if (const auto error = search_.status_error()) {
    for (zelk_actions::Resource& resource : tree) {
      // The error is added only under the top-level resource whose id is kMailboxId. If no such
      // resource exists, the error does not appear in the tree.
      if (resource.id != kMailboxId) continue;
      resource.with_child(search_status_resource(*error));
      break;
    }
  }
  return tree;
}

zelk_ui::ResourcePage MailApp::state_snapshot(zelk_document::Document& doc, std::size_t position,
                                              std::size_t limit) {
  zelk_ui::ResourcePage page;
  // Only position 0 with a nonzero limit gets the single mailbox-actions resource; any other
  // request gets an empty page.
  if (position == 0 && limit != 0) {
    page.resources.push_back(action_catalog::mailbox_actions(mailbox_snapshot(doc)));
  }
  // One page is everything there is: a caller told there is more would ask again for ever.
  page.has_more = false;
  return page;
}

std::optional<zelk_actions::Resource> MailApp::resource_by_id(zelk_document::Document& doc,
                                                              std::string_view id) {
  if (id.starts_with(kMessagePrefix)) {
    const auto summary = loaded_summary(state_, id.substr(kMessagePrefix.size()));
    if (!summary) return std::nullopt;
    return action_catalog::message_resource(*summary);
  }
  if (id.starts_with(kAttachmentPrefix)) {
    const std::string_view rest = id.substr(kAttachmentPrefix.size());
    // The last colon separates the index from the message id. For example,
    // "mail.attachment:{id}:2" gives index 2. When there is no colon or the index is not decimal,
    // the id falls through to the full-tree search at the end.
    const std::size_t colon = rest.rfind(':');
    const auto index =
        colon == std::string_view::npos ? std::nullopt : decimal_index(rest.substr(colon + 1));
    if (index) {
      const auto summary = loaded_summary(state_, rest.substr(0, colon));
      // The index is checked against the summary's attachments and then against the children built
      // from it, before one child is moved out of the built resource.
      if (!summary || *index >= summary->attachments.size()) return std::nullopt;
      zelk_actions::Resource message = action_catalog::message_resource(*summary);
      if (*index >= message.children.size()) return std::nullopt;
      return std::move(message.children[*index]);
    }
  }
  if (id.starts_with(kThreadPrefix)) return conversation_resource(state_, id);
  if (id == kSearchStatusId) {
    const auto error = search_.status_error();
    if (!error) return std::nullopt;
    return search_status_resource(*error);
  }
  // Any other id builds the whole resource tree from a fresh snapshot and searches it, which is
  // the costliest path in this function.
  return find_resource(resources(doc), id);
}

std::vector<std::shared_ptr<zelk_ui::search::provider::SearchProvider>>
MailApp::create_search_provider() {
  // A search answers from the whole store: a rebuild under way is finished first.
  const auto error =
      state_.read([&](const MailState& s) { return search_build_.finish(search_, s.store()); });
  if (error) state_.write([&](MailState& s) { s.status = StatusLine::failure(*error); });
  return {std::make_shared<search_provider::MailSearchProvider>(search_)};
}

std::optional<zelk_document::Heads> MailApp::take_pending_item() {
  // Goes through the shared state's write access to take the action host's baseline heads.
  return state_.write([](MailState& s) { return s.action_host.take_baseline(); });
}

}  // namespace mail::app
