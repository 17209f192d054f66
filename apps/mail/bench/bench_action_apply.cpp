// The cost of the bounded per-action work on a mailbox document of realistic size: one action
// over the 256-id bound, the purge check pass, the per-frame overlay, and saving and loading.
#include <benchmark/benchmark.h>

#include "doc/local_store.hpp"
#include "mail_actions/apply_action.hpp"

namespace {

namespace doc = mail::doc;

// The last group is 100000000000 + n, so for the counts used here it stays twelve digits and each
// n gives a distinct id; for example, n = 7 gives "00000000-0000-4000-8000-100000000007".
std::string id(int n) {
  return "00000000-0000-4000-8000-" + std::to_string(100000000000 + n);
}

// Each message is marked present, filed in the given folder and left unread, and the document is
// committed once after all the edits.
zelk_document::Document mailbox(int messages, mail::FolderRole folder) {
  zelk_document::Document d;
  for (int i = 0; i < messages; ++i) {
    doc::mark_message_present(d, id(i));
    doc::set_message_folder(d, id(i), folder);
    doc::set_message_read(d, id(i), false);
  }
  d.commit();
  return d;
}

// These are the same ids that mailbox() creates, in the same order, so the first n always name
// present messages when n is no more than the mailbox size.
std::vector<std::string> ids(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(id(i));
  return out;
}

void BM_SetRead256Of5000(benchmark::State& state) {
  const auto prototype = mailbox(5000, mail::FolderRole::Inbox);
  // The list names 300 ids, more than 256, so the action carries more ids than the bound.
  const mail::MailAction read = mail::action::SetRead{ids(300), true};
  auto d = prototype;
  for (auto _ : state) {
    state.PauseTiming();
    // Resetting from the prototype keeps every iteration starting with all 5000 messages unread,
    // rather than with the previous iteration's result.
    d = prototype;  // the old copy is released while paused too
    state.ResumeTiming();
    benchmark::DoNotOptimize(mail::actions::apply_mail_action(read, d));
  }
}
BENCHMARK(BM_SetRead256Of5000);

void BM_PurgeRefusedAfterCheckPass(benchmark::State& state) {
  auto d = mailbox(5000, mail::FolderRole::Trash);
  auto list = ids(256);
  // No message was ever created under "absent", so the list names 255 present Trash messages and
  // one missing one.
  list.back() = "absent";
  const mail::MailAction purge = mail::action::Purge{list};
  for (auto _ : state) benchmark::DoNotOptimize(mail::actions::apply_mail_action(purge, d));
}
BENCHMARK(BM_PurgeRefusedAfterCheckPass);

void BM_OverlayUnchanged5000(benchmark::State& state) {
  const auto d = mailbox(5000, mail::FolderRole::Inbox);
  // Each stored message carries only an id, the same id that the document holds, so the store and
  // the document cover the same 5000 messages.
  mail::MailStore store(mail::StoredConfig{});
  for (int i = 0; i < 5000; ++i) {
    mail::MailMessage m;
    m.id = base::Uuid::parse(id(i)).value();
    store.upsert(std::move(m));
  }
  for (auto _ : state) doc::apply_local_flags(d, store);
}
BENCHMARK(BM_OverlayUnchanged5000);

void BM_SaveLoad5000(benchmark::State& state) {
  auto d = mailbox(5000, mail::FolderRole::Inbox);
  for (auto _ : state) {
    auto loaded = zelk_document::Document::load(d.save());
    benchmark::DoNotOptimize(loaded);
  }
  // The label saves the document once more, after the loop, so producing it stays out of the
  // timing.
  state.SetLabel(std::to_string(d.save().size()) + " bytes");
}
BENCHMARK(BM_SaveLoad5000);

}  // namespace

BENCHMARK_MAIN();
