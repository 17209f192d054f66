#pragma once
// The running application as the start hook sees it: the window title and the action registry.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "actions/registry.hpp"
#include "ui/launch/picker_answers.hpp"

namespace zelk_ui::launch {

class App {
 public:
  void set_window_title(std::string title) {
    title_ = std::move(title);
    title_changed_ = true;
  }
  const std::string& window_title() const { return title_; }
  // True once after each title change; hosts use it to update the window.
  bool take_title_change() { return std::exchange(title_changed_, false); }

  zelk_actions::ActionRegistry& action_registry_mut() { return registry_; }
  const zelk_actions::ActionRegistry& action_registry() const { return registry_; }

  // Answers that a replayed script gives to file pickers, in order.
  PickerAnswers& picker_answers() { return picker_answers_; }

 private:
  std::string title_;
  bool title_changed_ = false;
  zelk_actions::ActionRegistry registry_;
  PickerAnswers picker_answers_;
};

}  // namespace zelk_ui::launch
