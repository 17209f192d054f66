#pragma once
// Scripted answers for file pickers: headless runs cannot show a dialog, so a script queues what
// the user "chose". An answer is a path, or none for a cancelled picker. Thread-safe: pickers run
// on their own threads.
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>

namespace zelk_ui::launch {

class PickerAnswers {
 public:
  using Answer = std::optional<std::filesystem::path>;

  void push(Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  // The next queued answer; none when the script queued nothing (the picker should then cancel).
  std::optional<Answer> take() {
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return std::nullopt;
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
};

}  // namespace zelk_ui::launch
