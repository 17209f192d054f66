/*
 * Checks how a document is stored as bytes and on disk. Helper builders make documents with every
 * kind of value, overwritten and deleted content, purged entries and a large map. `dump` renders
 * what is reachable from the root so that two documents can be compared by content. `reseal` and
 * `history_file` build raw files in the first (history) format, with a SHA-256 trailer over
 * everything before it; damaged files are made by altering bytes and resealing, so the loader's
 * structure checks are reached rather than only the checksum. The `Persist` tests then cover
 * `zelk_ui::persist::open`, `save_if_changed` and `flush`: file placement, permissions, leftover
 * temporaries, links, failed writes, and the background writer staying in step with the document.
 */
#include "document/persist.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>
#include <functional>

#include "base/atomic_file.hpp"
#include "base/codec.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"

namespace {

using zelk_document::Document;
using zelk_document::ObjType;
using zelk_document::ROOT;

// Holds text, bool, integer and float scalars, nested maps, a list and a text. Only the first part
// is committed; the rest stays pending, so savers and loaders also see uncommitted ops.
Document sample_document() {
  Document doc;
  auto flags = doc.put_object(ROOT, std::string("flags"), ObjType::Map).value();
  auto entry = doc.put_object(flags, std::string("id-1"), ObjType::Map).value();
  EXPECT_TRUE(doc.put(entry, std::string("read"), zelk_document::bool_scalar(true)));
  EXPECT_TRUE(doc.put(entry, std::string("folder"), zelk_document::text_scalar("archive")));
  doc.commit();
  auto labels = doc.put_object(entry, std::string("labels"), ObjType::List).value();
  EXPECT_TRUE(doc.insert(labels, 0, zelk_document::text_scalar("work")));
  EXPECT_TRUE(doc.put(ROOT, std::string("n"), zelk_document::int_scalar(42)));
  EXPECT_TRUE(doc.put(ROOT, std::string("f"), zelk_document::float_scalar(0.5)));
  auto text = doc.put_object(ROOT, std::string("t"), ObjType::Text).value();
  EXPECT_TRUE(doc.splice_text(text, 0, 0, "note"));
  return doc;
}

// Everything reachable from the root, written out for comparison.
std::string dump(const Document& doc, const zelk_document::ObjId& obj = ROOT) {
  std::string out;
  // `value()` is taken unchecked, so `obj` must name an object the document knows.
  const auto type = doc.object_type(obj).value();
  if (type == ObjType::Text) return "\"" + doc.text(obj).value() + "\"";
  const auto show = [&](const zelk_document::Value& v) {
    if (const auto* ref = std::get_if<zelk_document::ObjectRef>(&v)) return dump(doc, ref->id);
    const auto& s = std::get<zelk_document::Scalar>(v);
    // The prefix is the scalar's variant index, so a text "1" and a bool true render differently.
    // As `AStoredSnapshotFileLoads` shows, text renders as "0:x" and true as "1:1".
    return std::to_string(s.index()) + ":" +
           std::visit(
               [](const auto& x) {
                 // Strings are copied as they are; every other alternative goes through
                 // `std::to_string`, which prints a bool as 1 or 0.
                 if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>)
                   return x;
                 else
                   return std::to_string(x);
               },
               s);
  };
  if (type == ObjType::Map) {
    out += "{";
    // Keys come in the order `keys()` gives them, so two dumps match only if both documents order
    // their keys the same way.
    const std::vector<std::string> keys = doc.keys(obj).value();
    for (const auto& key : keys) {
      // Each entry is followed by a comma, including the last one, so an empty map renders as
      // "{}".
      out += key + "=" + show(*doc.get(obj, key).value()) + ",";
    }
    return out + "}";
  }
  out += "[";
  // Lists are walked by index up to `length()`; text was already handled above, so anything
  // reaching here is treated as a list.
  for (std::size_t i = 0; i < doc.length(obj).value(); ++i) {
    out += show(*doc.get(obj, i).value()) + ",";
  }
  return out + "]";
}

TEST(DocumentFile, RoundTripKeepsContentAndHeads) {
  test_support::TempDir dir;
  Document doc = sample_document();
  const auto path = dir / "doc.zdoc";
  ASSERT_TRUE(doc.save_to_file(path));
  auto loaded = Document::load_from_file(path);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(dump(*loaded), dump(doc));
  EXPECT_EQ(loaded->get_heads(), doc.get_heads());
  // A loaded document does not take the saved actor id, so its new ops carry a different actor
  // from the ones in the file.
  EXPECT_NE(loaded->actor_id(), doc.actor_id());

  // Writing on after a load builds on the loaded heads, and saves again.
  const auto before = loaded->get_heads();
  ASSERT_TRUE(loaded->put(ROOT, std::string("n"), zelk_document::int_scalar(43)));
  const auto after = loaded->get_heads();
  EXPECT_NE(after, before);
  // The first change written after a load depends on exactly the loaded heads.
  EXPECT_EQ(loaded->history().back().deps, before);
  auto again = Document::load(loaded->save());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->get_heads(), after);
  EXPECT_EQ(dump(*again), dump(*loaded));
}

// Recomputes the trailing checksum so that damage inside is caught by the structure checks.
std::string reseal(std::string bytes) {
  // Drops the 32-byte trailer and appends the SHA-256 of what remains. The input must already end
  // in 32 bytes that can be discarded.
  bytes.resize(bytes.size() - 32);
  const auto d = base::sha256(bytes);
  bytes.append(reinterpret_cast<const char*>(d.data()), d.size());
  return bytes;
}

// A file of the first format: every change, in order.
std::string history_file(const std::vector<std::string>& bodies) {
  std::string out = "ZDOC";
  // Format byte 1 marks the history form; `save()` writes 2, the snapshot form.
  out.push_back(1);
  const auto u64 = [&](std::uint64_t v) {
    // Little-endian, eight bytes. For example, a count of 2 is written as 02 followed by seven
    // zero bytes.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  u64(bodies.size());
  for (const auto& b : bodies) {
    u64(b.size());
    out += b;
  }
  // The 32 placeholder bytes only reserve room for the trailer; `reseal` replaces them with the
  // real checksum.
  return reseal(out + std::string(32, '\0'));
}

std::string history_file(const Document& doc) {
  std::vector<std::string> bodies;
  // Includes every committed change in history order; pending ops are not part of `history()`, so
  // callers commit first.
  for (const auto& change : doc.history()) bodies.push_back(zelk_document::encode_change(change));
  return history_file(bodies);
}

TEST(DocumentFile, AFileOfTheHistoryFormatLoadsAndSavesAsASnapshot) {
  Document doc = sample_document();
  doc.commit();
  const std::string old = history_file(doc);
  auto loaded = Document::load(old);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(dump(*loaded), dump(doc));
  EXPECT_EQ(loaded->get_heads(), doc.get_heads());

  const std::string snapshot = loaded->save();
  // Offset 4 is the format byte, right after the four magic bytes.
  EXPECT_EQ(snapshot[4], 2);
  // The snapshot stores current content rather than every change, so it comes out smaller here.
  EXPECT_LT(snapshot.size(), old.size());
  auto again = Document::load(snapshot);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(dump(*again), dump(doc));
  EXPECT_EQ(again->get_heads(), doc.get_heads());
  // Elements keep their ids: a change made on the snapshot applies to the original too.
  const auto object_at = [&](const zelk_document::ObjId& obj, const std::string& key) {
    return std::get<zelk_document::ObjectRef>(*again->get(obj, key).value()).id;
  };
  ASSERT_TRUE(again->splice_text(object_at(ROOT, "t"), 2, 1, "x"));
  const auto labels = object_at(object_at(object_at(ROOT, "flags"), "id-1"), "labels");
  ASSERT_TRUE(again->insert(labels, 1, zelk_document::text_scalar("home")));
  // These changes apply to `doc` only if the snapshot kept each element's original id; otherwise
  // the list insert would name an unknown element.
  for (const auto& change : again->take_changes()) ASSERT_TRUE(doc.apply_change(change));
  EXPECT_EQ(dump(doc), dump(*again));
  EXPECT_EQ(doc.get_heads(), again->get_heads());
}

// Content that has been through what a mailbox's document goes through: values written over,
// objects replaced under their key (the old one stays behind, unreachable), keys and list items
// deleted, permanent-deletion marks, and maps both small and large.
Document written_over() {
  Document doc = sample_document();
  auto flags = std::get<zelk_document::ObjectRef>(*doc.get(ROOT, std::string("flags")).value()).id;
  // Replaces the whole id-1 map. The old map, with its read, folder and labels, stays in the
  // document but is no longer reachable.
  auto entry = doc.put_object(flags, std::string("id-1"), ObjType::Map).value();
  EXPECT_TRUE(doc.put(entry, std::string("read"), zelk_document::bool_scalar(false)));
  EXPECT_TRUE(doc.put(ROOT, std::string("n"), zelk_document::int_scalar(-7)));
  EXPECT_TRUE(doc.remove(ROOT, std::string("f")));
  auto list = doc.put_object(ROOT, std::string("l"), ObjType::List).value();
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_TRUE(doc.insert(list, i, zelk_document::int_scalar(static_cast<std::int64_t>(i))));
  // The list holds 0 to 4. Removing index 1 leaves 0,2,3,4, and removing index 3 below leaves
  // 0,2,3.
  EXPECT_TRUE(doc.remove(list, std::size_t{1}));
  EXPECT_TRUE(doc.remove(list, std::size_t{3}));
  auto text = std::get<zelk_document::ObjectRef>(*doc.get(ROOT, std::string("t")).value()).id;
  // The text is "note". Deleting two code points at position 1 ("ot") and inserting é and è gives
  // "néèe".
  EXPECT_TRUE(doc.splice_text(text, 1, 2, "\u00e9\u00e8"));
  return doc;
}

Document purged_messages() {
  Document doc;
  auto messages = doc.put_object(ROOT, std::string("messages"), ObjType::Map).value();
  // For i = 0 and 3 (i % 3 == 0) an entry gets purged=true and present is written back to false.
  // Entries 2 and 4 stay present. Each entry ends its own commit.
  for (int i = 0; i < 6; ++i) {
    auto entry = doc.put_object(messages, "m-" + std::to_string(i), ObjType::Map).value();
    EXPECT_TRUE(doc.put(entry, std::string("present"), zelk_document::bool_scalar(i % 2 == 0)));
    if (i % 3 == 0) {
      EXPECT_TRUE(doc.put(entry, std::string("purged"), zelk_document::bool_scalar(true)));
      EXPECT_TRUE(doc.put(entry, std::string("present"), zelk_document::bool_scalar(false)));
    }
    doc.commit();
  }
  return doc;
}

// Keys written out of order into one map, far past what a small map holds, some removed again.
Document large_map() {
  Document doc;
  auto flags = doc.put_object(ROOT, std::string("flags"), ObjType::Map).value();
  for (int i = 0; i < 300; ++i) {
    // 7919 mod 1000 is 919, which shares no factor with 1000, so the 300 keys are distinct. For
    // example, i=1 gives k919 and i=2 gives k838, so the keys are inserted out of order.
    const std::string key = "k" + std::to_string((i * 7919) % 1000);
    auto entry = doc.put_object(flags, key, ObjType::Map).value();
    EXPECT_TRUE(doc.put(entry, std::string("read"), zelk_document::bool_scalar(i % 2 == 0)));
    if (i % 5 == 0) {
      // Adds 60 "-gone" keys, for the i that are multiples of 5.
      EXPECT_TRUE(doc.put(flags, key + "-gone", zelk_document::int_scalar(i)));
    }
  }
  // Removes only the 30 "-gone" keys whose i is a multiple of 10; the 30 with i ending in 5
  // remain.
  for (int i = 0; i < 300; i += 10) {
    EXPECT_TRUE(doc.remove(flags, "k" + std::to_string((i * 7919) % 1000) + "-gone"));
  }
  return doc;
}

TEST(DocumentFile, EveryStoredFormLoadsToTheSameContent) {
  struct Case {
    const char* name;
    Document (*make)();
  };
  const Case cases[] = {
      {"every kind of value", sample_document},
      {"written over and deleted", written_over},
      {"purged messages", purged_messages},
      {"a large map", large_map},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = c.make();
    // Commits so that `history_file`, which reads only `history()`, covers all content.
    doc.commit();
    const std::string snapshot = doc.save();
    const std::pair<const char*, std::string> forms[] = {{"snapshot", snapshot},
                                                         {"history", history_file(doc)}};
    for (const auto& [form, bytes] : forms) {
      SCOPED_TRACE(form);
      auto loaded = Document::load(bytes);
      ASSERT_TRUE(loaded) << loaded.error();
      EXPECT_EQ(dump(*loaded), dump(doc));
      EXPECT_EQ(loaded->get_heads(), doc.get_heads());
      // The same content saves to the same bytes, whichever form it came from.
      EXPECT_EQ(loaded->save(), snapshot);
      // Ids survive: a change made on the loaded copy applies to the original.
      Document original = Document::load(snapshot).value();
      auto added = loaded->put_object(ROOT, std::string("later"), ObjType::Map).value();
      ASSERT_TRUE(loaded->put(added, std::string("read"), zelk_document::bool_scalar(true)));
      for (const auto& change : loaded->take_changes()) ASSERT_TRUE(original.apply_change(change));
      EXPECT_EQ(dump(original), dump(*loaded));
    }
  }
}

// A file as the snapshot writer stored it (no heads): {"a": {"r": true}, "b": "x"} as actor "q".
TEST(DocumentFile, AStoredSnapshotFileLoads) {
  using namespace std::string_literals;
  // Magic, format, highest op, no heads, one actor "q"; the root's two entries: "a" naming a map
  // with id (1, q) and "b" holding the text "x"; then a's body: "r" = true.
  const std::string bytes = "ZDOC\x02\x03\x00\x01\x01q\x02"s +  //
                            "\x01"
                            "a\x04\x00\x01\x01"s +  //
                            "\x01"
                            "b\x00\x01x"s +  //
                            "\x01\x01r\x01\x01"s;
  // The 32 zero bytes reserve the trailer that `reseal` overwrites with the checksum.
  auto loaded = Document::load(reseal(bytes + std::string(32, '\0')));
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(dump(*loaded), "{a={r=1:1,},b=0:x,}");
  // Writing on numbers past the stored ops.
  auto added = loaded->put_object(ROOT, std::string("c"), ObjType::Map).value();
  // The stored highest op is 3 per the layout above, so the first new op takes counter 4.
  EXPECT_EQ(added.counter, 4u);
}

TEST(DocumentFile, SizeFollowsTheContentNotTheNumberOfChanges) {
  Document doc;
  auto flags = doc.put_object(ROOT, std::string("flags"), ObjType::Map).value();
  std::vector<zelk_document::ObjId> entries;
  for (int i = 0; i < 200; ++i) {
    entries.push_back(doc.put_object(flags, "message-" + std::to_string(i), ObjType::Map).value());
    ASSERT_TRUE(doc.put(entries.back(), std::string("read"), zelk_document::bool_scalar(false)));
  }
  // Size with 200 entries, each holding one current read flag.
  const std::size_t seeded = doc.save().size();
  for (int n = 0; n < 5'000; ++n) {
    // `n * 7 % 200` cycles through the entries, so each read flag is overwritten 25 times over the
    // 5,000 commits.
    const auto& entry = entries[static_cast<std::size_t>(n * 7) % entries.size()];
    ASSERT_TRUE(doc.put(entry, std::string("read"), zelk_document::bool_scalar(n % 3 == 0)));
    doc.commit();
  }
  const std::string changed = doc.save();
  // The op counter grew by a few varint bytes; nothing else did.
  EXPECT_LE(changed.size(), seeded + 8);
  auto loaded = Document::load(changed);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(dump(*loaded), dump(doc));
}

// A snapshot with two maps under the root: {"a": {}, "b": {"r": true}}, actor "x".
std::string small_snapshot() {
  // A fixed actor makes the byte layout, and so the offsets used by
  // `DamagedSnapshotsAreRefusedWhole`, the same on every run.
  Document doc = Document::with_actor("x");
  doc.put_object(ROOT, std::string("a"), ObjType::Map).value();
  auto b = doc.put_object(ROOT, std::string("b"), ObjType::Map).value();
  EXPECT_TRUE(doc.put(b, std::string("r"), zelk_document::bool_scalar(true)));
  return doc.save();
}

TEST(DocumentFile, DamagedSnapshotsAreRefusedWhole) {
  const std::string good = small_snapshot();
  ASSERT_TRUE(Document::load(good));
  // magic, format, max op, head count, head, actor count, "x"; then the root: two entries, "a"
  // naming object (1, x) and "b" naming (2, x); then a's body and b's with "r" = true.
  constexpr std::size_t kActors = 4 + 1 + 1 + 1 + 32;
  // The actor table takes three bytes (count, length and "x"), so `kRoot` is the offset of the
  // root's entry count.
  constexpr std::size_t kRoot = kActors + 3;
  // After the root's entry count come two 6-byte entries, a's body in one byte, b's body in five
  // bytes, and the 32-byte trailer.
  ASSERT_EQ(good.size(), kRoot + 1 + 6 + 6 + 1 + 5 + 32);
  struct Case {
    const char* name;
    std::size_t at;
    char was;
    char now;
  };
  const Case cases[] = {
      {"head count past the end", 6, 1, 0x7f},
      {"actor count past the end", kActors, 1, 0x7f},
      {"entry count past the end", kRoot, 2, 0x7f},
      {"unknown actor", kRoot + 6, 1, 2},
      {"object without actor", kRoot + 6, 1, 0},
      {"object named twice", kRoot + 11, 2, 1},
      {"object type out of range", kRoot + 10, 0, 7},
      {"unknown value tag", kRoot + 9, 4, 9},
      {"keys out of order", kRoot + 8, 'b', 'a'},
      {"bool other than 0 or 1", kRoot + 18, 1, 2},
      {"an entry missing", kRoot + 14, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    // Confirms the offset really holds the expected byte, so a layout change fails here instead of
    // silently damaging some other field.
    ASSERT_EQ(bytes[c.at], c.was);
    bytes[c.at] = c.now;
    // Each single-byte change is resealed, so a refusal comes from the structure checks rather
    // than the checksum.
    EXPECT_FALSE(Document::load(reseal(bytes)));
  }
  std::string runaway = good;
  // Every byte from the root on becomes 0xff, which tests that lengths and counts running past the
  // end are refused.
  for (std::size_t i = kRoot; i < runaway.size() - 32; ++i) runaway[i] = '\xff';
  EXPECT_FALSE(Document::load(reseal(runaway)));
}

TEST(DocumentFile, DamagedBytesAreRefusedWhole) {
  Document doc = sample_document();
  doc.commit();
  const std::string good = history_file(doc);
  ASSERT_TRUE(Document::load(good));
  ASSERT_TRUE(Document::load(doc.save()));
  // Offset of the first change's body: magic, version, count, body length.
  const std::size_t body = 4 + 1 + 8 + 8;
  struct Case {
    const char* name;
    std::function<std::string(std::string)> damage;
  };
  const Case cases[] = {
      {"empty", [](std::string) { return std::string(); }},
      {"truncated by one byte",
       [](std::string b) {
         b.pop_back();
         return b;
       }},
      {"cut in half", [](std::string b) { return b.substr(0, b.size() / 2); }},
      {"one byte flipped",
       [](std::string b) {
         // Not resealed, so the checksum alone must catch this.
         b[b.size() / 2] ^= 0x01;
         return b;
       }},
      {"wrong magic",
       [](std::string b) {
         b[0] = 'X';
         return reseal(b);
       }},
      {"future version",
       [](std::string b) {
         b[4] = 9;
         return reseal(b);
       }},
      {"change count too high",
       [](std::string b) {
         // Sets the low byte of the change count to 127, far more changes than the file holds.
         b[5] = 0x7f;
         return reseal(b);
       }},
      {"change length past the end",
       [](std::string b) {
         // Offset 13 starts the first body length; byte 7 is its most significant byte, so 0x40
         // makes the length larger than the whole file.
         b[13 + 7] = 0x40;
         return reseal(b);
       }},
      {"op count forged",
       [body](std::string b) {
         // actor (8 + 16), seq, start_op, deps count 0, then the op count.
         b[body + 8 + 16 + 8 + 8 + 8] = 0x7f;
         return reseal(b);
       }},
      {"trailing garbage",
       [](std::string b) {
         // Inserted before the trailer, so after resealing the checksum passes and only the extra
         // bytes after the last change are wrong.
         b.insert(b.size() - 32, "junk");
         return reseal(b);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = Document::load(c.damage(good));
    EXPECT_FALSE(loaded);
  }
  // The damage that knows no layout, on the snapshot form.
  const std::string snapshot = doc.save();
  for (const Case& c : cases) {
    // Cases named for a count or length poke history-layout offsets that mean something else in a
    // snapshot, so only layout-free damage is reused.
    if (std::string_view(c.name).find("count") != std::string_view::npos) continue;
    if (std::string_view(c.name).find("length") != std::string_view::npos) continue;
    SCOPED_TRACE(std::string("snapshot: ") + c.name);
    EXPECT_FALSE(Document::load(c.damage(snapshot)));
  }
}

TEST(DocumentFile, AChangeNamingAnUnknownParentOrObjectIsRefused) {
  Document doc = Document::with_actor("a");
  ASSERT_TRUE(doc.put(ROOT, std::string("x"), zelk_document::bool_scalar(true)));
  doc.commit();
  zelk_document::Change bad;
  bad.actor = "b";
  bad.seq = 1;
  bad.start_op = 5;
  // A hash that no change in the file has, so the change has a missing parent.
  bad.deps = {zelk_document::ChangeHash{}};  // a parent nobody has
  bad.ops = {zelk_document::Op{}};
  bad.ops[0].obj = ROOT;
  bad.ops[0].key = std::string("y");
  bad.ops[0].value = zelk_document::bool_scalar(false);

  const auto file_with = [](const std::vector<std::string>& bodies) {
    return history_file(bodies);
  };
  // The first change alone loads, which shows later refusals come from the second change.
  const std::string first = zelk_document::encode_change(doc.history()[0]);
  EXPECT_TRUE(Document::load(file_with({first})));
  EXPECT_FALSE(Document::load(file_with({first, zelk_document::encode_change(bad)})));
  // With its parent present the same change loads, so the earlier refusal was for the missing
  // dependency alone.
  bad.deps = {doc.history()[0].hash};
  EXPECT_TRUE(Document::load(file_with({first, zelk_document::encode_change(bad)})));
  // An op on an object nobody created is refused even when its parent is known.
  bad.ops[0].obj = zelk_document::ObjId{77, "z"};
  EXPECT_FALSE(Document::load(file_with({first, zelk_document::encode_change(bad)})));
  // A list op naming an element that was never inserted.
  Document with_list = Document::with_actor("a");
  auto list = with_list.put_object(ROOT, std::string("l"), ObjType::List).value();
  with_list.commit();
  bad.deps = {with_list.history()[0].hash};
  bad.ops[0].kind = zelk_document::Op::Kind::Insert;
  bad.ops[0].obj = list;
  // Insert keys name the element to insert after; (9, a) was never inserted into this list.
  bad.ops[0].key = zelk_document::ObjId{9, "a"};
  const std::string list_first = zelk_document::encode_change(with_list.history()[0]);
  EXPECT_FALSE(Document::load(file_with({list_first, zelk_document::encode_change(bad)})));
  // ROOT as the key means insert at the front, as `SequenceOpsNameElementsNotPositions` shows, so
  // this change loads.
  bad.ops[0].key = ROOT;
  EXPECT_TRUE(Document::load(file_with({list_first, zelk_document::encode_change(bad)})));
}

TEST(Persist, OpenCreatesAnEmptyDocumentAndSavesOnlyWhenHeadsMoved) {
  test_support::TempDir dir;
  auto opened = zelk_ui::persist::open(dir.path(), "so.zelk.mail");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opened->document().get_heads().empty());
  // Documents are placed under `<root>/documents/<name>.zdoc`.
  EXPECT_EQ(opened->path(), dir / "documents" / "so.zelk.mail.zdoc");

  // The first save writes the file even though the document is empty, because no file exists yet.
  EXPECT_EQ(opened->save_if_changed().value(), true);  // the file appears
  EXPECT_EQ(opened->save_if_changed().value(), false);
  ASSERT_TRUE(opened->document().put(ROOT, std::string("k"), zelk_document::bool_scalar(true)));
  EXPECT_EQ(opened->save_if_changed().value(), true);
  ASSERT_TRUE(opened->document().put(ROOT, std::string("k"), zelk_document::bool_scalar(true)));
  EXPECT_EQ(opened->save_if_changed().value(), false);
  // A flag set and set back within one transaction is no change either.
  ASSERT_TRUE(opened->document().put(ROOT, std::string("k"), zelk_document::bool_scalar(false)));
  ASSERT_TRUE(opened->document().put(ROOT, std::string("k"), zelk_document::bool_scalar(true)));
  EXPECT_EQ(opened->save_if_changed().value(), false);
  // `flush` reports whether the queued write succeeded. It must succeed before reopening, or the
  // reopen could read an older file.
  ASSERT_TRUE(opened->flush());

  auto reopened = zelk_ui::persist::open(dir.path(), "so.zelk.mail");
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_EQ(reopened->document().get_heads(), opened->document().get_heads());
}

// The document holds drafts; a save killed before its rename leaves a full copy beside it.
TEST(Persist, RootAndFileAreOwnerOnlyAndTemporariesOfKilledSavesGo) {
  test_support::TempDir dir;
  const auto root = dir / "new-root";
  const auto mode_of = [](const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Keeps only the permission and special bits, dropping the file-type bits.
    return st.st_mode & 07777;
  };
  {
    auto opened = zelk_ui::persist::open(root, "so.zelk.mail");
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_TRUE(opened->document().put(ROOT, std::string("k"), zelk_document::bool_scalar(true)));
    ASSERT_TRUE(opened->save_if_changed());
    ASSERT_TRUE(opened->flush());
    EXPECT_EQ(mode_of(opened->path()), 0600u);
  }
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(root / "documents"), 0700u);

  // Matches the temporary name pattern for this document, as a killed save would leave it.
  const auto leftover = root / "documents" / ".so.zelk.mail.zdoc.tmp-Q1w2E3";
  std::ofstream(leftover) << "draft of a killed save";
  // A temporary for a different document name must survive the open.
  const auto other_app = root / "documents" / ".other.zdoc.tmp-Q1w2E3";
  std::ofstream(other_app) << "not this document's";
  auto reopened = zelk_ui::persist::open(root, "so.zelk.mail");
  ASSERT_TRUE(reopened) << reopened.error();
  // Opening removes leftover temporaries of its own document only.
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(other_app));
}

// The document file linked from elsewhere opens through the link, and a save replaces what the
// link leads to; the link stays.
TEST(Persist, ALinkedDocumentIsOpenedAndSavedThroughItsLink) {
  test_support::TempDir dir;
  const auto root = dir / "root";
  {
    // Creates the real file under another root; this scope ends before the link is made.
    auto first = zelk_ui::persist::open(dir / "elsewhere", "so.zelk.mail");
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->document().put(ROOT, std::string("v"), zelk_document::int_scalar(1)));
    ASSERT_TRUE(first->save_if_changed());
  }
  const auto target = dir / "elsewhere" / "documents" / "so.zelk.mail.zdoc";
  std::filesystem::create_directories(root / "documents");
  const auto link = root / "documents" / "so.zelk.mail.zdoc";
  // The link is what `documents/<name>.zdoc` holds under the root that is opened next.
  std::filesystem::create_symlink(target, link);

  auto opened = zelk_ui::persist::open(root, "so.zelk.mail");
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(opened->document().put(ROOT, std::string("v"), zelk_document::int_scalar(2)));
  EXPECT_EQ(opened->save_if_changed().value(), true);
  ASSERT_TRUE(opened->flush());
  // The save replaced the link's target rather than the link itself.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  auto loaded = Document::load_from_file(target).value();
  EXPECT_EQ(std::get<zelk_document::Scalar>(*loaded.get(ROOT, std::string("v")).value()),
            zelk_document::int_scalar(2));
}

TEST(Persist, ADamagedFileIsRefusedAndLeftAsItWas) {
  test_support::TempDir dir;
  const auto path = zelk_ui::persist::document_path(dir.path(), "app");
  std::filesystem::create_directories(path.parent_path());
  std::string bytes = sample_document().save();
  // Cutting off ten bytes breaks the checksum trailer.
  bytes.resize(bytes.size() - 10);
  ASSERT_TRUE(base::write_file_atomically(path, bytes));

  auto opened = zelk_ui::persist::open(dir.path(), "app");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("damaged"), std::string::npos) << opened.error();
  // A refused file is left byte for byte as it was, not overwritten with an empty document.
  EXPECT_EQ(base::read_file(path).value(), bytes);
  // A name that climbs out of the documents directory is refused.
  EXPECT_FALSE(zelk_ui::persist::open(dir.path(), "../escape"));
}

TEST(Persist, AFailedSaveKeepsThePreviousFile) {
  test_support::TempDir dir;
  auto opened = zelk_ui::persist::open(dir.path(), "app");
  ASSERT_TRUE(opened);
  ASSERT_TRUE(opened->document().put(ROOT, std::string("v"), zelk_document::int_scalar(1)));
  ASSERT_EQ(opened->save_if_changed().value(), true);
  ASSERT_TRUE(opened->flush());
  const std::string before = base::read_file(opened->path()).value();

  ASSERT_TRUE(opened->document().put(ROOT, std::string("v"), zelk_document::int_scalar(2)));
  {
    // The write of the new file fails part-way: a file size limit holds for root too.
    test_support::FileSizeLimit limit(before.size() / 2);
    // `save_if_changed` still reports a save was started; the failure only shows when `flush` is
    // called.
    EXPECT_EQ(opened->save_if_changed().value(), true);
    EXPECT_FALSE(opened->flush());
  }
  // The failed write did not replace the previous file.
  EXPECT_EQ(base::read_file(opened->path()).value(), before);
  // The next save succeeds and carries the change.
  EXPECT_EQ(opened->save_if_changed().value(), true);
  ASSERT_TRUE(opened->flush());
  auto loaded = Document::load_from_file(opened->path()).value();
  EXPECT_EQ(std::get<zelk_document::Scalar>(*loaded.get(ROOT, std::string("v")).value()),
            zelk_document::int_scalar(2));
}

TEST(Persist, APathThatCannotBeLookedUpIsAFailureValue) {
  test_support::TempDir dir;
  // A directory that is a symbolic link to itself: looking anything up below it fails.
  const std::filesystem::path loop = dir.path() / "loop";
  // A directory link pointing to itself, so resolving any path below it fails with too many link
  // levels.
  std::filesystem::create_directory_symlink(loop, loop);
  zelk_ui::persist::PersistedDocument opened(Document(), loop / "app.zdoc");
  // Constructed directly, so no file exists yet and the first save is attempted.
  EXPECT_EQ(opened.save_if_changed().value(), true);
  EXPECT_FALSE(opened.flush());
  // Tried again by the next save, and failing again.
  EXPECT_EQ(opened.save_if_changed().value(), true);
  EXPECT_FALSE(opened.flush());
}

// The writer keeps its own copy in step from the changes alone: after any mix of edits, and
// after a reopen, the file holds exactly the document.
TEST(Persist, TheFileFollowsTheDocumentThroughBackgroundSaves) {
  test_support::TempDir dir;
  const auto edit = [](Document& doc, int n) {
    // The list is created by the first edit that finds it missing; later edits reuse it.
    const auto list = doc.get(ROOT, std::string("list")).value();
    zelk_document::ObjId list_id;
    if (!list) {
      list_id = doc.put_object(ROOT, std::string("list"), ObjType::List).value();
    } else {
      list_id = std::get<zelk_document::ObjectRef>(*list).id;
    }
    const std::string key = "m" + std::to_string(n % 17);
    // Five kinds of edit in turn: replace an entry map, insert at the front of the list, remove
    // from the list, build a text, and remove a root key, which may already be absent.
    switch (n % 5) {
      case 0: {
        auto entry = doc.put_object(ROOT, key, ObjType::Map).value();
        EXPECT_TRUE(doc.put(entry, std::string("read"), zelk_document::bool_scalar(n % 2 == 0)));
        break;
      }
      case 1:
        EXPECT_TRUE(doc.insert(list_id, 0, zelk_document::int_scalar(n)));
        break;
      case 2:
        // Removes only while more than two items remain, so index 1 is always in range.
        if (doc.length(list_id).value() > 2) {
          EXPECT_TRUE(doc.remove(list_id, std::size_t{1}));
        }
        break;
      case 3: {
        auto text = doc.put_object(ROOT, std::string("t") + key, ObjType::Text).value();
        EXPECT_TRUE(doc.splice_text(text, 0, 0, "née " + std::to_string(n)));
        // Positions count code points. For n = 3, "née 3" with "ée" replaced by "é" becomes "né
        // 3".
        EXPECT_TRUE(doc.splice_text(text, 1, 2, "é"));
        break;
      }
      default:
        EXPECT_TRUE(doc.remove(ROOT, key));
        break;
    }
  };
  // The second round reopens the file the first round left, and uses 2n, which gives a different
  // mix of edits on top of loaded content.
  for (int round = 0; round < 2; ++round) {
    auto opened = zelk_ui::persist::open(dir.path(), "app");
    ASSERT_TRUE(opened) << opened.error();
    for (int n = 0; n < 300; ++n) {
      edit(opened->document(), n * (round + 1));
      // Queues a save after every edit; only the final `flush` waits for the result.
      ASSERT_TRUE(opened->save_if_changed());
    }
    ASSERT_TRUE(opened->flush());
    auto loaded = Document::load_from_file(opened->path());
    ASSERT_TRUE(loaded) << loaded.error();
    // The file must match the live document in both content and heads.
    EXPECT_EQ(dump(*loaded), dump(opened->document()));
    EXPECT_EQ(loaded->get_heads(), opened->document().get_heads());
  }
}

TEST(Persist, AnOldHistoryFileIsKeptAndRewrittenAsASnapshot) {
  test_support::TempDir dir;
  const auto path = zelk_ui::persist::document_path(dir.path(), "app");
  std::filesystem::create_directories(path.parent_path());
  Document doc = sample_document();
  doc.commit();
  // Written in the history form (format 1), as an older file would be.
  ASSERT_TRUE(base::write_file_atomically(path, history_file(doc)));

  auto opened = zelk_ui::persist::open(dir.path(), "app");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(dump(opened->document()), dump(doc));
  ASSERT_TRUE(opened->document().put(ROOT, std::string("n"), zelk_document::int_scalar(7)));
  ASSERT_EQ(opened->save_if_changed().value(), true);
  ASSERT_TRUE(opened->flush());
  const std::string bytes = base::read_file(path).value();
  // After one save the file on disk is in the snapshot form (format 2).
  EXPECT_EQ(bytes[4], 2);
  auto loaded = Document::load(bytes);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(dump(*loaded), dump(opened->document()));
}

}  // namespace
