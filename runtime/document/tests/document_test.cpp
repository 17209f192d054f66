#include "document/document.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/codec.hpp"

namespace {

using zelk_document::Document;
using zelk_document::ObjectRef;
using zelk_document::ObjType;
using zelk_document::Prop;
using zelk_document::ROOT;
using zelk_document::Scalar;
using zelk_document::Value;

Scalar scalar_at(const Document& doc, const zelk_document::ObjId& obj, const Prop& prop) {
  auto got = doc.get(obj, prop);
  EXPECT_TRUE(got && *got) << "nothing at the prop";
  return std::get<Scalar>(**got);
}

TEST(Document, RewritingAnEqualScalarLeavesTheHeadsAlone) {
  struct Case {
    const char* name;
    Scalar value;
  };
  const Case cases[] = {
      {"text", zelk_document::text_scalar("hello")},
      {"bool", zelk_document::bool_scalar(true)},
      {"integer", zelk_document::int_scalar(-7)},
      {"float", zelk_document::float_scalar(2.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    ASSERT_TRUE(doc.put(ROOT, std::string("k"), c.value));
    const auto first = doc.get_heads();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(doc.put(ROOT, std::string("k"), c.value));
    EXPECT_EQ(doc.pending_ops(), 0u);
    EXPECT_EQ(doc.get_heads(), first);
  }
}

// What the user sees as no change (a flag set and set back before the commit) records nothing
// and uses up no op ids; anything that leaves a difference, or makes an object, is a change.
TEST(Document, ATransactionThatEndsAsItBeganRecordsNothing) {
  using zelk_document::bool_scalar;
  using zelk_document::text_scalar;
  struct Case {
    const char* name;
    std::function<void(Document&, const zelk_document::ObjId&)> writes;
    bool changes;
  };
  const Case cases[] = {
      {"flag set and set back",
       [](Document& d, const zelk_document::ObjId& m) {
         EXPECT_TRUE(d.put(m, std::string("read"), bool_scalar(true)));
         EXPECT_TRUE(d.put(m, std::string("read"), bool_scalar(false)));
       },
       false},
      {"key added and removed",
       [](Document& d, const zelk_document::ObjId& m) {
         EXPECT_TRUE(d.put(m, std::string("new"), text_scalar("x")));
         EXPECT_TRUE(d.remove(m, std::string("new")));
       },
       false},
      {"key removed and put back",
       [](Document& d, const zelk_document::ObjId& m) {
         EXPECT_TRUE(d.remove(m, std::string("read")));
         EXPECT_TRUE(d.put(m, std::string("read"), bool_scalar(false)));
       },
       false},
      {"flag set",
       [](Document& d, const zelk_document::ObjId& m) {
         EXPECT_TRUE(d.put(m, std::string("read"), bool_scalar(true)));
       },
       true},
      {"flag set back to a different kind",
       [](Document& d, const zelk_document::ObjId& m) {
         EXPECT_TRUE(d.put(m, std::string("read"), bool_scalar(true)));
         EXPECT_TRUE(d.put(m, std::string("read"), zelk_document::int_scalar(0)));
       },
       true},
      {"an object made and removed",
       [](Document& d, const zelk_document::ObjId& m) {
         EXPECT_TRUE(d.put_object(m, std::string("o"), ObjType::Map));
         EXPECT_TRUE(d.remove(m, std::string("o")));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = Document::with_actor("a");
    const auto map = doc.put_object(ROOT, std::string("m"), ObjType::Map).value();
    ASSERT_TRUE(doc.put(map, std::string("read"), bool_scalar(false)));
    const auto before = doc.get_heads();
    const auto saved = doc.save();
    c.writes(doc, map);
    EXPECT_EQ(doc.get_heads() != before, c.changes);
    EXPECT_EQ(doc.history().size(), c.changes ? 2u : 1u);
    if (!c.changes) {
      EXPECT_EQ(doc.save(), saved);
    }
    // The next change takes the next op id after the last one recorded.
    ASSERT_TRUE(doc.put(map, std::string("after"), bool_scalar(true)));
    doc.commit();
    const auto& last = doc.history()[doc.history().size() - 2];
    EXPECT_EQ(doc.history().back().start_op, last.start_op + last.ops.size());
  }
}

TEST(Document, HeadsMoveExactlyWhenSomethingWasWritten) {
  Document doc;
  EXPECT_TRUE(doc.get_heads().empty());
  EXPECT_FALSE(doc.commit());

  ASSERT_TRUE(doc.put(ROOT, std::string("a"), zelk_document::bool_scalar(true)));
  const auto h1 = doc.get_heads();
  // A text scalar "1" is not the integer 1 nor true: each kind change is a write.
  ASSERT_TRUE(doc.put(ROOT, std::string("a"), zelk_document::int_scalar(1)));
  const auto h2 = doc.get_heads();
  EXPECT_NE(h1, h2);
  // Deleting a missing key changes nothing; deleting a present one does.
  ASSERT_TRUE(doc.remove(ROOT, std::string("missing")));
  EXPECT_EQ(doc.get_heads(), h2);
  ASSERT_TRUE(doc.remove(ROOT, std::string("a")));
  EXPECT_NE(doc.get_heads(), h2);
  // Replacing a map by a new empty map is a write even though both are empty.
  const auto h3 = doc.get_heads();
  ASSERT_TRUE(doc.put_object(ROOT, std::string("m"), ObjType::Map));
  const auto h4 = doc.get_heads();
  ASSERT_TRUE(doc.put_object(ROOT, std::string("m"), ObjType::Map));
  EXPECT_NE(doc.get_heads(), h4);
  EXPECT_NE(h3, h4);
  EXPECT_EQ(doc.history().size(), 5u);
}

TEST(Document, EqualHistoriesGiveEqualHeads) {
  const auto build = [] {
    Document doc = Document::with_actor("actor-1");
    auto map = doc.put_object(ROOT, std::string("flags"), ObjType::Map).value();
    EXPECT_TRUE(doc.put(map, std::string("read"), zelk_document::bool_scalar(true)));
    doc.commit();
    auto list = doc.put_object(map, std::string("labels"), ObjType::List).value();
    EXPECT_TRUE(doc.insert(list, 0, zelk_document::text_scalar("x")));
    return doc.get_heads();
  };
  EXPECT_EQ(build(), build());
}

TEST(Document, ReadsOfMissingOrMistypedPathsAreAbsentOrErrors) {
  Document doc;
  auto map = doc.put_object(ROOT, std::string("map"), ObjType::Map).value();
  auto list = doc.put_object(ROOT, std::string("list"), ObjType::List).value();
  auto text = doc.put_object(ROOT, std::string("text"), ObjType::Text).value();
  ASSERT_TRUE(doc.insert(list, 0, zelk_document::text_scalar("first")));
  ASSERT_TRUE(doc.splice_text(text, 0, 0, "héllo"));
  const zelk_document::ObjId unknown{999, "nobody"};

  enum class Outcome { Absent, Present, Error };
  struct Case {
    const char* name;
    zelk_document::ObjId obj;
    Prop prop;
    Outcome expected;
  };
  const Case cases[] = {
      {"missing key", ROOT, std::string("nothing"), Outcome::Absent},
      {"present key", ROOT, std::string("map"), Outcome::Present},
      {"index past the end", list, std::size_t{1}, Outcome::Absent},
      {"index in range", list, std::size_t{0}, Outcome::Present},
      {"index into a map", map, std::size_t{0}, Outcome::Error},
      {"key into a list", list, std::string("0"), Outcome::Error},
      {"key into a text", text, std::string("x"), Outcome::Error},
      {"unknown object", unknown, std::string("x"), Outcome::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = doc.get(c.obj, c.prop);
    const Outcome outcome = !got ? Outcome::Error : (*got ? Outcome::Present : Outcome::Absent);
    EXPECT_EQ(outcome, c.expected);
  }
  EXPECT_EQ(doc.text(text).value(), "héllo");
  EXPECT_EQ(doc.length(text).value(), 5u);
  EXPECT_EQ(doc.length(list).value(), 1u);
}

TEST(Document, PutObjectReplacesWhatWasUnderTheKey) {
  Document doc;
  auto old_map = doc.put_object(ROOT, std::string("k"), ObjType::Map).value();
  ASSERT_TRUE(doc.put(old_map, std::string("inner"), zelk_document::bool_scalar(true)));
  auto new_list = doc.put_object(ROOT, std::string("k"), ObjType::List).value();
  auto got = doc.get(ROOT, std::string("k")).value();
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<ObjectRef>(*got), (ObjectRef{ObjType::List, new_list}));
  EXPECT_NE(old_map, new_list);
  // And a scalar replaces an object too.
  ASSERT_TRUE(doc.put(ROOT, std::string("k"), zelk_document::text_scalar("s")));
  EXPECT_EQ(scalar_at(doc, ROOT, std::string("k")), zelk_document::text_scalar("s"));
}

TEST(Document, ListAndTextEditsAndTheirBounds) {
  Document doc;
  auto list = doc.put_object(ROOT, std::string("l"), ObjType::List).value();
  ASSERT_TRUE(doc.insert(list, 0, zelk_document::text_scalar("b")));
  ASSERT_TRUE(doc.insert(list, 0, zelk_document::text_scalar("a")));
  ASSERT_TRUE(doc.insert(list, 2, zelk_document::text_scalar("c")));
  EXPECT_FALSE(doc.insert(list, 4, zelk_document::text_scalar("x")));
  ASSERT_TRUE(doc.remove(list, std::size_t{1}));
  EXPECT_FALSE(doc.remove(list, std::size_t{2}));
  EXPECT_EQ(scalar_at(doc, list, std::size_t{0}), zelk_document::text_scalar("a"));
  EXPECT_EQ(scalar_at(doc, list, std::size_t{1}), zelk_document::text_scalar("c"));
  EXPECT_FALSE(doc.insert(ROOT, 0, zelk_document::text_scalar("x")));

  auto text = doc.put_object(ROOT, std::string("t"), ObjType::Text).value();
  ASSERT_TRUE(doc.splice_text(text, 0, 0, "abcdef"));
  ASSERT_TRUE(doc.splice_text(text, 1, 2, "Ü"));
  EXPECT_EQ(doc.text(text).value(), "aÜdef");
  EXPECT_FALSE(doc.splice_text(text, 4, 5, ""));
  EXPECT_FALSE(doc.splice_text(text, 0, 0, "\xff"));
  EXPECT_EQ(doc.keys(ROOT).value(), (std::vector<std::string>{"l", "t"}));
}

// Maps move from a vector to a tree past a few dozen entries; lists and texts keep their
// elements apart. A copy owns all of it: writes to it never show in the original.
TEST(Document, ACopyOwnsItsMapsListsAndTexts) {
  Document doc;
  auto map = doc.put_object(ROOT, std::string("m"), ObjType::Map).value();
  std::vector<std::string> keys;
  for (int i = 39; i >= 0; --i) {
    keys.push_back("k" + std::to_string(100 + i));
    ASSERT_TRUE(doc.put(map, keys.back(), zelk_document::int_scalar(i)));
  }
  std::ranges::sort(keys);
  auto list = doc.put_object(ROOT, std::string("l"), ObjType::List).value();
  ASSERT_TRUE(doc.insert(list, 0, zelk_document::text_scalar("a")));
  auto text = doc.put_object(ROOT, std::string("t"), ObjType::Text).value();
  ASSERT_TRUE(doc.splice_text(text, 0, 0, "abc"));

  Document copy = doc;
  ASSERT_TRUE(copy.remove(map, std::string("k120")));
  ASSERT_TRUE(copy.put(map, std::string("k139"), zelk_document::int_scalar(-1)));
  ASSERT_TRUE(copy.insert(list, 1, zelk_document::text_scalar("b")));
  ASSERT_TRUE(copy.splice_text(text, 1, 1, "X"));

  EXPECT_EQ(doc.keys(map).value(), keys);
  EXPECT_EQ(scalar_at(doc, map, std::string("k139")), zelk_document::int_scalar(39));
  EXPECT_EQ(doc.length(list).value(), 1u);
  EXPECT_EQ(doc.text(text).value(), "abc");
  EXPECT_EQ(copy.length(map).value(), 39u);
  EXPECT_EQ(scalar_at(copy, map, std::string("k139")), zelk_document::int_scalar(-1));
  EXPECT_EQ(scalar_at(copy, list, std::size_t{1}), zelk_document::text_scalar("b"));
  EXPECT_EQ(copy.text(text).value(), "aXc");
  // Saved and loaded, the large map keeps its order and content.
  auto loaded = Document::load(copy.save());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->keys(map).value(), copy.keys(map).value());
  EXPECT_EQ(loaded->text(text).value(), "aXc");
}

// Room asked for above, at or below what the document holds: every object stays reachable and
// the document saves as it did, and objects added afterwards are found.
TEST(Document, ReservingRoomForObjectsKeepsWhatItHolds) {
  for (const std::size_t room : {std::size_t{0}, std::size_t{3}, std::size_t{5'000}}) {
    SCOPED_TRACE(room);
    Document doc = Document::with_actor("reserve");
    std::vector<zelk_document::ObjId> maps;
    for (int i = 0; i < 100; ++i) {
      maps.push_back(doc.put_object(ROOT, "m" + std::to_string(i), ObjType::Map).value());
      ASSERT_TRUE(doc.put(maps.back(), std::string("v"), zelk_document::int_scalar(i)));
    }
    const std::string saved = doc.save();
    doc.reserve_objects(room);
    EXPECT_EQ(doc.save(), saved);
    for (int i = 100; i < 300; ++i) {
      maps.push_back(doc.put_object(ROOT, "m" + std::to_string(i), ObjType::Map).value());
      ASSERT_TRUE(doc.put(maps.back(), std::string("v"), zelk_document::int_scalar(i)));
    }
    for (int i = 0; i < 300; ++i) {
      EXPECT_EQ(scalar_at(doc, maps[static_cast<std::size_t>(i)], std::string("v")),
                zelk_document::int_scalar(i));
    }
  }
}

TEST(Document, SequenceOpsNameElementsNotPositions) {
  Document doc = Document::with_actor("a");
  auto list = doc.put_object(ROOT, std::string("l"), ObjType::List).value();
  ASSERT_TRUE(doc.insert(list, 0, zelk_document::text_scalar("x")));  // op 2
  ASSERT_TRUE(doc.insert(list, 1, zelk_document::text_scalar("y")));  // op 3, after op 2
  ASSERT_TRUE(doc.insert(list, 0, zelk_document::text_scalar("w")));  // op 4, at the front
  ASSERT_TRUE(doc.remove(list, std::size_t{1}));                      // op 5 deletes op 2
  doc.commit();
  const auto& ops = doc.history().back().ops;
  ASSERT_EQ(ops.size(), 5u);
  using zelk_document::ObjId;
  using zelk_document::OpKey;
  EXPECT_EQ(ops[1].key, OpKey(ROOT));
  EXPECT_EQ(ops[2].key, OpKey(ObjId{2, "a"}));
  EXPECT_EQ(ops[3].key, OpKey(ROOT));
  EXPECT_EQ(ops[4].key, OpKey(ObjId{2, "a"}));
  EXPECT_EQ(scalar_at(doc, list, std::size_t{0}), zelk_document::text_scalar("w"));
  EXPECT_EQ(scalar_at(doc, list, std::size_t{1}), zelk_document::text_scalar("y"));

  // Replaying the ops rebuilds the same list; an op naming an element nobody inserted fails.
  auto replay = Document::load(doc.save());
  ASSERT_TRUE(replay);
  EXPECT_EQ(scalar_at(*replay, list, std::size_t{1}), zelk_document::text_scalar("y"));
}

TEST(Document, FailedWritesRecordNothing) {
  Document doc;
  const auto before = doc.get_heads();
  EXPECT_FALSE(
      doc.put(zelk_document::ObjId{5, "x"}, std::string("k"), zelk_document::bool_scalar(true)));
  EXPECT_FALSE(doc.put_object(ROOT, std::size_t{0}, ObjType::Map));
  EXPECT_EQ(doc.pending_ops(), 0u);
  EXPECT_EQ(doc.get_heads(), before);
}

// The touches after a stamp as (root key, entry key or "-") pairs.
std::vector<std::pair<std::string, std::string>> touches_since(const Document& doc,
                                                               const Document::Stamp& since) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto touches = doc.touched_since(since);
  EXPECT_TRUE(touches.has_value());
  if (!touches) return out;
  for (const Document::Touch& t : *touches) out.emplace_back(t.root_key, t.entry_key.value_or("-"));
  return out;
}

TEST(DocumentStamp, WritesAreJournalledByRootEntryAndTheEntryBelowIt) {
  Document doc;
  const auto flags = doc.put_object(ROOT, std::string("flags"), ObjType::Map).value();
  const auto entry = doc.put_object(flags, std::string("m1"), ObjType::Map).value();
  const auto labels = doc.put_object(entry, std::string("labels"), ObjType::List).value();
  const auto list = doc.put_object(ROOT, std::string("list"), ObjType::List).value();
  const auto start = doc.stamp();

  ASSERT_TRUE(doc.put(entry, std::string("read"), zelk_document::bool_scalar(true)));
  ASSERT_TRUE(doc.insert(labels, 0, zelk_document::text_scalar("work")));
  ASSERT_TRUE(doc.put(flags, std::string("m2"), zelk_document::bool_scalar(false)));
  ASSERT_TRUE(doc.insert(list, 0, zelk_document::int_scalar(1)));
  ASSERT_TRUE(doc.remove(ROOT, std::string("flags")));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"flags", "m1"}, {"flags", "m1"}, {"flags", "m2"}, {"list", "-"}, {"flags", "-"}};
  EXPECT_EQ(touches_since(doc, start), expected);
  EXPECT_TRUE(touches_since(doc, doc.stamp()).empty());
}

TEST(DocumentStamp, ChangesExactlyWithContent) {
  Document doc;
  const auto empty = doc.stamp();
  ASSERT_TRUE(doc.put(ROOT, std::string("k"), zelk_document::bool_scalar(true)));
  const auto written = doc.stamp();
  EXPECT_NE(written, empty);
  // An equal value, a missing key deleted, a commit and a failed write change nothing.
  ASSERT_TRUE(doc.put(ROOT, std::string("k"), zelk_document::bool_scalar(true)));
  ASSERT_TRUE(doc.remove(ROOT, std::string("missing")));
  doc.commit();
  EXPECT_FALSE(doc.put_object(ROOT, std::size_t{0}, ObjType::Map));
  EXPECT_EQ(doc.stamp(), written);
}

TEST(DocumentStamp, ForeignOrForgottenStampsAreNotAnswered) {
  Document doc;
  ASSERT_TRUE(doc.put(ROOT, std::string("k"), zelk_document::int_scalar(0)));
  const auto stamp = doc.stamp();

  // A copy has equal content but its own instance: its writes never pass for the original's.
  Document copy = doc;
  EXPECT_NE(copy.stamp(), stamp);
  EXPECT_FALSE(copy.touched_since(stamp).has_value());
  EXPECT_FALSE(Document().touched_since(stamp).has_value());
  const auto loaded = Document::load(doc.save());
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->touched_since(stamp).has_value());
  // A stamp from the future of this instance is not one it had.
  EXPECT_FALSE(doc.touched_since({stamp.instance, stamp.version + 1}).has_value());

  // A reader far enough behind has to read everything again.
  for (std::int64_t i = 1; i <= 20'000; ++i) {
    ASSERT_TRUE(doc.put(ROOT, std::string("k"), zelk_document::int_scalar(i)));
  }
  EXPECT_FALSE(doc.touched_since(stamp).has_value());
  const auto recent = doc.stamp();
  ASSERT_TRUE(doc.put(ROOT, std::string("k"), zelk_document::int_scalar(-1)));
  EXPECT_EQ(touches_since(doc, recent).size(), 1u);
}

TEST(DocumentStamp, ReadersWithinReachGetEveryWriteSinceInOrderWhileTheJournalWraps) {
  // Each write goes to a root entry and an entry key naming its number, so the touches show
  // exactly which writes they are; the list's writes have no entry key.
  Document doc;
  const auto map = doc.put_object(ROOT, std::string("m"), ObjType::Map).value();
  const auto list = doc.put_object(ROOT, std::string("l"), ObjType::List).value();
  std::vector<Document::Stamp> stamps{doc.stamp()};
  std::int64_t written = 0;
  const auto write = [&] {
    ++written;
    if (written % 3 == 0) {
      ASSERT_TRUE(doc.insert(list, doc.length(list).value(), zelk_document::int_scalar(written)));
    } else {
      ASSERT_TRUE(doc.put(map, std::to_string(written), zelk_document::int_scalar(written)));
    }
    stamps.push_back(doc.stamp());
  };
  const auto expected_after = [](std::int64_t from, std::int64_t to) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::int64_t w = from + 1; w <= to; ++w) {
      out.emplace_back(w % 3 == 0 ? "l" : "m", w % 3 == 0 ? "-" : std::to_string(w));
    }
    return out;
  };
  // Read back at checkpoints before, at and well past the journal's first wrap.
  for (const std::int64_t until : {100, 8'191, 8'192, 16'383, 16'384, 16'385, 25'000, 41'000}) {
    SCOPED_TRACE(until);
    while (written < until) write();
    // Readers that one frame of actions could leave behind are always answered; older ones
    // either get exactly what they missed or are told to read everything again.
    for (const std::int64_t behind : {0, 1, 2, 5'000, 8'192, 16'383, 16'384, 16'385, 30'000}) {
      if (behind > written) continue;
      SCOPED_TRACE(behind);
      const auto reader = static_cast<std::size_t>(written - behind);
      const auto touches = doc.touched_since(stamps[reader]);
      if (!touches) {
        EXPECT_GT(behind, 8'192);
        continue;
      }
      EXPECT_EQ(touches->size(), static_cast<std::size_t>(behind));
      EXPECT_EQ(touches_since(doc, stamps[reader]),
                expected_after(static_cast<std::int64_t>(reader), written));
    }
  }
  // The reader from the start is far out of reach by now.
  EXPECT_FALSE(doc.touched_since(stamps.front()).has_value());
}

}  // namespace
