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
  const auto type = doc.object_type(obj).value();
  if (type == ObjType::Text) return "\"" + doc.text(obj).value() + "\"";
  const auto show = [&](const zelk_document::Value& v) {
    if (const auto* ref = std::get_if<zelk_document::ObjectRef>(&v)) return dump(doc, ref->id);
    const auto& s = std::get<zelk_document::Scalar>(v);
    return std::to_string(s.index()) + ":" +
           std::visit(
               [](const auto& x) {
                 if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>)
                   return x;
                 else
                   return std::to_string(x);
               },
               s);
  };
  if (type == ObjType::Map) {
    out += "{";
    const std::vector<std::string> keys = doc.keys(obj).value();
    for (const auto& key : keys) {
      out += key + "=" + show(*doc.get(obj, key).value()) + ",";
    }
    return out + "}";
  }
  out += "[";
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
  EXPECT_NE(loaded->actor_id(), doc.actor_id());

  // Writing on after a load builds on the loaded heads, and saves again.
  const auto before = loaded->get_heads();
  ASSERT_TRUE(loaded->put(ROOT, std::string("n"), zelk_document::int_scalar(43)));
  const auto after = loaded->get_heads();
  EXPECT_NE(after, before);
  EXPECT_EQ(loaded->history().back().deps, before);
  auto again = Document::load(loaded->save());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->get_heads(), after);
  EXPECT_EQ(dump(*again), dump(*loaded));
}

// Recomputes the trailing checksum so that damage inside is caught by the structure checks.
std::string reseal(std::string bytes) {
  bytes.resize(bytes.size() - 32);
  const auto d = base::sha256(bytes);
  bytes.append(reinterpret_cast<const char*>(d.data()), d.size());
  return bytes;
}

TEST(DocumentFile, DamagedBytesAreRefusedWhole) {
  const std::string good = sample_document().save();
  ASSERT_TRUE(Document::load(good));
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
         b[5] = 0x7f;
         return reseal(b);
       }},
      {"change length past the end",
       [](std::string b) {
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
         b.insert(b.size() - 32, "junk");
         return reseal(b);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = Document::load(c.damage(good));
    EXPECT_FALSE(loaded);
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
  bad.deps = {zelk_document::ChangeHash{}};  // a parent nobody has
  bad.ops = {zelk_document::Op{}};
  bad.ops[0].obj = ROOT;
  bad.ops[0].key = std::string("y");
  bad.ops[0].value = zelk_document::bool_scalar(false);

  const auto file_with = [](const std::vector<std::string>& bodies) {
    std::string out = "ZDOC";
    out.push_back(1);
    const auto u64 = [&](std::uint64_t v) {
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    u64(bodies.size());
    for (const auto& b : bodies) {
      u64(b.size());
      out += b;
    }
    return reseal(out + std::string(32, '\0'));
  };
  const std::string first = zelk_document::encode_change(doc.history()[0]);
  EXPECT_TRUE(Document::load(file_with({first})));
  EXPECT_FALSE(Document::load(file_with({first, zelk_document::encode_change(bad)})));
  bad.deps = {doc.history()[0].hash};
  EXPECT_TRUE(Document::load(file_with({first, zelk_document::encode_change(bad)})));
  bad.ops[0].obj = zelk_document::ObjId{77, "z"};
  EXPECT_FALSE(Document::load(file_with({first, zelk_document::encode_change(bad)})));
  // A list op naming an element that was never inserted.
  Document with_list = Document::with_actor("a");
  auto list = with_list.put_object(ROOT, std::string("l"), ObjType::List).value();
  with_list.commit();
  bad.deps = {with_list.history()[0].hash};
  bad.ops[0].kind = zelk_document::Op::Kind::Insert;
  bad.ops[0].obj = list;
  bad.ops[0].key = zelk_document::ObjId{9, "a"};
  const std::string list_first = zelk_document::encode_change(with_list.history()[0]);
  EXPECT_FALSE(Document::load(file_with({list_first, zelk_document::encode_change(bad)})));
  bad.ops[0].key = ROOT;
  EXPECT_TRUE(Document::load(file_with({list_first, zelk_document::encode_change(bad)})));
}

TEST(Persist, OpenCreatesAnEmptyDocumentAndSavesOnlyWhenHeadsMoved) {
  test_support::TempDir dir;
  auto opened = zelk_ui::persist::open(dir.path(), "so.zelk.mail");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opened->document().get_heads().empty());
  EXPECT_EQ(opened->path(), dir / "documents" / "so.zelk.mail.zdoc");

  EXPECT_EQ(opened->save_if_changed().value(), true);  // the file appears
  EXPECT_EQ(opened->save_if_changed().value(), false);
  ASSERT_TRUE(opened->document().put(ROOT, std::string("k"), zelk_document::bool_scalar(true)));
  EXPECT_EQ(opened->save_if_changed().value(), true);
  ASSERT_TRUE(opened->document().put(ROOT, std::string("k"), zelk_document::bool_scalar(true)));
  EXPECT_EQ(opened->save_if_changed().value(), false);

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
    return st.st_mode & 07777;
  };
  {
    auto opened = zelk_ui::persist::open(root, "so.zelk.mail");
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_TRUE(opened->document().put(ROOT, std::string("k"), zelk_document::bool_scalar(true)));
    ASSERT_TRUE(opened->save_if_changed());
    EXPECT_EQ(mode_of(opened->path()), 0600u);
  }
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(root / "documents"), 0700u);

  const auto leftover = root / "documents" / ".so.zelk.mail.zdoc.tmp-Q1w2E3";
  std::ofstream(leftover) << "draft of a killed save";
  const auto other_app = root / "documents" / ".other.zdoc.tmp-Q1w2E3";
  std::ofstream(other_app) << "not this document's";
  auto reopened = zelk_ui::persist::open(root, "so.zelk.mail");
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(other_app));
}

// The document file linked from elsewhere opens through the link, and a save replaces what the
// link leads to; the link stays.
TEST(Persist, ALinkedDocumentIsOpenedAndSavedThroughItsLink) {
  test_support::TempDir dir;
  const auto root = dir / "root";
  {
    auto first = zelk_ui::persist::open(dir / "elsewhere", "so.zelk.mail");
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->document().put(ROOT, std::string("v"), zelk_document::int_scalar(1)));
    ASSERT_TRUE(first->save_if_changed());
  }
  const auto target = dir / "elsewhere" / "documents" / "so.zelk.mail.zdoc";
  std::filesystem::create_directories(root / "documents");
  const auto link = root / "documents" / "so.zelk.mail.zdoc";
  std::filesystem::create_symlink(target, link);

  auto opened = zelk_ui::persist::open(root, "so.zelk.mail");
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(opened->document().put(ROOT, std::string("v"), zelk_document::int_scalar(2)));
  EXPECT_EQ(opened->save_if_changed().value(), true);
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
  bytes.resize(bytes.size() - 10);
  ASSERT_TRUE(base::write_file_atomically(path, bytes));

  auto opened = zelk_ui::persist::open(dir.path(), "app");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("damaged"), std::string::npos) << opened.error();
  EXPECT_EQ(base::read_file(path).value(), bytes);
  EXPECT_FALSE(zelk_ui::persist::open(dir.path(), "../escape"));
}

TEST(Persist, AFailedSaveKeepsThePreviousFile) {
  test_support::TempDir dir;
  auto opened = zelk_ui::persist::open(dir.path(), "app");
  ASSERT_TRUE(opened);
  ASSERT_TRUE(opened->document().put(ROOT, std::string("v"), zelk_document::int_scalar(1)));
  ASSERT_EQ(opened->save_if_changed().value(), true);
  const std::string before = base::read_file(opened->path()).value();

  ASSERT_TRUE(opened->document().put(ROOT, std::string("v"), zelk_document::int_scalar(2)));
  {
    // The write of the new file fails part-way: a file size limit holds for root too.
    test_support::FileSizeLimit limit(before.size() / 2);
    EXPECT_FALSE(opened->save_if_changed());
  }
  EXPECT_EQ(base::read_file(opened->path()).value(), before);
  // The next save succeeds and carries the change.
  EXPECT_EQ(opened->save_if_changed().value(), true);
  auto loaded = Document::load_from_file(opened->path()).value();
  EXPECT_EQ(std::get<zelk_document::Scalar>(*loaded.get(ROOT, std::string("v")).value()),
            zelk_document::int_scalar(2));
}

TEST(Persist, APathThatCannotBeLookedUpIsAFailureValue) {
  test_support::TempDir dir;
  // A directory that is a symbolic link to itself: looking anything up below it fails.
  const std::filesystem::path loop = dir.path() / "loop";
  std::filesystem::create_directory_symlink(loop, loop);
  zelk_ui::persist::PersistedDocument opened(Document(), loop / "app.zdoc");
  const auto saved = opened.save_if_changed();
  EXPECT_FALSE(saved);
}

}  // namespace
