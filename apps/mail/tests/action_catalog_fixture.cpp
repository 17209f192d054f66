/*
 * Renders action catalogue resources as indented text and compares it with golden files; it also
 * finds an action or child by id. render works depth-first: each resource line is followed by its
 * actions' declarations, then by what each action yields or refuses for one fixed argument set,
 * then by its children one level deeper. Fresh version-4 UUIDs in the yielded bytes are masked, so
 * renderings repeat exactly. expect_golden compares against a checked-in file, or rewrites it when
 * MAIL_UPDATE_GOLDEN is "1".
 */
#include "action_catalog_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "base/json.hpp"
#include "support/temp_dir.hpp"

namespace action_catalog_test {
namespace {

using zelk_actions::ActionClass;

const char* class_name(ActionClass c) {
  switch (c) {
    case ActionClass::DocumentChange:
      return "document";
    case ActionClass::EffectOperation:
      return "effect";
    case ActionClass::ViewOperation:
      return "view";
  }
  // Reached only for a value outside the three listed classes.
  return "?";
}

// The ids mix padding, a duplicate, a number and an empty string, and value is padded. The golden
// files therefore show how every action trims and filters these inputs. value() takes the parse
// result directly, since this fixed text is expected to parse.
zelk_actions::ActionArgs golden_args() {
  return zelk_actions::ActionArgs::from_json(base::json::parse(R"({
    "ids": [" m-1 ", "m-2", "m-1", 7, ""],
    "value": "  Plans  ",
    "to": "ana@example.com", "subject": "Sync", "body": "Agenda", "calendar_ics": "BEGIN:VCALENDAR"
  })")
                                                 .value());
}

std::string mask_fresh_ids(const std::string& text) {
  // Matches only lower-case version-4 text: the third group must start with 4 and the fourth with
  // 8, 9, a or b. A fixed id such as "6f1c2a8e-93b4-1d5e-…" therefore stays visible. The regex is
  // static, so it is built once.
  static const std::regex uuid(
      "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_replace(text, uuid, "<fresh uuid>");
}

}  // namespace

std::string render(const zelk_actions::Resource& r, int depth) {
  // Two spaces per level, so depth 2 indents a resource by four spaces and its actions by six.
  const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
  std::string out = pad + "resource " + r.id + " | " + r.kind + " | " + r.title + "\n";
  for (const zelk_actions::ActionSpec& a : r.actions) {
    out += pad + "  action " + a.id + " | " + a.title + " | " + class_name(a.action_class);
    if (a.local_first) out += " | hint";
    if (a.is_destructive) out += " | destructive";
    out += "\n";
    if (a.placeholder) out += pad + "    placeholder " + *a.placeholder + "\n";
    for (const zelk_actions::ActionParam& p : a.params) {
      out += pad + "    param " + p.name + " " +
             (p.kind == zelk_actions::ParamKind::Array ? "array" : "text") + " \"" + p.description +
             "\"";
      if (p.schema) out += " schema " + base::json::dump(*p.schema);
      // Two digits, required then repeated; "10" means required and not repeated.
      out += std::string(" flags ") + (p.required ? "1" : "0") + (p.repeated ? "1" : "0") + "\n";
    }
    if (a.contract) {
      out += pad + "    contract";
      for (const std::string& tag : a.contract->tags) out += " " + tag;
      if (a.contract->kind) out += " kind " + *a.contract->kind;
      out += "\n";
    }
    if (a.payload_kind) out += pad + "    payload kind " + *a.payload_kind + "\n";
    if (a.unavailable) {
      out += pad + "    unavailable " + a.unavailable->code + " " + a.unavailable->message + "\n";
    }
    // Every action is invoked during rendering, so a change in a payload or a refusal also shows
    // up as a golden diff.
    const zelk_actions::EncodedAction yielded = a.invoke(golden_args());
    if (yielded) {
      out += pad + "    yields " + yielded->kind + " " + mask_fresh_ids(yielded->bytes) + "\n";
    } else {
      out += pad + "    refuses " + yielded.error().code + " " + yielded.error().message + "\n";
    }
  }
  for (const zelk_actions::Resource& child : r.children) out += render(child, depth + 1);
  return out;
}

std::string render(const std::vector<zelk_actions::Resource>& resources) {
  std::string out;
  for (const auto& r : resources) out += render(r);
  return out;
}

void expect_golden(const std::string& name, const std::string& actual) {
  const std::string relative = "apps/mail/tests/golden/action_catalog/" + name;
  // Only the exact text "1" rewrites. The file is written under the source tree and the comparison
  // is skipped, so that run passes whatever it rendered.
  if (const char* update = std::getenv("MAIL_UPDATE_GOLDEN");
      update && std::string(update) == "1") {
    std::ofstream(test_support::source_dir() / relative, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(actual, test_support::read_source_file(relative)) << "golden file " << relative;
}

// Returns the first match, as a pointer into r that lives only as long as r; it gives nullptr when
// no id matches.
const zelk_actions::ActionSpec* find_action(const zelk_actions::Resource& r, std::string_view id) {
  for (const auto& a : r.actions) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

const zelk_actions::Resource* find_child(const zelk_actions::Resource& r, std::string_view id) {
  for (const auto& c : r.children) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

}  // namespace action_catalog_test
