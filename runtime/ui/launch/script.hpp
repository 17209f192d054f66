#pragma once
// Input scripts for headless runs and tests, one command a line ('#' starts a comment):
//   move X Y                 pointer to physical pixel (X, Y)
//   press [primary|other]    button down; release [primary|other] button up
//   pointer-lost             the window loses the pointer (focus gone, or left with a button held)
//   key NAME [shift] [ctrl] [alt] [super]   a named key (Enter, Escape, ...) or one character,
//                            pressed and released with those modifiers held
//   type TEXT                each character of TEXT (rest of the line) pressed and released
//   scroll lines DX DY | scroll pixels DX DY
//   action ADDRESS [activate|focus|toggle|increment|decrement|expand|collapse|set TEXT]
//   wait MS                  advance the clock, drawing the frames the widget asks for
//   frames N                 draw N frames
//   png FILE | a11y FILE     write the current frame or accessibility tree
//   pick PATH | pick-cancel  queue an answer for the next file picker
//   quit                     ask the window to close
// What the toolkit's action framework and search would ask the application; each answer is one
// JSON line, appended to the results file (stdout until one is named):
//   results FILE             where the answers go from now on (the file is started afresh)
//   operation admit LEVEL KIND PAYLOAD
//   operation start TICKET LEVEL KIND PAYLOAD
//   operation resolve TICKET LEVEL KIND PAYLOAD
//                            LEVEL is 0|1|2 or none|portal|mutable; PAYLOAD is the rest of the
//                            line, as bytes
//   operation take TICKET [cancel]
//   resources | resource ID | search TEXT
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/event.hpp"
#include "ui/operation.hpp"
#include "ui/semantic_action.hpp"

namespace zelk_ui::launch {

struct ScriptEvent {
  Event event;
  Modifiers modifiers;
};
struct ScriptAction {
  SemanticAction action;
};
struct ScriptWait {
  std::uint32_t milliseconds = 0;
};
struct ScriptFrames {
  std::uint32_t count = 0;
};
struct ScriptPng {
  std::filesystem::path path;
};
struct ScriptA11y {
  std::filesystem::path path;
};
struct ScriptPick {
  std::optional<std::filesystem::path> path;  // none: the picker is cancelled
};
struct ScriptQuit {};
struct ScriptResults {
  std::filesystem::path path;
};

// The operation, resource and search calls a script can make.
struct QueryAdmit {
  AccessLevel level = AccessLevel::None;
  std::string kind;
  std::string payload;
};
struct QueryStart {
  std::uint64_t ticket = 0;
  AccessLevel level = AccessLevel::None;
  std::string kind;
  std::string payload;
};
struct QueryResolve {
  std::uint64_t ticket = 0;
  AccessLevel level = AccessLevel::None;
  std::string kind;
  std::string payload;
};
struct QueryTake {
  std::uint64_t ticket = 0;
  bool cancel = false;
};
struct QueryResources {};
struct QueryResource {
  std::string id;
};
struct QuerySearch {
  std::string text;
};
struct ScriptQuery {
  std::variant<QueryAdmit, QueryStart, QueryResolve, QueryTake, QueryResources, QueryResource,
               QuerySearch>
      query;
};

using ScriptCommand = std::variant<ScriptEvent, ScriptAction, ScriptWait, ScriptFrames, ScriptPng,
                                   ScriptA11y, ScriptPick, ScriptQuit, ScriptResults, ScriptQuery>;

// Scripts larger than this are refused whole.
inline constexpr std::size_t kMaxScriptBytes = 1024 * 1024;

// The whole script, or the first bad line's error ("line N: ...").
std::expected<std::vector<ScriptCommand>, std::string> parse_script(std::string_view text);

}  // namespace zelk_ui::launch
