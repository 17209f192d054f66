#pragma once
// Answers a script's operation, resource and search calls the way the toolkit would make them,
// as one line of compact JSON each, so a headless run can be checked from outside.
#include <string>

#include "document/document.hpp"
#include "ui/launch/script.hpp"
#include "ui/widget.hpp"

namespace zelk_ui::launch {

// Searches take the first provider the root creates, at most this many results.
inline constexpr std::size_t kScriptSearchLimit = 50;

// {"admit":...}, {"start":...}, {"resolve":...}, {"take":...}, {"resources":[...]},
// {"resource":...} or {"search":[...]}.
std::string answer_query(Widget& root, zelk_document::Document& doc, const ScriptQuery& query);

}  // namespace zelk_ui::launch
