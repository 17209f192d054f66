/*
 * Tests the file picker against each kind of answerer. Queued answers go through
 * launch::PickerAnswers and a ScriptedPicker; one test has no answerer at all; another uses a fake
 * zenity script put on PATH that records its arguments. NoChooser points the session bus at a
 * missing socket and PATH at an empty folder, so no chooser on the host can take part. save and
 * open send fixed requests, and a timeout becomes a failure.
 */
#include "ui/services/file_portal.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/atomic_file.hpp"
#include "support/temp_dir.hpp"
#include "ui/launch/picker_answers.hpp"

namespace zelk_ui::portal {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;

// A picker that never answers becomes a PickFailed after 10 seconds, so a hung case fails its
// comparison instead of blocking the run.
template <class T>
PickAnswer<T> answer_of(PortalRequest<T> request) {
  auto answer = request.wait_for(10s);
  if (!answer) return PickFailed{"no answer within the test's limit"};
  return std::move(*answer);
}

PickAnswer<path> save(std::string name = "report.pdf") {
  return answer_of(PickRequest::save("Save attachment", "Save", std::move(name))
                       .thread_name("mail-portal-save-attachment")
                       .filter(FileFilter::all_files())
                       .send());
}

PickAnswer<OpenedFile> open() {
  return answer_of(PickRequest::open("Attach file", "Attach")
                       .thread_name("mail-portal-stage-attachment")
                       .filter(FileFilter::all_files())
                       .send_open_file());
}

// No desktop portal and no zenity, whatever the machine running the tests has.
struct NoChooser {
  test_support::TempDir empty;
  test_support::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zelk-bus"};
  // empty must be declared before path because path is initialised from it, and members initialise
  // in declaration order.
  test_support::ScopedEnv path{"PATH", empty.path().c_str()};
};

TEST(FilePortal, ScriptedAnswersForSaveOpenAndCancel) {
  test_support::TempDir dir;
  ASSERT_TRUE(base::write_file_atomically(dir / "notes.txt", "hello"));
  NoChooser no_chooser;
  launch::PickerAnswers answers;
  ScriptedPicker scripted(answers);

  struct Case {
    const char* name;
    // The outer optional says whether to queue anything; an inner nullopt queues a cancel.
    std::optional<std::optional<path>> queued;  // none: nothing queued
    PickAnswer<path> expected;
  };
  const Case cases[] = {
      {"a chosen destination", std::optional<path>(dir / "out.pdf"), dir / "out.pdf"},
      {"a cancelled picker", std::optional<path>(), PickCancelled{}},
      {"nothing queued cancels", std::nullopt, PickCancelled{}},
  };
  for (const auto& c : cases) {
    if (c.queued) answers.push(*c.queued);
    EXPECT_EQ(save(), c.expected) << c.name;
  }

  answers.push(dir / "notes.txt");
  auto opened = open();
  ASSERT_TRUE(std::holds_alternative<OpenedFile>(opened));
  auto& file = std::get<OpenedFile>(opened);
  EXPECT_EQ(file.display_name(), "notes.txt");
  // into_file hands over the descriptor, so the test closes it. buffer starts zeroed, so after the
  // 5-byte read it still ends as a C string.
  const int fd = std::move(file).into_file();
  char buffer[8] = {};
  EXPECT_EQ(::read(fd, buffer, sizeof buffer), 5);
  ::close(fd);
  EXPECT_EQ(std::string(buffer), "hello");

  answers.push(dir / "missing.txt");
  const auto missing = open();
  ASSERT_TRUE(std::holds_alternative<PickFailed>(missing));
  EXPECT_TRUE(std::get<PickFailed>(missing).message.starts_with("could not open "))
      << std::get<PickFailed>(missing).message;
  answers.push(std::nullopt);
  EXPECT_TRUE(std::holds_alternative<PickCancelled>(open()));
}

TEST(FilePortal, OpensOnlyRegularFilesAndNeverWaitsOnAPipe) {
  test_support::TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  // Opening a FIFO for reading blocks until a writer appears, so this case hangs the test if open
  // waits on it.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  NoChooser no_chooser;
  launch::PickerAnswers answers;
  ScriptedPicker scripted(answers);
  struct Case {
    const char* name;
    path chosen;
  };
  const Case cases[] = {
      {"a folder", dir / "folder"},
      {"a named pipe nobody writes to", dir / "pipe"},
  };
  for (const auto& c : cases) {
    answers.push(c.chosen);
    const auto opened = open();
    ASSERT_TRUE(std::holds_alternative<PickFailed>(opened)) << c.name;
    EXPECT_EQ(std::get<PickFailed>(opened).message,
              "could not open " + c.chosen.string() + ": not a regular file")
        << c.name;
  }
}

TEST(FilePortal, FailsWithATextWhenNothingCanAsk) {
  NoChooser no_chooser;
  // No ScriptedPicker exists here, so nothing queued can answer, and neither a portal nor zenity
  // is reachable.
  EXPECT_EQ(save(), (PickAnswer<path>{PickFailed{std::string(kNoFileChooser)}}));
  const auto opened = open();
  ASSERT_TRUE(std::holds_alternative<PickFailed>(opened));
  EXPECT_EQ(std::get<PickFailed>(opened).message, kNoFileChooser);
}

TEST(FilePortal, AsksZenityWithArgumentsAndReadsItsAnswer) {
  test_support::TempDir bin;
  const path record = bin / "args";
  struct Case {
    const char* name;
    std::string body;  // what the fake zenity does after recording its arguments
    PickAnswer<path> expected;
  };
  // Exit 1, and exit 0 with no output, both count as cancelling. Any other code fails with what
  // zenity wrote to stderr.
  const Case cases[] = {
      {"a chosen file", "printf '%s\\n' '/home/u/My Report.pdf'; exit 0",
       path("/home/u/My Report.pdf")},
      {"Cancel", "exit 1", PickCancelled{}},
      {"closed without a path", "exit 0", PickCancelled{}},
      {"a crash", "printf 'boom\\n' >&2; exit 3", PickFailed{"zenity failed: boom"}},
  };
  NoChooser no_chooser;
  // Declared after no_chooser, this replaces its empty PATH with the folder holding the fake
  // zenity, and it is undone first.
  test_support::ScopedEnv path_env("PATH", bin.path().c_str());
  for (const auto& c : cases) {
    const path fake = bin / "zenity";
    // The fake writes each argument on its own line to record, then runs the case's body. It is
    // rewritten for every case.
    ASSERT_TRUE(base::write_file_atomically(
        fake, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() +
                  "'\n" + c.body + "\n"));
    ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
    // The quote and $(x) in the name must reach zenity as one unchanged argument, which the
    // recorded list checks.
    EXPECT_EQ(save("a'b $(x).pdf"), c.expected) << c.name;
    const auto args = base::read_file(record);
    ASSERT_TRUE(args) << c.name;
    EXPECT_EQ(*args,
              "--file-selection\n--title=Save attachment\n--save\n--filename=a'b $(x).pdf\n"
              "--file-filter=All files | *\n")
        << c.name;
  }
  // Texts that could break the argument list are refused before anything runs.
  EXPECT_EQ(save("two\nlines"),
            (PickAnswer<path>{PickFailed{"the picker's texts hold control characters"}}));
}

}  // namespace
}  // namespace zelk_ui::portal
