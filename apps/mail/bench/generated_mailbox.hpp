#pragma once
// Generated mailboxes that look like a real account's: conversations of one to a dozen messages
// whose replies answer earlier members, "Re:"/"Fwd:" subjects, a few hundred correspondents, some
// non-ASCII text, most messages in the Inbox, a quarter unread. The same seed gives the same
// mailbox. A longest conversation above a dozen stretches the few long threads up to it.
#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "state/message_row.hpp"
#include "state/store.hpp"

namespace mail::bench {

inline constexpr const char* kWords[] = {
    "budget",  "review",   "meeting", "draft",    "invoice", "release",  "travel", "schedule",
    "report",  "quarter",  "design",  "contract", "launch",  "feedback", "agenda", "minutes",
    "offsite", "hiring",   "roadmap", "security", "update",  "question", "lunch",  "project",
    "client",  "proposal", "summary", "weekly",   "notes",   "plan",     "team",   "café",
};
inline constexpr const char* kFirstNames[] = {"Ada",     "Grace",   "Linus", "Zoë",
                                              "Ken",     "Barbara", "Alan",  "Edsger",
                                              "Frances", "Niklaus", "Radia", "Søren"};
inline constexpr const char* kLastNames[] = {"Lovelace", "Hopper",   "Thompson", "Liskov",
                                             "Turing",   "Dijkstra", "Allen",    "Wirth",
                                             "Perlman",  "Kernighan"};

class MailboxGenerator {
 public:
  explicit MailboxGenerator(std::uint64_t seed, std::size_t longest_conversation = 12)
      : rng_(seed), longest_(std::max<std::size_t>(longest_conversation, 8)) {}

  mail::MailStore mailbox(std::size_t count) {
    mail::MailStore store{mail::StoredConfig{}};
    std::int64_t minute = 28'000'000;  // around 2023
    std::size_t made = 0;
    std::size_t conversation = 0;
    while (made < count) {
      const std::size_t size = std::min(conversation_size(), count - made);
      const std::string subject = words(2 + pick(5));
      std::vector<std::string> ids;
      for (std::size_t i = 0; i < size; ++i) {
        mail::MailMessage m;
        for (auto& b : m.id.bytes) b = static_cast<std::uint8_t>(rng_());
        ids.push_back("<" + std::to_string(conversation) + "." + std::to_string(i) + "@mail.test>");
        m.message_id = ids.back();
        if (i > 0) {
          m.in_reply_to = ids[pick(i)];  // answers any earlier member: chains and branches
          m.subject = (pick(6) == 0 ? "Fwd: Re: " : "Re: ") + subject;
        } else {
          m.subject = subject;
          if (pick(20) == 0) m.in_reply_to = "<lost." + std::to_string(conversation) + "@old>";
        }
        if (pick(50) == 0) m.message_id.reset();
        const std::string first = kFirstNames[pick(std::size(kFirstNames))];
        const std::string last = kLastNames[pick(std::size(kLastNames))];
        m.from = mail::Contact::make(first + " " + last,
                                     first + "." + last + std::to_string(pick(20)) + "@mail.test");
        m.text_body = words(30 + pick(90));
        m.date = minute + static_cast<std::int64_t>(i * (1 + pick(240)));
        m.folder = folder();
        m.read = pick(4) != 0;
        m.starred = pick(15) == 0;
        store.upsert(std::move(m));
      }
      minute += 1 + static_cast<std::int64_t>(pick(90));
      made += size;
      ++conversation;
    }
    return store;
  }

 private:
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  std::size_t conversation_size() {
    // Mostly single messages and short exchanges, a few long threads.
    const std::size_t roll = pick(100);
    if (roll < 45) return 1;
    if (roll < 75) return 2 + pick(2);
    if (roll < 95) return 4 + pick(4);
    return 8 + pick(longest_ - 7);
  }

  FolderRole folder() {
    const std::size_t roll = pick(100);
    if (roll < 70) return FolderRole::Inbox;
    if (roll < 85) return FolderRole::Sent;
    if (roll < 95) return FolderRole::Archive;
    return FolderRole::Trash;
  }

  std::string words(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ' ';
      out += kWords[pick(std::size(kWords))];
    }
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
  }

  std::mt19937_64 rng_;
  std::size_t longest_;
};

// A refresh's worth of new mail: a reply a minute later to the newest message of each of the first
// `count` rows, as a server would send them.
inline std::vector<mail::MailMessage> replies_to_rows(const mail::MailStore& store,
                                                      const std::vector<mail::MessageRow>& rows,
                                                      std::size_t count) {
  std::vector<mail::MailMessage> out;
  for (std::size_t i = 0; i < count && i < rows.size(); ++i) {
    const mail::MailMessage& newest = *store.get(rows[i].id);
    mail::MailMessage& reply = out.emplace_back();
    reply.id = base::Uuid::new_v4();
    reply.message_id = "<arrival-" + std::to_string(i) + "@bench.test>";
    reply.in_reply_to = newest.message_id;
    reply.from = newest.from;
    reply.subject = "Re: " + newest.subject;
    reply.text_body = newest.text_body;
    reply.date = newest.date + 60;
  }
  return out;
}

}  // namespace mail::bench
