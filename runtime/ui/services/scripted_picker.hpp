#pragma once
// While a `ScriptedPicker` exists, file pickers take their answers from a headless run's script: a
// queued path, a queued cancel, or, when nothing is queued, a cancel. Header-only, so that the
// launcher can install one without linking the portal. The answers must outlive the scope.
#include <mutex>
#include <optional>
#include <utility>

#include "ui/launch/picker_answers.hpp"

namespace zelk_ui::portal {

namespace detail {
// The one piece of process state of the pickers: which script, if any, answers them. Held for
// the whole take, so that a scope cannot end under a picker that is reading it.
struct ScriptedSlot {
  std::mutex mutex;
  launch::PickerAnswers* answers = nullptr;
};
inline ScriptedSlot& scripted_slot() {
  static ScriptedSlot slot;
  return slot;
}
}  // namespace detail

class ScriptedPicker {
 public:
  explicit ScriptedPicker(launch::PickerAnswers& answers) {
    auto& slot = detail::scripted_slot();
    std::lock_guard lock(slot.mutex);
    previous_ = std::exchange(slot.answers, &answers);
  }
  ~ScriptedPicker() {
    auto& slot = detail::scripted_slot();
    std::lock_guard lock(slot.mutex);
    slot.answers = previous_;
  }
  ScriptedPicker(const ScriptedPicker&) = delete;
  ScriptedPicker& operator=(const ScriptedPicker&) = delete;

  // None when no script answers; otherwise the script's answer (none: cancelled).
  static std::optional<launch::PickerAnswers::Answer> take() {
    auto& slot = detail::scripted_slot();
    std::lock_guard lock(slot.mutex);
    if (slot.answers == nullptr) return std::nullopt;
    auto answer = slot.answers->take();
    if (!answer) return launch::PickerAnswers::Answer{};
    return std::move(*answer);
  }

 private:
  launch::PickerAnswers* previous_;
};

}  // namespace zelk_ui::portal
