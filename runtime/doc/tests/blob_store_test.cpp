/*
 * Checks the content-addressed blob store: a key is the lowercase hex digest of the content,
 * exactly 64 characters long, and is the only text the store turns into a file name under its
 * directory. The tests open a store in a temporary directory and put content. They then read,
 * verify, overwrite or remove it through its key, and inspect the files and modes left on disk.
 * Digest, key-format and escape cases are table-driven, with SCOPED_TRACE naming whichever case
 * fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/atomic_file.hpp"
#include "doc/blob_store.hpp"
#include "support/temp_dir.hpp"

namespace {

using zelk_doc::BlobStore;

// Pins blake3_hex to fixed digests, the empty input included, so a change in the hash shows here
// before it alters every stored key.
TEST(Blake3, KnownDigests) {
  struct Case {
    const char* name;
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"abc", "abc", "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85"},
      {"empty", "", "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zelk_doc::blake3_hex(c.input), c.digest);
  }
}

TEST(BlobStore, KeysAreExactly64LowercaseHexDigits) {
  struct Case {
    const char* name;
    std::string key;
    bool valid;
  };
  const std::string good(64, 'a');
  // Every rejected case except the 63, 65 and empty ones is still 64 characters long, so only the
  // character check can turn them away: "../" plus 61 digits, 63 digits plus "/", 63 digits plus a
  // NUL byte, and a leading capital.
  const Case cases[] = {
      {"64 lowercase digits", "0123456789abcdef" + std::string(48, 'f'), true},
      {"63 digits", good.substr(1), false},
      {"65 digits", good + "a", false},
      {"upper case", "A" + good.substr(1), false},
      {"parent directory", "../" + good.substr(3), false},
      {"slash", good.substr(1) + "/", false},
      {"NUL byte", std::string(63, 'a') + '\0', false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BlobStore::is_valid_key(c.key), c.valid);
  }
}

TEST(BlobStore, PutGetVerifyRoundTrip) {
  test_support::TempDir dir;
  auto store = BlobStore::open(dir / "blobs");
  ASSERT_TRUE(store) << store.error();
  const std::string bytes("abc");
  auto key = store->put(bytes);
  ASSERT_TRUE(key) << key.error();
  // The key equals the digest the Blake3 test expects for "abc", so put names content by its hash.
  EXPECT_EQ(*key, "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
  EXPECT_EQ(store->get(*key), bytes);
  EXPECT_TRUE(BlobStore::verify(*key, bytes));
  EXPECT_FALSE(BlobStore::verify(*key, "abd"));
  // Storing the same content again answers the same key and keeps one file.
  EXPECT_EQ(store->put(bytes), key);
  // A single entry in the directory after two puts shows that the second put wrote no second file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "blobs"), {}), 1);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "blobs" / *key).c_str(), &info), 0);
  // Blob files are left readable and writable by their owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Binary content with NUL bytes survives.
  const std::string binary("\0\xff\x01", 3);
  auto binary_key = store->put(binary);
  ASSERT_TRUE(binary_key);
  EXPECT_EQ(store->get(*binary_key), binary);
}

// get and remove are tried with a relative path out of the directory, a plain file name inside it
// and an absolute path, and each must be refused without reaching those files.
TEST(BlobStore, NoTextOtherThanAValidKeyNamesAFile) {
  test_support::TempDir dir;
  auto store = BlobStore::open(dir / "blobs");
  ASSERT_TRUE(store);
  ASSERT_TRUE(base::write_file_atomically(dir / "secret", "private"));
  ASSERT_TRUE(base::write_file_atomically(dir / "blobs" / "notes", "private"));
  EXPECT_FALSE(store->get("../secret"));
  EXPECT_FALSE(store->get("notes"));
  EXPECT_FALSE(store->get((dir / "secret").string()));
  EXPECT_FALSE(store->get(std::string(64, 'a')));  // valid but absent
  // Nor does removal reach outside: those files stay.
  for (const std::string& key : {std::string("../secret"), std::string("notes"),
                                 (dir / "secret").string(), std::string(64, 'a')}) {
    // remove reports success both for keys it refuses and for absent keys, so only the files still
    // present show that nothing was deleted.
    EXPECT_TRUE(store->remove(key)) << key;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "secret"));
  EXPECT_TRUE(std::filesystem::exists(dir / "blobs" / "notes"));
}

TEST(BlobStore, ARemovedBlobIsGoneAndOthersStay) {
  test_support::TempDir dir;
  auto store = BlobStore::open(dir / "blobs");
  ASSERT_TRUE(store);
  const auto gone = store->put("gone");
  const auto kept = store->put("kept");
  ASSERT_TRUE(gone && kept);
  ASSERT_TRUE(store->remove(*gone));
  EXPECT_FALSE(store->get(*gone));
  EXPECT_FALSE(std::filesystem::exists(dir / "blobs" / *gone));
  EXPECT_EQ(store->get(*kept), "kept");
  EXPECT_TRUE(store->remove(*gone)) << "removing what is gone already is no failure";
}

TEST(BlobStore, TamperedBlobFailsVerificationAndPutRepairsIt) {
  test_support::TempDir dir;
  auto store = BlobStore::open(dir / "blobs");
  ASSERT_TRUE(store);
  auto key = store->put("original");
  ASSERT_TRUE(key);
  // The file is replaced behind the store's back: get still returns what is on disk, and only
  // verify tells it apart.
  ASSERT_TRUE(base::write_file_atomically(dir / "blobs" / *key, "tampered"));
  auto read = store->get(*key);
  ASSERT_TRUE(read);
  EXPECT_FALSE(BlobStore::verify(*key, *read));
  // A second put of the original content rewrites the file rather than trusting that the file
  // already under that key holds it.
  ASSERT_TRUE(store->put("original"));
  EXPECT_EQ(store->get(*key), "original");
}

TEST(BlobStore, GetReadsAtMostOneByteBeyondTheLimit) {
  test_support::TempDir dir;
  auto store = BlobStore::open(dir / "blobs");
  ASSERT_TRUE(store);
  auto key = store->put(std::string(100, 'x'));
  ASSERT_TRUE(key);
  EXPECT_EQ(store->get(*key, 100)->size(), 100u);
  // A limit of 10 returns 11 bytes, one more than the limit, which shows the blob is longer; when
  // the blob fits, as with 100, exactly its size comes back.
  EXPECT_EQ(store->get(*key, 10)->size(), 11u);
}

TEST(BlobStore, OpensOwnerOnlyUnderTheConfigurationRoot) {
  test_support::TempDir dir;
  auto store = BlobStore::open_in_config_root(dir / "config");
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(store->directory(), dir / "config" / "blobs");
  struct stat info {};
  ASSERT_EQ(::stat(store->directory().c_str(), &info), 0);
  // The directory made under the configuration root is open to its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(BlobStore, OpenRefusesAFileInPlaceOfTheDirectory) {
  test_support::TempDir dir;
  ASSERT_TRUE(base::write_file_atomically(dir / "file", "x"));
  EXPECT_FALSE(BlobStore::open(dir / "file"));
}

}  // namespace
