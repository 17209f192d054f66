#pragma once
// The grouping into conversations as defined, walked slowly, for tests to compare against.
#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "records/message_id.hpp"
#include "records/subject.hpp"
#include "state/store.hpp"

namespace threads_reference {

using mail::FolderRole;
using mail::MailThread;

// The grouping as defined, walked message by message: each message climbs its reply chain to a
// message without a parent in the view (keyed by the In-Reply-To it names, else its own
// Message-ID, else its id's text) or to the first message it meets twice (a cycle, keyed by that
// message's own key); conversations newest first, ties in the order the view meets them.
inline std::vector<MailThread> defined_threads(const mail::MailStore& store, FolderRole role) {
  const std::vector<const mail::MailMessage*> view = store.messages_in_folder(role);
  const std::size_t n = view.size();
  std::vector<std::optional<std::string>> own(n), reply(n);
  std::map<std::string, std::size_t> carrier;
  for (std::size_t i = 0; i < n; ++i) {
    own[i] = mail::strip_angle_brackets(view[i]->message_id);
    reply[i] = mail::strip_angle_brackets(view[i]->in_reply_to);
    if (own[i]) carrier[*own[i]] = i;
  }
  const auto own_key = [&](std::size_t i) { return own[i] ? *own[i] : view[i]->id.to_string(); };
  const auto key = [&](std::size_t i) {
    std::set<std::size_t> seen;
    for (std::size_t at = i;;) {
      if (!seen.insert(at).second) return own_key(at);
      const auto parent = reply[at] ? carrier.find(*reply[at]) : carrier.end();
      if (parent == carrier.end()) return reply[at] ? *reply[at] : own_key(at);
      at = parent->second;
    }
  };
  std::vector<std::pair<std::string, std::vector<const mail::MailMessage*>>> groups;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string k = key(i);
    auto it = std::ranges::find(groups, k, [](const auto& g) { return g.first; });
    if (it == groups.end()) it = groups.insert(groups.end(), {k, {}});
    it->second.push_back(view[i]);
  }
  for (auto& [k, members] : groups) {
    std::ranges::sort(members, [](const mail::MailMessage* a, const mail::MailMessage* b) {
      return a->date != b->date ? a->date < b->date : a->id.bytes < b->id.bytes;
    });
  }
  std::ranges::stable_sort(groups, std::ranges::greater{},
                           [](const auto& g) { return g.second.back()->date; });
  std::vector<MailThread> out;
  for (const auto& [k, members] : groups) {
    MailThread& t = out.emplace_back(MailThread{k, mail::thread_subject(*members.front()), {}});
    for (const mail::MailMessage* m : members) t.ids.push_back(m->id);
  }
  return out;
}

// Messages that tangle the grouping: replies loaded before their parents, chains into other
// folders, reply cycles, shared and missing Message-IDs, identifiers written with spaces or
// doubled brackets, and many equal dates.
class TangledMail {
 public:
  explicit TangledMail(unsigned seed) : rng_(seed) {}

  std::size_t pick(std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(rng_);
  }

  // The k-th identifier, written one of the ways mail writes them, or missing.
  std::optional<std::string> written(std::size_t k) {
    const std::string core = "m" + std::to_string(k) + "@x";
    switch (pick(8)) {
      case 0:
        return std::nullopt;
      case 1:
        return " <" + core + "> ";
      case 2:
        return "<<" + core + ">>";
      case 3:
        return "<>";
      case 4:
        return core;
      default:
        return "<" + core + ">";
    }
  }

  mail::FolderRole folder() {
    static constexpr FolderRole kFolders[] = {FolderRole::Inbox, FolderRole::Archive,
                                              FolderRole::Trash};
    return kFolders[pick(std::size(kFolders))];
  }

  // A new message with a random id.
  mail::MailMessage message() {
    mail::MailMessage m;
    for (auto& b : m.id.bytes) b = static_cast<std::uint8_t>(pick(256));
    m.message_id = written(pick(220));
    if (pick(4) != 0) m.in_reply_to = written(pick(240));
    m.date = static_cast<std::int64_t>(pick(40));
    m.folder = folder();
    m.starred = pick(3) == 0;
    m.subject = (pick(2) == 0 ? "Re: s" : "s") + std::to_string(pick(30));
    return m;
  }

 private:
  std::mt19937 rng_;
};

}  // namespace threads_reference
