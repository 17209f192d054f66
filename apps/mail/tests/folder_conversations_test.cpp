/*
 * Checks FolderConversations, which groups one folder's messages of a MailStore into conversations
 * and brings them up to date through catch_up, and TextLinks, a table of links from 64-bit texts
 * to 32-bit entries. The first test applies random changes to a store with several views open and
 * compares each view against threads_reference::defined_threads and against its own rows. A table
 * of single changes then pins down when catch_up reports a regroup, and a long stream of arriving
 * and leaving mail bounds remembered(). The last test checks TextLinks against a std::multiset
 * holding the same links.
 */
#include "state/folder_conversations.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "state/text_links.hpp"
#include "store_fixture.hpp"
#include "threads_reference.hpp"

namespace {

using mail::FolderConversations;
using mail::FolderRole;
using mail::MailStore;
using store_fixture::id;
using store_fixture::Msg;

// `message` with the i-th of many ids, apart from those of Msg's numbers.
mail::MailMessage numbered(int i, const Msg& message) {
  // Only the first three id bytes are overwritten, so i keeps its low 16 bits: i = 300 gives bytes
  // 1, 1, 44, and ids repeat only after 65,536 calls.
  mail::MailMessage m = message.build();
  m.id.bytes[0] = 1;
  m.id.bytes[1] = static_cast<std::uint8_t>(i >> 8);
  m.id.bytes[2] = static_cast<std::uint8_t>(i);
  return m;
}

// Each conversation has its row, of its newest member and its size; every message of the view is
// found in the row of the conversation holding it, and no other message is found at all.
void expect_rows_follow(const FolderConversations& view, const MailStore& store,
                        const std::string& where) {
  // Collects every id met in a row, so the second loop can require that any store message outside
  // the view has no row.
  std::set<base::Uuid> in_view;
  ASSERT_EQ(view.rows().size(), view.threads().size()) << where;
  for (std::size_t row = 0; row < view.threads().size(); ++row) {
    const mail::MailThread& thread = view.threads()[row];
    // A row is the pair of the conversation's last id and its member count, in the same position
    // as its thread.
    EXPECT_EQ(view.rows()[row], (mail::MessageRow{thread.ids.back(), thread.ids.size()})) << where;
    for (const base::Uuid& member : view.threads()[row].ids) {
      // row_of must agree with the scan for each member, so a message held by two threads would
      // fail here.
      EXPECT_EQ(view.row_of(member), row) << where;
      in_view.insert(member);
    }
  }
  for (const base::Uuid& other : store.order()) {
    if (!in_view.contains(other)) {
      EXPECT_EQ(view.row_of(other), std::nullopt) << where;
    }
  }
}

TEST(FolderConversations, FollowTheStoreAsGroupingTheWholeViewWould) {
  // Tangled mail changed a few messages at a time: moves, stars, replaced identifiers, dates and
  // subjects, removals, messages put back into the middle of the order and messages loaded again
  // (a new place among equal dates). Each view catches up after some of the steps only, so that
  // changes pile up between.
  const FolderRole roles[] = {FolderRole::Inbox, FolderRole::Archive, FolderRole::Trash,
                              FolderRole::Starred};
  // Six seeds, 150 starting messages and 200 steps of one to three changes each, with all four
  // views following one store.
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    threads_reference::TangledMail mail(seed);
    MailStore store{mail::StoredConfig{}};
    for (int i = 0; i < 150; ++i) store.upsert(mail.message());
    std::vector<FolderConversations> views;
    for (const FolderRole role : roles) views.emplace_back(store, role);
    std::vector<mail::MailMessage> removed;
    for (int step = 0; step < 200; ++step) {
      for (std::size_t change = 0, changes = 1 + mail.pick(3); change < changes; ++change) {
        // pick(store.size()) needs a non-empty store; the guard on removals keeps it above 100.
        const base::Uuid some = store.order()[mail.pick(store.size())];
        // A copy, so the cases below can change it and upsert it again under the same id.
        mail::MailMessage message = *store.get(some);
        switch (mail.pick(8)) {
          case 0:
            store.set_folder(some, mail.folder());
            break;
          case 1:
            store.toggle_starred(some);
            break;
          case 2:
            store.set_read(some, !message.read);
            break;
          case 3:
            store.upsert(mail.message());
            break;
          case 4: {
            // Only one field of this fresh message is borrowed; the message itself never enters
            // the store.
            const mail::MailMessage other = mail.message();
            switch (mail.pick(4)) {
              case 0:
                message.message_id = other.message_id;
                break;
              case 1:
                message.in_reply_to = other.in_reply_to;
                break;
              case 2:
                message.date = other.date;
                break;
              default:
                message.subject = other.subject;
            }
            store.upsert(std::move(message));
            break;
          }
          case 5:
            // Removals stop at 100 messages, and each removed message is kept for a later
            // reinsert.
            if (store.size() > 100) {
              removed.push_back(std::move(message));
              store.remove(some);
            }
            break;
          case 6:
            if (!removed.empty()) {
              // The position runs from 0 to size inclusive, so a message may also go back at the
              // very end.
              store.reinsert(std::move(removed.back()), mail.pick(store.size() + 1));
              removed.pop_back();
            }
            break;
          default:
            // Removing and upserting the same message gives it a new place in the order with no
            // change to its fields.
            store.remove(some);
            store.upsert(std::move(message));
        }
      }
      for (std::size_t v = 0; v < views.size(); ++v) {
        // About a third of the views skip each step, so their next catch_up must take in several
        // steps of changes at once.
        if (mail.pick(3) == 0) continue;
        views[v].catch_up(store);
        const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) +
                                  " view " + std::to_string(v);
        ASSERT_EQ(views[v].threads(), threads_reference::defined_threads(store, roles[v])) << where;
        expect_rows_follow(views[v], store, where);
      }
    }
  }
}

// Messages 1 and 2 form one conversation through in_reply_to and message 3 stands alone; each case
// makes one change and says whether catch_up must regroup.
TEST(FolderConversations, RegroupOnlyForChangesTheirConversationsSee) {
  struct Case {
    const char* name;
    FolderRole role;
    std::function<void(MailStore&)> change;
    bool regrouped;
  };
  const Case cases[] = {
      {"a read flag", FolderRole::Inbox, [](MailStore& s) { s.set_read(id(2), true); }, false},
      {"a star in the Inbox", FolderRole::Inbox, [](MailStore& s) { s.toggle_starred(id(2)); },
       false},
      {"a star in the Starred view", FolderRole::Starred,
       [](MailStore& s) { s.toggle_starred(id(2)); }, true},
      {"a message of another folder", FolderRole::Inbox,
       [](MailStore& s) { s.upsert(Msg{.n = 9, .date = 5, .folder = FolderRole::Sent}.build()); },
       false},
      {"more messages of another folder than a regroup takes", FolderRole::Inbox,
       [](MailStore& s) {
         // 1,100 Sent messages, each with its own id from numbered; the Inbox view must still
         // report no regroup.
         for (int i = 0; i < 1'100; ++i) {
           s.upsert(numbered(i, Msg{.n = 0, .date = 5, .folder = FolderRole::Sent}));
         }
       },
       false},
      {"a later member's subject, which names nothing", FolderRole::Inbox,
       [](MailStore& s) {
         mail::MailMessage reply = *s.get(id(2));
         reply.subject = "Re: Plans";
         s.upsert(reply);
       },
       false},
      {"the subject of the oldest, which names its conversation", FolderRole::Inbox,
       [](MailStore& s) {
         mail::MailMessage first = *s.get(id(1));
         first.subject = "Plans";
         s.upsert(first);
       },
       true},
      {"a move out of the view", FolderRole::Inbox,
       [](MailStore& s) { s.set_folder(id(2), FolderRole::Archive); }, true},
      {"a reply arriving", FolderRole::Inbox,
       [](MailStore& s) {
         // A new reply to <b@x> joins the conversation of messages 1 and 2.
         s.upsert(Msg{.n = 9, .date = 5, .message_id = "<z@x>", .in_reply_to = "<b@x>"}.build());
       },
       true},
      {"a message loaded again at the end of the order", FolderRole::Inbox,
       [](MailStore& s) {
         // The message keeps all its fields and only moves to the end of the store's order, which
         // still counts as a regroup.
         const mail::MailMessage again = *s.get(id(1));
         s.remove(id(1));
         s.upsert(again);
       },
       true},
  };
  for (const Case& c : cases) {
    MailStore store =
        store_fixture::store_of({{1, 10, FolderRole::Inbox, "<a@x>", {}, "Plan"},
                                 {2, 20, FolderRole::Inbox, "<b@x>", "<a@x>", "Re: Plan"},
                                 {3, 20, FolderRole::Inbox, "<c@x>", {}, "Lunch"}});
    FolderConversations view(store, c.role);
    c.change(store);
    // catch_up returns whether it regrouped; the threads must match the store's grouping either
    // way.
    EXPECT_EQ(view.catch_up(store), c.regrouped) << c.name;
    EXPECT_EQ(view.threads(), store.threads(c.role)) << c.name;
  }
}

TEST(FolderConversations, ForgetMessagesThatLeftOnceTheyOutnumberTheRest) {
  // New mail passing through a small Inbox, one message at a time: what the view remembers stays
  // bounded, and it still groups as the whole view would.
  MailStore store = store_fixture::store_of({{1, 10, FolderRole::Inbox, "<a@x>", {}, "Plan"},
                                             {2, 20, FolderRole::Inbox, "<b@x>", "<a@x>", "Re"}});
  FolderConversations view(store, FolderRole::Inbox);
  std::size_t most = 0;
  // Each of 5,000 replies to <b@x> is caught up while present and again after its removal, so the
  // view sees it arrive and leave.
  for (int i = 0; i < 5'000; ++i) {
    const mail::MailMessage m = numbered(i, Msg{.n = 0, .date = 30, .in_reply_to = "<b@x>"});
    store.upsert(m);
    view.catch_up(store);
    store.remove(m.id);
    view.catch_up(store);
    most = std::max(most, view.remembered());
  }
  // Upper bound on the largest value of remembered() seen during the run, however many messages
  // have passed through.
  EXPECT_LE(most, 4'096 + 16);
  EXPECT_EQ(view.threads(), store.threads(FolderRole::Inbox));
}

TEST(TextLinks, FindEveryLinkThroughGrowthAndRemovals) {
  // Few texts shared by many entries, so that probe runs grow long and cross each other; links
  // taken away from the middle of a run must leave every other one findable.
  std::mt19937 rng(7);
  const auto pick = [&](std::uint32_t below) {
    return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(rng);
  };
  mail::TextLinks links;
  std::multiset<std::pair<std::uint64_t, std::uint32_t>> expected;
  // Adds about two steps in three, and always when nothing is left to remove; otherwise it removes
  // one existing link chosen at random.
  for (int step = 0; step < 4000; ++step) {
    if (expected.empty() || pick(3) != 0) {
      // Only 13 texts, each a multiple of one constant, so many links share a text.
      const std::uint64_t text = pick(13) * 0x9E3779B97F4A7C15ULL;
      const std::uint32_t entry = pick(300);
      links.add(text, entry);
      expected.emplace(text, entry);
    } else {
      auto it = expected.begin();
      std::advance(it, pick(static_cast<std::uint32_t>(expected.size())));
      links.remove(it->first, it->second);
      expected.erase(it);
    }
    if (step % 97 != 0) continue;
    // Every 97 steps, for_each over each text must yield exactly the entries the multiset holds,
    // counting a repeated (text, entry) link once for each time it was added.
    for (std::uint32_t t = 0; t < 13; ++t) {
      const std::uint64_t text = t * 0x9E3779B97F4A7C15ULL;
      std::multiset<std::uint32_t> found, wanted;
      links.for_each(text, [&](std::uint32_t entry) { found.insert(entry); });
      // Entries are unsigned, so {text, 0} sorts at or before every pair of that text, and
      // lower_bound reaches the first of them.
      for (auto it = expected.lower_bound({text, 0}); it != expected.end() && it->first == text;
           ++it) {
        wanted.insert(it->second);
      }
      ASSERT_EQ(found, wanted) << "step " << step << " text " << t;
    }
  }
  // size() must count every link still held, duplicates included.
  EXPECT_EQ(links.size(), expected.size());
}

}  // namespace
