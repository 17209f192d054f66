#pragma once
// The sample mailbox as the catalogue sees it: a snapshot filled the way the window fills it
// (current folder newest first, conversation keys in thread_id), messages named by their number
// in the sample (the n-th inserted), and a plain-text rendering of resources for golden files.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "action_catalog/mailbox_snapshot.hpp"
#include "actions/resource.hpp"
#include "sample/sample_mailbox.hpp"

namespace action_catalog_test {

struct SampleCatalog {
  mail::MailState state = mail::sample::sample_mail_state(nullptr);

  const mail::MailMessage& msg(std::size_t n) const {
    return *state.store().get(state.store().order().at(n - 1));
  }
  std::string id(std::size_t n) const { return msg(n).id.to_string(); }
  std::size_t number_of(const std::string& id_text) const {
    for (std::size_t n = 1; n <= state.store().size(); ++n) {
      if (id(n) == id_text) return n;
    }
    return 0;
  }

  mail::action_catalog::MailboxSnapshot snapshot(bool connected = true) const {
    mail::action_catalog::MailboxSnapshot s;
    const mail::AccountEntry* active = state.accounts().active();
    if (active && !active->config.email.empty()) s.name = active->config.email;
    const auto& entries = state.accounts().entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const mail::StoredConfig& c = entries[i].config;
      const std::string label = !c.display_name.empty() ? c.display_name
                                : !c.email.empty()      ? c.email
                                                        : "New account";
      s.accounts.push_back({entries[i].id, label, &entries[i] == active});
    }
    std::unordered_map<base::Uuid, std::string> key_of;
    for (const mail::MailThread& t : state.store().threads(state.folder)) {
      for (const base::Uuid& member : t.ids) key_of[member] = t.key;
    }
    for (const mail::MailMessage* m : state.store().messages_in_folder(state.folder)) {
      if (s.messages.size() == 100) break;
      auto summary = mail::action_catalog::MessageSummary::from_message(*m);
      summary.thread_id = key_of.at(m->id);
      s.messages.push_back(std::move(summary));
    }
    s.connected = connected && s.name != mail::action_catalog::kDefaultMailboxName;
    s.folder = state.folder;
    return s;
  }
};

// One line per resource and per action with its declaration and the payload it yields for a
// fixed set of arguments; fresh (version 4) ids read "<fresh uuid>".
std::string render(const zelk_actions::Resource& resource, int depth = 0);
std::string render(const std::vector<zelk_actions::Resource>& resources);

// Compares with apps/mail/tests/golden/action_catalog/<name>; MAIL_UPDATE_GOLDEN=1 rewrites the
// file.
void expect_golden(const std::string& name, const std::string& actual);

const zelk_actions::ActionSpec* find_action(const zelk_actions::Resource& r, std::string_view id);
const zelk_actions::Resource* find_child(const zelk_actions::Resource& r, std::string_view id);

}  // namespace action_catalog_test
