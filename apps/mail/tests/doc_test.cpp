/*
 * Exercises the local store's document layout and its bridges to the mail store. Per message, root
 * map "messages" holds a "present" flag, and root map "flags" holds read, starred, folder and
 * labels; "folders" maps folder ids to names. Reads treat ill-typed or non-UTF-8 values as absent,
 * and writes of unchanged values add no heads. Seeding from server messages fills only missing
 * values, and a budgeted seed backlog must end as seeding everything at once. apply_local_flags
 * drops messages marked not present and lays document values over the store, and an overlay after
 * a change must match a full one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "doc/local_store.hpp"
#include "doc/seed_backlog.hpp"

namespace {

using mail::FolderRole;
using zelk_document::Document;
using zelk_document::ObjType;
using zelk_document::ROOT;
namespace doc = mail::doc;

// Lowercase UUID strings used as message keys. A later test shows that an uppercase spelling of
// kA's digits is not matched to the same message.
constexpr std::string_view kA = "00000000-0000-4000-8000-00000000000a";
constexpr std::string_view kB = "00000000-0000-4000-8000-00000000000b";

// Puts a new, empty map under parent at key, replacing whatever was there. Tests use it to build
// layouts by hand instead of through the helpers under test. value() aborts the test if put_object
// fails.
zelk_document::ObjId put_map(Document& d, const zelk_document::ObjId& parent,
                             std::string_view key) {
  return d.put_object(parent, std::string(key), ObjType::Map).value();
}

TEST(LocalStorePresence, MessagesAndFlagsEntriesDecidePresenceAndDrop) {
  struct Case {
    const char* name;
    std::function<void(Document&)> setup;
    bool present;  // for actions
    bool dropped;  // by the overlay
  };
  // The cases set out the rules. A boolean "present" in the messages entry decides both results. A
  // messages entry without a boolean present reads as not present, even beside a flags entry. A
  // flags entry that is a map counts as present only when no messages entry map exists. Only
  // present == false makes the overlay drop the message, so text "true" neither counts as present
  // nor drops.
  const Case cases[] = {
      {"neither entry", [](Document&) {}, false, false},
      {"only a flags entry", [](Document& d) { doc::message_flags_entry(d, kA); }, true, false},
      {"marked present", [](Document& d) { doc::mark_message_present(d, kA); }, true, false},
      {"marked purged",
       [](Document& d) {
         doc::mark_message_present(d, kA);
         doc::mark_message_purged(d, kA);
       },
       false, true},
      {"messages entry without present, with flags",
       [](Document& d) {
         // ensure_map creates the kA entry under "messages" with no "present" key in it.
         doc::ensure_map(d, doc::messages_map(d), kA);
         doc::message_flags_entry(d, kA);
       },
       false, false},
      {"present false",
       [](Document& d) {
         auto m = doc::ensure_map(d, doc::messages_map(d), kA);
         (void)d.put(m, std::string("present"), zelk_document::bool_scalar(false));
       },
       false, true},
      {"present as text is not true",
       [](Document& d) {
         auto m = doc::ensure_map(d, doc::messages_map(d), kA);
         (void)d.put(m, std::string("present"), zelk_document::text_scalar("true"));
       },
       false, false},
      {"messages is a scalar, flags entry decides",
       [](Document& d) {
         (void)d.put(ROOT, std::string("messages"), zelk_document::int_scalar(1));
         doc::message_flags_entry(d, kA);
       },
       true, false},
      {"flags entry is a list, not a map",
       [](Document& d) {
         // A flags entry that is a list is no map, so it does not count as evidence of presence.
         auto flags = put_map(d, ROOT, "flags");
         (void)d.put_object(flags, std::string(kA), ObjType::List);
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d;
    c.setup(d);
    // is_message_present decides whether actions may touch the message. removed_in_document
    // decides whether apply_local_flags drops it from the store.
    EXPECT_EQ(doc::is_message_present(d, kA), c.present);
    mail::MailMessage message;
    message.id = base::Uuid::parse(kA).value();
    EXPECT_EQ(doc::removed_in_document(d, message), c.dropped);
  }
}

TEST(LocalStorePresence, MarkingPresentCreatesBothEntriesButNeverRevivesAPurge) {
  Document d;
  doc::mark_message_present(d, kA);
  EXPECT_EQ(doc::get_bool(d, doc::messages_map(d), "x"), std::nullopt);
  auto entry = doc::get_map(d, *doc::get_map(d, ROOT, "messages"), kA);
  ASSERT_TRUE(entry);
  EXPECT_EQ(doc::get_bool(d, *entry, "present"), true);
  auto flags = doc::find_message_flags(d, kA);
  ASSERT_TRUE(flags);
  // Marking present also creates the message's flags entry, and that entry starts with no keys.
  EXPECT_EQ(d.length(*flags).value(), 0u);

  doc::mark_message_purged(d, kA);
  // From here a purge is final. Marking present again and purging again must both add no heads,
  // and "present" stays false.
  const auto heads = d.get_heads();
  doc::mark_message_present(d, kA);
  doc::mark_message_purged(d, kA);
  EXPECT_EQ(d.get_heads(), heads);
  EXPECT_EQ(doc::get_bool(d, *entry, "present"), false);

  // An empty id is ignored, so no entry is created and the heads stay as they were.
  doc::mark_message_present(d, "");
  EXPECT_EQ(d.get_heads(), heads);
}

TEST(LocalStoreFlags, ValuesReadBackAndUnchangedWritesLeaveNoChange) {
  Document d;
  EXPECT_EQ(doc::message_read(d, kA), std::nullopt);
  EXPECT_FALSE(doc::get_map(d, ROOT, "flags"));  // reading created nothing

  doc::set_message_read(d, kA, true);
  doc::set_message_starred(d, kA, false);
  doc::set_message_folder(d, kA, FolderRole::Archive);
  // Repeating the same three writes must add no heads, so each setter leaves an equal stored value
  // alone.
  const auto heads = d.get_heads();
  doc::set_message_read(d, kA, true);
  doc::set_message_starred(d, kA, false);
  doc::set_message_folder(d, kA, FolderRole::Archive);
  EXPECT_EQ(d.get_heads(), heads);
  EXPECT_EQ(doc::message_read(d, kA), true);
  EXPECT_EQ(doc::message_starred(d, kA), false);
  EXPECT_EQ(doc::message_folder(d, kA), FolderRole::Archive);
  // Folders are stored as lowercase role keys such as "archive", and message_folder parses them
  // back into the role.
  EXPECT_EQ(doc::get_string(d, *doc::find_message_flags(d, kA), "folder"), "archive");
}

TEST(LocalStoreFlags, IllTypedValuesReadAsAbsentAndAreReplaced) {
  struct Case {
    const char* name;
    std::function<void(Document&)> setup;
  };
  // Each case breaks the layout at one level: the flags root, the per-message entry, the scalar
  // kinds, or object values. "Trash" with a capital letter is no role key. Every read must give
  // nullopt, and every setter must then overwrite the bad value with a well-typed one.
  const Case cases[] = {
      {"flags is text",
       [](Document& d) {
         (void)d.put(ROOT, std::string("flags"), zelk_document::text_scalar("x"));
       }},
      {"entry is a list",
       [](Document& d) {
         (void)d.put_object(put_map(d, ROOT, "flags"), std::string(kA), ObjType::List);
       }},
      {"values of the wrong scalar kinds",
       [](Document& d) {
         auto e = put_map(d, put_map(d, ROOT, "flags"), kA);
         (void)d.put(e, std::string("read"), zelk_document::text_scalar("true"));
         (void)d.put(e, std::string("starred"), zelk_document::int_scalar(1));
         (void)d.put(e, std::string("folder"), zelk_document::text_scalar("Trash"));
       }},
      {"values as objects",
       [](Document& d) {
         auto e = put_map(d, put_map(d, ROOT, "flags"), kA);
         (void)d.put_object(e, std::string("read"), ObjType::Text);
         (void)d.put_object(e, std::string("starred"), ObjType::Map);
         (void)d.put(e, std::string("folder"), zelk_document::float_scalar(1.0));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d;
    c.setup(d);
    EXPECT_EQ(doc::message_read(d, kA), std::nullopt);
    EXPECT_EQ(doc::message_starred(d, kA), std::nullopt);
    EXPECT_EQ(doc::message_folder(d, kA), std::nullopt);
    doc::set_message_read(d, kA, false);
    doc::set_message_starred(d, kA, true);
    doc::set_message_folder(d, kA, FolderRole::Trash);
    EXPECT_EQ(doc::message_read(d, kA), false);
    EXPECT_EQ(doc::message_starred(d, kA), true);
    EXPECT_EQ(doc::message_folder(d, kA), FolderRole::Trash);
  }
}

TEST(LocalStoreLabels, AddOnceRemoveEveryCopyAndSkipNonText) {
  Document d;
  doc::add_message_label(d, kA, "");
  EXPECT_FALSE(doc::get_map(d, ROOT, "flags"));  // an empty label creates nothing

  doc::add_message_label(d, kA, "work");
  doc::add_message_label(d, kA, "work");
  // Labels are compared by exact text. The second "work" is skipped, while "Work" is added beside
  // it.
  doc::add_message_label(d, kA, "Work");
  const auto labels = doc::message_labels(d, kA);
  EXPECT_EQ(doc::read_text_list(d, labels), (std::vector<std::string>{"work", "Work"}));

  // A document can hold duplicates (written elsewhere); removing takes every copy.
  (void)d.insert(labels, 0, zelk_document::text_scalar("work"));
  (void)d.insert(labels, 1, zelk_document::int_scalar(5));
  (void)d.insert(labels, 3, zelk_document::text_scalar("work"));
  // read_text_list skips the integer, so the list shows four texts out of five entries.
  EXPECT_EQ(doc::read_text_list(d, labels),
            (std::vector<std::string>{"work", "work", "work", "Work"}));
  // Removal deletes every text equal to "work" but keeps entries of other kinds. That leaves
  // "Work" and the integer.
  doc::remove_message_label(d, kA, "work");
  EXPECT_EQ(doc::read_text_list(d, labels), (std::vector<std::string>{"Work"}));
  EXPECT_EQ(d.length(labels).value(), 2u);  // the integer stays

  // Removing from a message without labels still creates the entry and an empty list.
  doc::remove_message_label(d, kB, "none");
  auto entry = doc::find_message_flags(d, kB);
  ASSERT_TRUE(entry);
  auto list = doc::get_list(d, *entry, "labels");
  ASSERT_TRUE(list);
  EXPECT_EQ(d.length(*list).value(), 0u);
}

TEST(LocalStoreFolders, CreateRenameDeleteAndListByIdOrder) {
  Document d;
  EXPECT_TRUE(doc::list_folders(d).empty());
  EXPECT_FALSE(doc::get_map(d, ROOT, "folders"));

  // Renaming an id that does not exist creates nothing, neither the folder nor the "folders" map.
  doc::rename_folder(d, "f-missing", "Nothing");
  EXPECT_TRUE(doc::list_folders(d).empty());
  // An empty id is rejected, so it never shows up in the listing.
  doc::create_folder(d, "", "Empty id");
  doc::create_folder(d, "b", "Alpha");
  doc::create_folder(d, "a", "Zulu");
  doc::create_folder(d, "c", "Old");
  doc::create_folder(d, "c", "New");  // creating under an existing id renames
  (void)d.put(doc::folders_map(d), std::string("d"), zelk_document::bool_scalar(true));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The listing is sorted by id, not by name or creation order, and it skips the boolean "d" entry
  // because that is no text name.
  EXPECT_EQ(doc::list_folders(d), (Pairs{{"a", "Zulu"}, {"b", "Alpha"}, {"c", "New"}}));

  // Renaming an entry of another kind replaces it with the name.
  doc::rename_folder(d, "d", "Now text");
  doc::delete_folder(d, "a");
  // Deleting an id that is not there changes nothing, as the listing shows.
  doc::delete_folder(d, "zz");
  EXPECT_EQ(doc::list_folders(d), (Pairs{{"b", "Alpha"}, {"c", "New"}, {"d", "Now text"}}));
}

// Builds a server-side message with the given flags and one server label, so tests can see whether
// the overlay replaced or kept the labels.
mail::MailMessage message_with(std::string_view id, bool read, bool starred, FolderRole folder) {
  mail::MailMessage m;
  m.id = base::Uuid::parse(id).value();
  m.read = read;
  m.starred = starred;
  m.folder = folder;
  m.labels = {"server-label"};
  return m;
}

TEST(LocalStoreBridges, SeedingFillsOnlyWhatTheDocumentLacks) {
  Document d;
  // The local entry already holds read=false and a folder text that names no role. Seeding must
  // keep the first and replace the second.
  auto e = put_map(d, put_map(d, ROOT, "flags"), kA);
  (void)d.put(e, std::string("read"), zelk_document::bool_scalar(false));
  (void)d.put(e, std::string("folder"), zelk_document::text_scalar("nowhere"));

  doc::seed_message_flags(d, message_with(kA, true, true, FolderRole::Sent));
  EXPECT_EQ(doc::message_read(d, kA), false);  // the local value wins
  EXPECT_EQ(doc::message_starred(d, kA), true);
  EXPECT_EQ(doc::message_folder(d, kA), FolderRole::Sent);  // unparseable value replaced
  EXPECT_FALSE(doc::get_list(d, e, "labels"));              // labels are never seeded
  EXPECT_TRUE(doc::is_message_present(d, kA));

  // Starred is a view, not a folder: a message stored as in it takes the server's folder.
  (void)d.put(e, std::string("folder"), zelk_document::text_scalar("starred"));
  // "starred" is not accepted as a stored folder, so the folder reads as absent and the next seed
  // fills it from the server.
  EXPECT_EQ(doc::message_folder(d, kA), std::nullopt);
  doc::seed_message_flags(d, message_with(kA, true, true, FolderRole::Inbox));
  EXPECT_EQ(doc::message_folder(d, kA), FolderRole::Inbox);

  // A purged message is not brought back by the server.
  doc::mark_message_purged(d, kB);
  doc::seed_message_flags(d, message_with(kB, true, false, FolderRole::Inbox));
  EXPECT_FALSE(doc::is_message_present(d, kB));
}

// The backlog leaves the document as seeding every loaded message on the first frame does,
// whatever happens to the store between its batches.
TEST(LocalStoreBridges, ASeedBacklogEndsAsSeedingEverythingAtOnce) {
  // Message i is read when i is even, only index 3 is starred, and only index 4 is in Trash. Every
  // message therefore has values a wrong seed would visibly change.
  const std::string ids[] = {
      "00000000-0000-4000-8000-000000000001", "00000000-0000-4000-8000-000000000002",
      "00000000-0000-4000-8000-000000000003", "00000000-0000-4000-8000-000000000004",
      "00000000-0000-4000-8000-000000000005"};
  const auto loaded = [&](std::size_t i) {
    return message_with(ids[i], i % 2 == 0, i == 3, i == 4 ? FolderRole::Trash : FolderRole::Inbox);
  };
  const auto uuid = [&](std::size_t i) { return base::Uuid::parse(ids[i]).value(); };
  struct Case {
    const char* name;
    // Runs between the first batch and the rest.
    std::function<void(Document&, mail::MailStore&, const doc::SeedBacklog&)> meanwhile;
  };
  const Case cases[] = {
      {"nothing happens", [](Document&, mail::MailStore&, const doc::SeedBacklog&) {}},
      // Without stepping back, the message after the gap would be passed over.
      {"a seeded message is removed",
       [&](Document&, mail::MailStore& store, const doc::SeedBacklog&) { store.remove(uuid(0)); }},
      // The server's new value must not take the place of the one loaded.
      {"a waiting message is synchronized again",
       [&](Document& d, mail::MailStore& store, const doc::SeedBacklog& backlog) {
         // This is the sync path. seed_now first seeds message 3 from the store's loaded copy, so
         // the later seed of the flipped read finds the value already set and leaves it. The final
         // check expects the loaded value.
         mail::MailMessage again = loaded(3);
         again.read = !again.read;
         backlog.seed_now(d, store, again.id);
         doc::seed_message_flags(d, again);
         store.upsert(again);
       }},
      {"the store is replaced",
       [&](Document&, mail::MailStore& store, const doc::SeedBacklog&) {
         // The replacement holds equal messages, so the backlog must finish against the new store
         // object and give the same result.
         mail::MailStore other(mail::StoredConfig{});
         for (std::size_t i = 0; i < std::size(ids); ++i) other.upsert(loaded(i));
         store = std::move(other);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mail::MailStore store(mail::StoredConfig{});
    for (std::size_t i = 0; i < std::size(ids); ++i) store.upsert(loaded(i));
    Document d;
    doc::SeedBacklog backlog;
    // start prepares seeding of the store's messages. A step with a spent budget still seeds its
    // at-least count, here 2, so ids 0 and 1 have a folder and id 2 does not.
    backlog.start(d, store);
    EXPECT_TRUE(backlog.step(d, store, base::TimeBudget::spent(), 2));
    EXPECT_TRUE(doc::message_folder(d, ids[1]).has_value());
    EXPECT_FALSE(doc::message_folder(d, ids[2]).has_value());
    c.meanwhile(d, store, backlog);
    // step returns true while messages are still waiting. The bound of 10 steps stops a backlog
    // that never finishes from looping forever.
    std::size_t steps = 0;
    while (backlog.step(d, store, base::TimeBudget::spent(), 2)) ASSERT_LT(++steps, 10u);
    EXPECT_FALSE(backlog.waiting());
    // In every case each message must end present and carry exactly its loaded read, starred and
    // folder values.
    for (std::size_t i = 0; i < std::size(ids); ++i) {
      const mail::MailMessage m = loaded(i);
      EXPECT_TRUE(doc::is_message_present(d, ids[i])) << ids[i];
      EXPECT_EQ(doc::message_read(d, ids[i]), m.read) << ids[i];
      EXPECT_EQ(doc::message_starred(d, ids[i]), m.starred) << ids[i];
      EXPECT_EQ(doc::message_folder(d, ids[i]), m.folder) << ids[i];
    }
    // Once done, nothing is seeded on demand any more.
    const auto heads = d.get_heads();
    backlog.seed_now(d, store, uuid(1));
    EXPECT_EQ(d.get_heads(), heads);
  }
}

// A budget whose clock moves one tick each time it is read, spent at the `asks`-th reading.
base::TimeBudget spent_after(std::int64_t asks) {
  using Clock = base::TimeBudget::Clock;
  // The counter sits behind a shared_ptr, so each copy of the budget, and of its clock, advances
  // the same count. The first reading is tick 1.
  auto ticks = std::make_shared<std::int64_t>(0);
  return base::TimeBudget([ticks] { return Clock::time_point(Clock::duration(++*ticks)); },
                          Clock::time_point(Clock::duration(asks)));
}

// Each step seeds what its budget allows and the next goes on where it stopped: after every step
// the seeded messages are exactly the first ones in the store's order, and the backlog ends.
TEST(LocalStoreBridges, ASeedBacklogStepStopsWhenItsBudgetIsSpent) {
  constexpr std::size_t kMessages = 7;
  struct Case {
    const char* name;
    std::function<base::TimeBudget()> budget;
    std::size_t at_least;
    std::size_t per_step;
  };
  // per_step is the number of messages each step is expected to seed. A spent budget seeds exactly
  // at_least. spent_after(3) with a least of 1 gives three. An unlimited budget seeds all seven in
  // one step.
  const Case cases[] = {
      {"spent from the start", [] { return base::TimeBudget::spent(); }, 1, 1},
      {"spent at once, a larger least", [] { return base::TimeBudget::spent(); }, 3, 3},
      {"spent at the third look", [] { return spent_after(3); }, 1, 3},
      {"never spent", [] { return base::TimeBudget::unlimited(); }, 1, kMessages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mail::MailStore store(mail::StoredConfig{});
    for (std::size_t i = 0; i < kMessages; ++i) {
      // The ids are random, so the checks follow store.order() and not the insertion loop.
      store.upsert(
          message_with(base::Uuid::new_v4().to_string(), i % 2 == 0, false, FolderRole::Inbox));
    }
    Document d;
    doc::SeedBacklog backlog;
    backlog.start(d, store);
    std::size_t steps = 0;
    bool waiting = true;
    while (waiting) {
      waiting = backlog.step(d, store, c.budget(), c.at_least);
      ++steps;
      // After n steps the first min(7, n * per_step) messages in store order are present. For
      // example, per_step 3 gives 3, 6 and then 7.
      const std::size_t seeded = std::min(kMessages, steps * c.per_step);
      for (std::size_t i = 0; i < kMessages; ++i) {
        EXPECT_EQ(doc::is_message_present(d, store.order()[i].to_string()), i < seeded)
            << "message " << i << " after step " << steps;
      }
      ASSERT_LE(steps, kMessages);
    }
    // Ceiling division: at 3 per step, 7 messages take (7 + 2) / 3 = 3 steps; at 1 per step they
    // take 7.
    EXPECT_EQ(steps, (kMessages + c.per_step - 1) / c.per_step);
    EXPECT_FALSE(backlog.waiting());
  }
}

TEST(LocalStoreBridges, OverlayDropsPurgedAndRestoresDocumentValues) {
  mail::MailStore store(mail::StoredConfig{});
  store.upsert(message_with(kA, false, false, FolderRole::Inbox));
  store.upsert(message_with(kB, false, false, FolderRole::Inbox));
  const auto kC = "00000000-0000-4000-8000-00000000000c";
  store.upsert(message_with(kC, false, false, FolderRole::Inbox));

  Document d;
  // Only kA and kB are seeded, so kC has no document entry at all.
  for (const auto& m : {kA, kB})
    doc::seed_message_flags(d, *store.get(base::Uuid::parse(m).value()));
  doc::set_message_read(d, kA, true);
  doc::set_message_folder(d, kA, FolderRole::Archive);
  doc::add_message_label(d, kA, "local");
  doc::mark_message_purged(d, kB);

  // The overlay drops purged kB from the store. It writes kA's read, folder and labels from the
  // document over the store's values, and the local labels replace the server label.
  doc::apply_local_flags(d, store);
  EXPECT_EQ(store.size(), 2u);
  EXPECT_FALSE(store.get(base::Uuid::parse(kB).value()));
  const auto* a = store.get(base::Uuid::parse(kA).value());
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->read);
  EXPECT_EQ(a->folder, FolderRole::Archive);
  EXPECT_EQ(a->labels, (std::vector<std::string>{"local"}));
  // kC has no document entry: untouched, labels kept.
  EXPECT_EQ(store.get(base::Uuid::parse(kC).value())->labels,
            (std::vector<std::string>{"server-label"}));

  // A second overlay with nothing new takes no revision; a server value that came back in
  // between is overwritten again.
  const auto revision = store.revision();
  doc::apply_local_flags(d, store);
  EXPECT_EQ(store.revision(), revision);
  store.set_read(base::Uuid::parse(kA).value(), false);
  doc::apply_local_flags(d, store);
  EXPECT_TRUE(store.get(base::Uuid::parse(kA).value())->read);
  // And the purged message stays dropped when the server delivers it again.
  store.upsert(message_with(kB, false, false, FolderRole::Inbox));
  doc::apply_local_flags(d, store);
  EXPECT_FALSE(store.get(base::Uuid::parse(kB).value()));
}

TEST(LocalStoreBridges, OverlayKeepsWhatTheDocumentDoesNotDecide) {
  struct Case {
    const char* name;
    std::function<void(Document&)> setup;
    bool kept;
    FolderRole folder;
    bool read;
  };
  // Each helper puts new maps at the root, so a case builds either a flags entry or a messages
  // entry, never both.
  const auto flags_entry = [](Document& d) { return put_map(d, put_map(d, ROOT, "flags"), kA); };
  const auto messages_entry = [](Document& d) {
    return put_map(d, put_map(d, ROOT, "messages"), kA);
  };
  // The store's kA starts unread in Sent. Each case gives whether kA survives, and its folder and
  // read state afterwards. Only a boolean present == false drops it, and only well-typed values
  // that name a real role change a field.
  const Case cases[] = {
      {"no entries", [](Document&) {}, true, FolderRole::Sent, false},
      {"messages entry with neither key (absent for actions, kept here)",
       [&](Document& d) { messages_entry(d); }, true, FolderRole::Sent, false},
      {"present false",
       [&](Document& d) {
         (void)d.put(messages_entry(d), std::string("present"), zelk_document::bool_scalar(false));
       },
       false, FolderRole::Sent, false},
      {"present as text decides nothing",
       [&](Document& d) {
         (void)d.put(messages_entry(d), std::string("present"), zelk_document::text_scalar("no"));
       },
       true, FolderRole::Sent, false},
      {"a folder that is no role key is ignored",
       [&](Document& d) {
         // The boolean read still applies even though the folder beside it is ignored.
         const auto e = flags_entry(d);
         (void)d.put(e, std::string("folder"), zelk_document::text_scalar("Archive"));
         (void)d.put(e, std::string("read"), zelk_document::bool_scalar(true));
       },
       true, FolderRole::Sent, true},
      {"starred is a view that holds no message",
       [&](Document& d) {
         (void)d.put(flags_entry(d), std::string("folder"), zelk_document::text_scalar("starred"));
       },
       true, FolderRole::Sent, false},
      {"values of other kinds are ignored",
       [&](Document& d) {
         const auto e = flags_entry(d);
         (void)d.put(e, std::string("folder"), zelk_document::int_scalar(4));
         (void)d.put(e, std::string("read"), zelk_document::text_scalar("true"));
       },
       true, FolderRole::Sent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mail::MailStore store(mail::StoredConfig{});
    store.upsert(message_with(kA, false, false, FolderRole::Sent));
    Document d;
    c.setup(d);
    doc::apply_local_flags(d, store);
    const auto* a = store.get(base::Uuid::parse(kA).value());
    // An ASSERT is used so that a dropped message skips the field checks instead of being
    // dereferenced as null.
    ASSERT_EQ(a != nullptr, c.kept);
    if (!a) continue;
    EXPECT_EQ(a->folder, c.folder);
    EXPECT_EQ(a->read, c.read);
  }
}

// The loaded messages in order, as a full overlay of `doc` over a fresh store holding the same
// messages leaves them.
std::vector<mail::MailMessage> fully_overlaid(const Document& d, const mail::MailStore& store) {
  // Each message is copied in order into a store that has never been overlaid, so the result shows
  // a full overlay.
  mail::MailStore fresh(mail::StoredConfig{});
  for (const base::Uuid& id : store.order()) fresh.upsert(*store.get(id));
  doc::apply_local_flags(d, fresh);
  std::vector<mail::MailMessage> out;
  for (const base::Uuid& id : fresh.order()) out.push_back(*fresh.get(id));
  return out;
}

// Copies of the store's messages in its order, compared against fully_overlaid.
std::vector<mail::MailMessage> loaded(const mail::MailStore& store) {
  std::vector<mail::MailMessage> out;
  for (const base::Uuid& id : store.order()) out.push_back(*store.get(id));
  return out;
}

TEST(LocalStoreBridges, OverlayAfterAChangeAgreesWithAFullOne) {
  // After one overlay, a change on either side; the next overlay lays over only what changed
  // and must leave what a full overlay leaves.
  constexpr std::string_view kC = "00000000-0000-4000-8000-00000000000c";
  // kD has document values from the start but is loaded only in the "a message the document knows
  // is loaded" case.
  constexpr std::string_view kD = "00000000-0000-4000-8000-00000000000d";
  const auto uuid = [](std::string_view text) { return base::Uuid::parse(text).value(); };
  struct Case {
    const char* name;
    std::function<void(Document&, mail::MailStore&)> change;
  };
  const Case cases[] = {
      {"read flag", [](Document& d, mail::MailStore&) { doc::set_message_read(d, kA, true); }},
      {"label added", [](Document& d, mail::MailStore&) { doc::add_message_label(d, kB, "x"); }},
      {"purged", [](Document& d, mail::MailStore&) { doc::mark_message_purged(d, kC); }},
      {"present set false",
       [](Document& d, mail::MailStore&) {
         (void)d.put(doc::ensure_map(d, doc::messages_map(d), kA), std::string("present"),
                     zelk_document::bool_scalar(false));
       }},
      {"flags entry replaced",
       [](Document& d, mail::MailStore&) {
         // find_map reads the existing flags map. put_map then replaces kB's entry with a new map
         // holding only folder "junk".
         const zelk_document::ObjId flags = *doc::find_map(d, ROOT, doc::kFlagsKey);
         (void)d.put(put_map(d, flags, kB), std::string("folder"),
                     zelk_document::text_scalar("junk"));
       }},
      {"whole flags map replaced",
       [](Document& d, mail::MailStore&) {
         // The whole flags map is replaced, dropping every entry; only a starred flag for kA is
         // left.
         const auto flags = put_map(d, ROOT, "flags");
         (void)d.put(put_map(d, flags, kA), std::string("starred"),
                     zelk_document::bool_scalar(true));
       }},
      {"sync merge brings server values back",
       [&](Document& d, mail::MailStore& store) {
         // Seeding fills only missing document values, so kA's earlier document values stay.
         // upsert puts the server values into the store, and the next overlay must agree with a
         // full one.
         auto m = *store.get(uuid(kA));
         m.read = true;
         m.folder = FolderRole::Sent;
         m.labels.clear();
         doc::seed_message_flags(d, m);
         store.upsert(std::move(m));
       }},
      {"a message the document knows is loaded",
       [&](Document&, mail::MailStore& store) {
         store.upsert(message_with(kD, true, true, FolderRole::Inbox));
       }},
      {"local move in the store alone",
       [&](Document&, mail::MailStore& store) { store.set_folder(uuid(kB), FolderRole::Trash); }},
      {"both sides",
       [&](Document& d, mail::MailStore& store) {
         doc::set_message_starred(d, kC, true);
         store.set_read(uuid(kA), true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mail::MailStore store(mail::StoredConfig{});
    for (const auto text : {kA, kB, kC}) {
      store.upsert(message_with(text, false, false, FolderRole::Inbox));
    }
    Document d;
    // All three are seeded, kB is moved locally, and unloaded kD gets document values. One overlay
    // then runs before the change, so the next overlay starts from a store that was already
    // overlaid.
    for (const base::Uuid& id : store.order()) doc::seed_message_flags(d, *store.get(id));
    doc::set_message_folder(d, kB, FolderRole::Archive);
    doc::set_message_read(d, kD, false);
    doc::set_message_folder(d, kD, FolderRole::Drafts);
    doc::add_message_label(d, kD, "local");
    doc::apply_local_flags(d, store);

    c.change(d, store);
    // The expected result is computed before the overlay under test, from a fresh copy of the
    // changed store.
    const auto expected = fully_overlaid(d, store);
    doc::apply_local_flags(d, store);
    EXPECT_EQ(loaded(store), expected);
  }
}

TEST(LocalStoreBridges, OverlayOfFewEntriesOverManyMessagesLaysOverEachAsAlone) {
  // A store far larger than the document: each message must end as an overlay over it alone
  // leaves it, whichever walk the overlay takes.
  const auto text = [](int n) {
    // The last 12 hex digits are n in lowercase. For example, 10 gives ...00000000000a, the same
    // text as kA.
    char out[40];
    std::snprintf(out, sizeof out, "00000000-0000-4000-8000-%012x", static_cast<unsigned>(n));
    return std::string(out);
  };
  Document d;
  doc::set_message_read(d, text(1), true);
  doc::set_message_folder(d, text(2), FolderRole::Archive);
  doc::add_message_label(d, text(2), "local");
  // text(3) is purged and text(4) has present false. These are the only loaded messages the
  // overlay may drop.
  doc::mark_message_present(d, text(3));
  doc::mark_message_purged(d, text(3));
  (void)d.put(doc::ensure_map(d, doc::messages_map(d), text(4)), std::string("present"),
              zelk_document::bool_scalar(false));
  doc::set_message_starred(d, text(5), true);
  doc::set_message_starred(d, text(6), true);
  // Keys in another form, or naming no message, change nothing.
  doc::set_message_read(d, "00000000-0000-4000-8000-00000000000A", true);
  doc::set_message_read(d, "not an id", true);
  doc::set_message_read(d, text(99), true);
  doc::mark_message_purged(d, text(98));

  // Forty messages are loaded, and text(6) is already starred on the server. text(98) and text(99)
  // are never loaded.
  constexpr int kLoaded = 40;
  mail::MailStore store(mail::StoredConfig{});
  for (int n = 0; n < kLoaded; ++n) {
    store.upsert(message_with(text(n), false, n == 6, FolderRole::Inbox));
  }
  // The copy keeps the pre-overlay messages, so each can be overlaid alone in its own store to
  // give the expected value.
  const mail::MailStore before = store;
  doc::apply_local_flags(d, store);

  std::size_t dropped = 0;
  for (const base::Uuid& id : before.order()) {
    mail::MailStore alone(mail::StoredConfig{});
    alone.upsert(*before.get(id));
    doc::apply_local_flags(d, alone);
    const mail::MailMessage* expected = alone.get(id);
    const mail::MailMessage* got = store.get(id);
    ASSERT_EQ(got != nullptr, expected != nullptr) << id.to_string();
    if (!got) {
      ++dropped;
      continue;
    }
    EXPECT_EQ(*got, *expected) << id.to_string();
  }
  // Exactly the two messages from text(3) and text(4) are gone.
  EXPECT_EQ(dropped, 2u);
  EXPECT_TRUE(store.get(base::Uuid::parse(text(1)).value())->read);
  // text(10) is kA in lowercase. The read flag written under the uppercase spelling must not reach
  // it.
  EXPECT_FALSE(store.get(base::Uuid::parse(text(10)).value())->read);
  // The order of what is left is the order it was loaded in.
  std::vector<base::Uuid> kept = before.order();
  std::erase_if(kept, [&](const base::Uuid& id) { return store.get(id) == nullptr; });
  EXPECT_EQ(store.order(), kept);
}

TEST(LocalStoreBridges, OverlayOfAnotherDocumentOrAStoreCopyLaysOverEverything) {
  const auto a = base::Uuid::parse(kA).value();
  mail::MailStore store(mail::StoredConfig{});
  store.upsert(message_with(kA, false, false, FolderRole::Inbox));
  Document first;
  doc::set_message_read(first, kA, true);
  doc::apply_local_flags(first, store);
  ASSERT_TRUE(store.get(a)->read);

  // Another document (a new account's, a scene's) says something else about the same message.
  Document second;
  doc::set_message_folder(second, kA, FolderRole::Junk);
  doc::set_message_read(second, kA, false);
  // The store was already overlaid from another document. The new document's values must still be
  // applied in full.
  doc::apply_local_flags(second, store);
  EXPECT_EQ(store.get(a)->folder, FolderRole::Junk);
  EXPECT_FALSE(store.get(a)->read);

  // A copy of the document with equal content but a change of its own.
  Document copy = second;
  doc::set_message_starred(copy, kA, true);
  doc::apply_local_flags(copy, store);
  EXPECT_TRUE(store.get(a)->starred);

  // A copy of the store that went its own way is laid over as it is now.
  mail::MailStore diverged = store;
  diverged.set_folder(a, FolderRole::Inbox);
  // The diverged copy had its folder set back to Inbox on its own. Overlaying the document must
  // still set Junk there.
  doc::apply_local_flags(copy, diverged);
  EXPECT_EQ(diverged.get(a)->folder, FolderRole::Junk);
}

TEST(LocalStoreText, TextThatIsNotUtf8ReadsAsAbsent) {
  const std::string bad = "x\xff";
  Document d;
  // Non-UTF-8 bytes in an id or in a name drop the folder from the listing. Only "c" remains.
  const auto folders = put_map(d, ROOT, "folders");
  (void)d.put(folders, bad, zelk_document::text_scalar("Bad id"));
  (void)d.put(folders, std::string("b"), zelk_document::text_scalar(bad));
  (void)d.put(folders, std::string("c"), zelk_document::text_scalar("Fine"));
  EXPECT_EQ(doc::list_folders(d),
            (std::vector<std::pair<std::string, std::string>>{{"c", "Fine"}}));

  // message_labels gives kA's labels list in a fresh document, and the inserts below land in it.
  const auto labels = doc::message_labels(d, kA);
  (void)d.insert(labels, 0, zelk_document::text_scalar(bad));
  (void)d.insert(labels, 1, zelk_document::text_scalar("ok"));
  EXPECT_EQ(doc::read_text_list(d, labels), (std::vector<std::string>{"ok"}));

  // The overlay compares what it would read, so the skipped text causes no change per frame.
  mail::MailStore store(mail::StoredConfig{});
  store.upsert(message_with(kA, false, false, FolderRole::Inbox));
  doc::apply_local_flags(d, store);
  EXPECT_EQ(store.get(base::Uuid::parse(kA).value())->labels, (std::vector<std::string>{"ok"}));
  const auto revision = store.revision();
  doc::apply_local_flags(d, store);
  EXPECT_EQ(store.revision(), revision);

  (void)d.put(put_map(d, ROOT, "draft"), std::string("subject"), zelk_document::text_scalar(bad));
  // A non-UTF-8 subject loads as the empty string.
  EXPECT_EQ(doc::load_draft(d).subject, "");
}

TEST(LocalStoreDeathTest, ObjectCreationUnderAMissingParentIsABrokenInvariant) {
  Document d;
  // This id names no object in the empty document, so creating a child under it cannot succeed.
  const zelk_document::ObjId missing{999, "nobody"};
  // ensure_map and ensure_list both abort with these messages when put_object fails under a
  // missing parent.
  EXPECT_DEATH(doc::ensure_map(d, missing, "k"), "put_object map never fails");
  EXPECT_DEATH(doc::ensure_list(d, missing, "k"), "put_object list never fails");
}

}  // namespace
