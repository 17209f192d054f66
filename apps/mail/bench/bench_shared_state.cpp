// What one key press or click costs the UI thread in the shared state: a selection step (which
// rebuilds the list rows), the reader's conversation, and building the sample mailbox that every
// launch scene starts from.
#include <benchmark/benchmark.h>

#include <string>

#include "sample/sample_mailbox.hpp"
#include "state/mail_state.hpp"

namespace {

// Conversations of three: a start and two replies, dated a minute apart, all in the Inbox.
mail::MailState generated_state(std::size_t count) {
  mail::MailStore store{mail::StoredConfig{}};
  for (std::size_t i = 0; i < count; ++i) {
    mail::MailMessage m;
    m.id = base::Uuid::new_v4();
    const std::size_t thread = i / 3;
    const std::string root = "thread-" + std::to_string(thread) + "@example.com";
    m.subject = (i % 3 == 0 ? "" : "Re: ") + std::string("Topic ") + std::to_string(thread);
    if (i % 3 == 0) {
      m.message_id = root;
    } else {
      m.message_id = "reply-" + std::to_string(i) + "@example.com";
      m.in_reply_to = root;
    }
    m.text_body = "Body of message " + std::to_string(i);
    m.date = 28'000'000 + static_cast<std::int64_t>(i);
    store.upsert(std::move(m));
  }
  return mail::MailState(mail::AccountList{}, std::move(store), nullptr);
}

void BM_MoveSelection(benchmark::State& bench) {
  mail::MailState state = generated_state(static_cast<std::size_t>(bench.range(0)));
  state.select_first_thread();
  std::int32_t step = 1;
  for (auto _ : bench) {
    state.move_selection(step);
    step = -step;
    benchmark::DoNotOptimize(state.selected);
  }
}
BENCHMARK(BM_MoveSelection)->Arg(256)->Arg(4'096)->Unit(benchmark::kMicrosecond);

void BM_SelectedConversation(benchmark::State& bench) {
  mail::MailState state = generated_state(static_cast<std::size_t>(bench.range(0)));
  state.select_first_thread();
  for (auto _ : bench) benchmark::DoNotOptimize(state.selected_conversation());
}
BENCHMARK(BM_SelectedConversation)->Arg(256)->Arg(4'096)->Unit(benchmark::kMicrosecond);

void BM_SampleState(benchmark::State& bench) {
  for (auto _ : bench) benchmark::DoNotOptimize(mail::sample::sample_mail_state(nullptr));
}
BENCHMARK(BM_SampleState)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
