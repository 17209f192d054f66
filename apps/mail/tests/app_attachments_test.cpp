/*
 * Tests saving and attaching mail attachments. It covers the name suggested for a save and which
 * attachments may be saved at all: loaded, downloaded, with a size matching the content and at
 * most 32 MiB. write_save_destination must refuse links, folders and oversize data, keep the old
 * file when a write fails, leave no ".mail-save-" temporary file, and never write through a path
 * that changes between its check and its write. AttachmentSaver and AttachmentAttacher post a
 * status line when they start and a final plain or failure status once polled to the scripted
 * picker's queued answer.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/attachments/attachment_attach.hpp"
#include "app/attachments/attachment_save.hpp"
#include "app/attachments/save_destination.hpp"
#include "base/atomic_file.hpp"
#include "state_fixture.hpp"
#include "support/file_size_limit.hpp"
#include "support/poll.hpp"
#include "support/temp_dir.hpp"
#include "ui/launch/picker_answers.hpp"
#include "ui/services/scripted_picker.hpp"

namespace {

namespace fs = std::filesystem;
using mail::app::write_save_destination;
using state_fixture::id;
using state_fixture::Msg;

// A failed read gives "<missing>", so a comparison fails visibly instead of needing an error
// check.
std::string read(const fs::path& path) {
  return base::read_file(path).value_or("<missing>");
}

// Leftover temporary files of a save, which must never outlive it.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".mail-save-")) out.push_back(name);
  }
  return out;
}

TEST(SuggestedAttachmentName, OnlyTheLastPartWithoutControlsAndAtMost240Bytes) {
  struct Case {
    const char* name;
    std::string filename;
    std::string expected;
  };
  // In the length case, 150 + 60 single-byte characters plus two two-byte "é" make 214 bytes, and
  // 26 "z" bring the total to exactly 240, so the 27th is cut. The control case drops \x01, \x7f
  // and U+0085. " . " trims to "." and is refused like "..".
  const Case cases[] = {
      {"plain", "report.pdf", "report.pdf"},
      {"folder parts with slashes", "../../etc/passwd", "passwd"},
      {"folder parts with backslashes", "C:\\Users\\x\\notes.txt", "notes.txt"},
      {"a trailing slash leaves nothing", "dir/", "attachment"},
      {"dot dot", "..", "attachment"},
      {"a single dot", " . ", "attachment"},
      {"only blanks", "   ", "attachment"},
      {"trimmed", "  spaced name.txt  ", "spaced name.txt"},
      {"control characters dropped",
       "a\x01"
       "b\x7f"
       "c\u0085d.txt",
       "abcd.txt"},
      {"cut before the character that passes 240 bytes",
       std::string(150, 'x') + std::string(60, 'y') + "é" + "é" + std::string(40, 'z'),
       std::string(150, 'x') + std::string(60, 'y') + "é" + "é" + std::string(26, 'z')},
      {"an invalid byte becomes a replacement character", "a\xff.txt", "a\uFFFD.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mail::app::suggested_attachment_name(c.filename), c.expected) << c.name;
  }
}

mail::MailState state_with_attachment(mail::MailAttachment attachment) {
  // The single message is the one the tests look up as id(1).
  mail::MailMessage message = Msg{.n = 1}.build();
  message.attachments.push_back(std::move(attachment));
  mail::AccountList accounts = state_fixture::accounts_for("me@example.test");
  mail::MailStore store{mail::current_account_config(accounts)};
  store.upsert(std::move(message));
  return mail::MailState(std::move(accounts), std::move(store), nullptr);
}

mail::MailAttachment downloaded(std::string name, std::string content) {
  mail::MailAttachment a;
  a.filename = std::move(name);
  a.mime = "application/pdf";
  // The size is taken from the content, so it matches unless a case changes it afterwards.
  a.size = content.size();
  a.content = std::move(content);
  a.downloaded = true;
  return a;
}

TEST(AttachmentToSave, RefusesWhatCannotBeSavedAsIs) {
  mail::MailAttachment not_downloaded = downloaded("a.pdf", "");
  not_downloaded.downloaded = false;
  mail::MailAttachment mismatch = downloaded("a.pdf", "12345");
  mismatch.size = 4;
  struct Case {
    const char* name;
    mail::MailAttachment attachment;
    base::Uuid message;
    std::size_t index;
    std::string error;
  };
  // 32 MiB is 33,554,432 bytes, so the ISO case is one byte over. A message that is not loaded and
  // an index past its one attachment give the same error. The mismatch case declares 4 bytes for 5
  // bytes of content.
  const Case cases[] = {
      {"message not loaded", downloaded("a.pdf", "x"), id(9), 0, "attachment is no longer loaded"},
      {"index past the attachments", downloaded("a.pdf", "x"), id(1), 1,
       "attachment is no longer loaded"},
      {"not downloaded", not_downloaded, id(1), 0, "attachment content is not downloaded yet"},
      {"one byte over 32 MiB", downloaded("big.iso", std::string(33'554'433, 'b')), id(1), 0,
       "big.iso is too large to save here; open it in Files instead"},
      {"size differs from the content", mismatch, id(1), 0,
       "attachment metadata no longer matches its downloaded content"},
  };
  for (const Case& c : cases) {
    const mail::MailState state = state_with_attachment(c.attachment);
    const auto result = mail::app::attachment_to_save(state, c.message, c.index);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
  const mail::MailState exact =
      state_with_attachment(downloaded("max.bin", std::string(33'554'432, 'm')));
  // The limit itself is inclusive.
  EXPECT_TRUE(mail::app::attachment_to_save(exact, id(1), 0)) << "exactly 32 MiB is allowed";
}

TEST(SaveDestination, ChecksTheDestinationAndItsFolder) {
  test_support::TempDir dir;
  ASSERT_TRUE(base::write_file_atomically(dir / "old.pdf", "old content"));
  ASSERT_TRUE(base::write_file_atomically(dir / "target.txt", "keep me"));
  // link.pdf points at target.txt, which must survive every write attempted below.
  fs::create_symlink(dir / "target.txt", dir / "link.pdf");
  fs::create_directory(dir / "folder");
  ASSERT_TRUE(base::write_file_atomically(dir / "plain-file", "x"));
  struct Case {
    const char* name;
    fs::path destination;
    std::string bytes;
    std::string error;  // empty: saved
  };
  // An empty error means the save must succeed and the destination must read back the bytes. A
  // trailing slash makes the path count as a folder. The missing folder case carries the system's
  // own error text, and the size case quotes the limit in bytes.
  const Case cases[] = {
      {"a new name in an existing folder", dir / "new.pdf", "new bytes", ""},
      {"an existing regular file is replaced", dir / "old.pdf", "replacement", ""},
      {"a symbolic link", dir / "link.pdf", "x",
       "refusing to overwrite a symbolic-link destination"},
      {"a folder", dir / "folder", "x", "selected destination is not a regular file"},
      {"a path ending in a slash", fs::path((dir / "folder").string() + "/"), "x",
       "selected destination is not a regular file"},
      {"inside a regular file", dir / "plain-file" / "x.pdf", "x",
       "selected destination is outside a regular folder"},
      {"inside a missing folder", dir / "missing" / "x.pdf", "x",
       "couldn’t inspect selected folder: No such file or directory"},
      {"over the save limit", dir / "huge.bin", std::string(33'554'433, 'h'),
       "attachment exceeds the 33554432-byte save limit"},
  };
  for (const Case& c : cases) {
    const auto result = write_save_destination(c.destination, c.bytes);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.name << ": " << (result ? "" : result.error());
      EXPECT_EQ(read(c.destination), c.bytes) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
  EXPECT_EQ(read(dir / "target.txt"), "keep me") << "nothing is written through a link";
  EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
  // The oversize save fails before anything is created, and no case leaves a temporary file
  // behind.
  EXPECT_FALSE(fs::exists(dir / "huge.bin"));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(SaveDestination, AWriteThatFailsHalfwayLeavesTheOldFileAndNoPartialFile) {
  test_support::TempDir dir;
  ASSERT_TRUE(base::write_file_atomically(dir / "report.pdf", "the old report"));
  std::expected<void, std::string> result;
  {
    // The limit holds only inside this block, so the 4096-byte write fails with "File too large"
    // while the checks after it run without the limit.
    const test_support::FileSizeLimit limit(16);
    result = write_save_destination(dir / "report.pdf", std::string(4096, 'n'));
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "couldn’t write the file: File too large");
  // The old content survives, so the file is replaced only after the new bytes are fully written.
  EXPECT_EQ(read(dir / "report.pdf"), "the old report");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(SaveDestination, ThePathChangingAfterTheCheckIsNeverWrittenThrough) {
  struct Case {
    const char* name;
    bool destination_exists;
    // Changes the file system between the check and the write.
    std::function<void(const fs::path& root)> swap;
    std::string error;  // empty: saved into the folder that was checked
  };
  // The third argument of write_save_destination runs between its check and its write. Moving the
  // checked folder aside and putting a link in its place still succeeds, and the bytes go to the
  // folder that was checked. A link appearing where no file stood is refused. A link put over the
  // checked file is replaced rather than followed.
  const Case cases[] = {
      {"the folder replaced by a link to another folder", false,
       [](const fs::path& root) {
         fs::rename(root / "chosen", root / "checked");
         fs::create_directory_symlink(root / "elsewhere", root / "chosen");
       },
       ""},
      {"a link put where nothing stood", false,
       [](const fs::path& root) {
         fs::create_symlink(root / "elsewhere" / "victim", root / "chosen" / "out.pdf");
       },
       "the destination changed while saving"},
      {"a link put over the checked file", true,
       [](const fs::path& root) {
         fs::remove(root / "chosen" / "out.pdf");
         fs::create_symlink(root / "elsewhere" / "victim", root / "chosen" / "out.pdf");
       },
       ""},
  };
  for (const Case& c : cases) {
    test_support::TempDir root;
    fs::create_directory(root / "chosen");
    fs::create_directory(root / "elsewhere");
    ASSERT_TRUE(base::write_file_atomically(root / "elsewhere" / "victim", "victim"));
    if (c.destination_exists) {
      ASSERT_TRUE(base::write_file_atomically(root / "chosen" / "out.pdf", "old"));
    }
    const auto result = write_save_destination(root / "chosen" / "out.pdf", "saved bytes",
                                               [&] { c.swap(root.path()); });
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.name << ": " << (result ? "" : result.error());
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
    // In every case the file the link points at keeps its content, and nothing named out.pdf
    // appears in the other folder.
    EXPECT_EQ(read(root / "elsewhere" / "victim"), "victim") << c.name;
    EXPECT_FALSE(fs::exists(root / "elsewhere" / "out.pdf")) << c.name;
  }
}

// Polls like the frame pump until the picker has answered.
template <class Poll>
auto poll_until_answered(Poll poll) {
  // The answer starts empty and is polled again until it converts to true, for at most 10 seconds.
  // It may still be empty on return, so every caller asserts it.
  decltype(poll()) answer{};
  test_support::repeat_until([&] { answer = poll(); }, [&] { return static_cast<bool>(answer); },
                             std::chrono::seconds(10));
  return answer;
}

std::optional<std::string> status_of(const mail::SharedMailState& state) {
  return state.read([](const mail::MailState& s) { return s.status; });
}

// A failure is marked as one where it happens, whatever its words.
mail::StatusKind kind_of(const mail::SharedMailState& state) {
  // No status at all counts as Plain.
  return state.read(
      [](const mail::MailState& s) { return s.status ? s.status->kind : mail::StatusKind::Plain; });
}

TEST(AttachmentSaver, APickedPathGetsTheBytesAndTheStatusSaysWhere) {
  test_support::TempDir dir;
  zelk_ui::launch::PickerAnswers answers;
  const zelk_ui::portal::ScriptedPicker scripted(answers);
  const std::string pdf = "%PDF-1.4 tiny spanning tree sketch\n%%EOF\n";
  const mail::SharedMailState state =
      state_with_attachment(downloaded("spanning-tree.pdf", pdf)).into_shared();
  // The answer is queued before start, so the picker can answer on the first polls.
  answers.push(dir / "saved.pdf");

  base::FileWriter writer;
  mail::app::AttachmentSaver saver;
  // An accepted start returns nullopt and posts the prompt. A second start while the first save is
  // pending answers kSaveInProgress.
  EXPECT_EQ(saver.start(state, id(1), 0), std::nullopt);
  EXPECT_EQ(status_of(state), "Choose where to save the attachment");
  EXPECT_EQ(saver.start(state, id(1), 0), mail::app::kSaveInProgress);
  const auto finished = poll_until_answered([&] { return saver.poll(state, writer); });
  ASSERT_TRUE(finished);
  const std::string text = "Saved spanning-tree.pdf to " + (dir / "saved.pdf").string();
  EXPECT_EQ(std::get<mail::app::SaveDone>(finished->outcome).text, text);
  EXPECT_EQ(status_of(state), text);
  // The resource names the message id and the attachment index, separated by colons.
  EXPECT_EQ(finished->resource, "mail.attachment:" + id(1).to_string() + ":0");
  EXPECT_EQ(read(dir / "saved.pdf"), pdf);
  EXPECT_FALSE(saver.busy());
}

TEST(AttachmentSaver, EveryOtherAnswerEndsInItsStatusLine) {
  test_support::TempDir dir;
  ASSERT_TRUE(base::write_file_atomically(dir / "target", "keep"));
  fs::create_symlink(dir / "target", dir / "link.pdf");
  struct Case {
    const char* name;
    // A queued nullopt makes the picker report a cancellation.
    std::optional<fs::path> pick;  // none: cancelled
    std::string status;
    mail::StatusKind kind;
  };
  const Case cases[] = {
      {"cancelled", std::nullopt, "Attachment save cancelled", mail::StatusKind::Plain},
      {"a link", dir / "link.pdf",
       "Couldn’t save a.pdf: refusing to overwrite a symbolic-link destination",
       mail::StatusKind::Failure},
  };
  for (const Case& c : cases) {
    zelk_ui::launch::PickerAnswers answers;
    const zelk_ui::portal::ScriptedPicker scripted(answers);
    answers.push(c.pick);
    const mail::SharedMailState state =
        state_with_attachment(downloaded("a.pdf", "bytes")).into_shared();
    base::FileWriter writer;
    mail::app::AttachmentSaver saver;
    ASSERT_EQ(saver.start(state, id(1), 0), std::nullopt) << c.name;
    ASSERT_TRUE(poll_until_answered([&] { return saver.poll(state, writer); })) << c.name;
    EXPECT_FALSE(saver.busy()) << c.name;
    EXPECT_EQ(status_of(state), c.status) << c.name;
    EXPECT_EQ(kind_of(state), c.kind) << c.name;
  }
  EXPECT_EQ(read(dir / "target"), "keep");
}

TEST(AttachmentSaver, ARefusedAttachmentOpensNoPicker) {
  zelk_ui::launch::PickerAnswers answers;
  const zelk_ui::portal::ScriptedPicker scripted(answers);
  const mail::SharedMailState state =
      state_with_attachment(downloaded("big.iso", std::string(33'554'433, 'b'))).into_shared();
  mail::app::AttachmentSaver saver;
  // A refused attachment returns its error text from start, opens no picker and posts no status.
  EXPECT_EQ(saver.start(state, id(1), 0),
            "big.iso is too large to save here; open it in Files instead");
  EXPECT_FALSE(saver.picker_open());
  EXPECT_EQ(status_of(state), std::nullopt);
  const mail::SharedMailState small = state_with_attachment(downloaded("a.pdf", "x")).into_shared();
  // With another save waiting, start answers kSaveInProgress without opening a picker, even for a
  // small attachment that could be saved.
  EXPECT_EQ(saver.start(small, id(1), 0, mail::app::OtherSave::Waiting),
            mail::app::kSaveInProgress);
  EXPECT_FALSE(saver.picker_open());
}

TEST(AttachmentAttacher, APickedFileIsStagedAndHandedToTheComposer) {
  test_support::TempDir dir;
  ASSERT_TRUE(base::write_file_atomically(dir / "notes.txt", "meeting notes"));
  // The blob store is opened on demand through this source, and no_store models a store that
  // cannot be opened.
  const mail::app::BlobStoreSource blobs = [&] { return zelk_doc::BlobStore::open(dir / "blobs"); };
  const mail::app::BlobStoreSource no_store = [] {
    return std::expected<zelk_doc::BlobStore, std::string>(std::unexpect,
                                                           "no place for attachments");
  };
  std::vector<mail::DraftAttachment> added;
  const mail::app::AddToComposer composer =
      [&](const mail::DraftAttachment& a) -> std::expected<void, std::string> {
    added.push_back(a);
    return {};
  };
  const mail::app::AddToComposer full =
      [](const mail::DraftAttachment&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("draft is full"));
  };
  struct Case {
    const char* name;
    std::optional<fs::path> pick;
    const mail::app::AddToComposer* add;
    const mail::app::BlobStoreSource* store;
    std::string status;
    std::size_t added;
    // Defaults to Failure, so only the plain outcomes need to name their kind.
    mail::StatusKind kind = mail::StatusKind::Failure;
  };
  // An empty callback stands for a composer that was closed before the picker answered.
  const mail::app::AddToComposer closed;
  const Case cases[] = {
      {"composer open", dir / "notes.txt", &composer, &blobs, "Attached notes.txt", 1,
       mail::StatusKind::Plain},
      {"composer closed meanwhile", dir / "notes.txt", &closed, &blobs,
       "Attachment selection cancelled because the composer was closed", 0,
       mail::StatusKind::Plain},
      {"the composer refuses it", dir / "notes.txt", &full, &blobs,
       "Couldn’t attach notes.txt: draft is full", 0},
      {"no blob store", dir / "notes.txt", &composer, &no_store,
       "Couldn’t attach notes.txt: no place for attachments", 0},
      {"a folder", dir / "blobs", &composer, &blobs,
       "Couldn’t open attachment picker: could not open " + (dir / "blobs").string() +
           ": not a regular file",
       0},
      {"cancelled", std::nullopt, &composer, &blobs, "Attachment selection cancelled", 0,
       mail::StatusKind::Plain},
  };
  for (const Case& c : cases) {
    added.clear();
    zelk_ui::launch::PickerAnswers answers;
    const zelk_ui::portal::ScriptedPicker scripted(answers);
    answers.push(c.pick);
    const mail::SharedMailState state = state_fixture::state_of({}).into_shared();
    mail::app::AttachmentAttacher attacher;
    attacher.open(state);
    EXPECT_EQ(status_of(state), "Choose a file to attach") << c.name;
    // A second open while the picker is up posts a status instead of opening another picker.
    attacher.open(state);
    EXPECT_EQ(status_of(state), "Attachment picker is already open") << c.name;
    ASSERT_TRUE(poll_until_answered([&] { return attacher.poll(state, *c.store, *c.add); }))
        << c.name;
    EXPECT_EQ(status_of(state), c.status) << c.name;
    EXPECT_EQ(kind_of(state), c.kind) << c.name;
    ASSERT_EQ(added.size(), c.added) << c.name;
    if (c.added == 1) {
      EXPECT_EQ(added[0].filename, "notes.txt");
      // 13 is the byte length of "meeting notes", and the content id names the blob by its BLAKE3
      // hash.
      EXPECT_EQ(added[0].size, 13u);
      EXPECT_TRUE(added[0].content_id.starts_with("mail-attachment:blake3:"));
    }
    // Every outcome, including a failure or a cancellation, leaves the picker closed.
    EXPECT_FALSE(attacher.picker_open()) << c.name;
  }
}

}  // namespace
