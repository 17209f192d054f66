// Every launch scene opened headless as a user starts it, with its preset applied: each writes its
// picture and accessibility dump (kept under all_scenes/ in the test's working directory, to open
// by hand), the picture has the scene's window size, and the dump shows the few facts that make
// the scene what it is: its surface, its counts and its status.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/json.hpp"
#include "scenes/launch_scenes.hpp"
#include "scenes/mail_launch_spec.hpp"
#include "ui/launch/run.hpp"

namespace {

namespace fs = std::filesystem;
using base::json::Value;

// A node somewhere in the dump: its role and label (empty: any), and optionally its value, its
// number of children and whether it has the focus. `present` false: no such node may exist.
struct Probe {
  std::string role;
  std::string label;
  std::optional<std::string> value = std::nullopt;
  std::optional<std::size_t> children = std::nullopt;
  bool focused = false;
  bool present = true;
};

// The expected root of one scene's dump (its description is compared only when set), with the
// probes searched for anywhere beneath it.
struct SceneFacts {
  std::string scene;
  std::string root_role;
  std::string root_label;
  std::optional<std::string> root_description;
  std::vector<Probe> probes;
};

// Flattens the dump depth first, root included, so each probe is tried against every node whatever
// its depth. The pointers stay valid only while the parsed root lives.
void collect(const Value& node, std::vector<const Value*>& out) {
  out.push_back(&node);
  if (node.contains("children")) {
    for (const Value& child : node["children"]) collect(child, out);
  }
}

bool matches(const Value& node, const Probe& p) {
  if (node["role"] != p.role) return false;
  // An empty label stands for any: an absent probe then refuses every node of the role.
  if (!p.label.empty() && (!node["label"].is_string() || node["label"] != p.label)) return false;
  // A required value must be a string and must equal the probe's value. A node whose value is not
  // a string never matches.
  if (p.value && (!node["value"].is_string() || node["value"] != *p.value)) return false;
  if (p.children && node["children"].size() != *p.children) return false;
  // Focus is tested only when the probe asks for it, so a probe with focused false accepts a
  // focused node too.
  if (p.focused && node["states"]["focused"] != true) return false;
  return true;
}

// Answers {0, 0} when the file cannot be read as a PNG, so a missing picture fails the size check
// instead of stopping the test. Cairo returns an error surface in that case, which still reports
// its status and is destroyed here on both paths.
std::pair<int, int> png_size(const fs::path& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  std::pair<int, int> out{0, 0};
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    out = {cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
  }
  cairo_surface_destroy(s);
  return out;
}

// The root description shared by every scene that shows all three panes.
const std::string kThreeColumns = "Current view: folders, message list, and reading pane";
const std::string kSetupStatus =
    "Couldn’t connect to IMAP. Check the server, port, and TLS settings, then try again.";

// The shell's three panes over the sample Inbox; the list holds the bulk toggle, the search field
// and nine rows.
std::vector<Probe> three_panes(std::string reading) {
  // The reading pane is labelled "Reading: " followed by the subject passed in.
  return {{"tree", "Mail folders"},
          {"list", "Inbox messages", std::nullopt, 11},
          {"document", "Reading: " + reading}};
}

// One entry per launch scene, in the same order as kLaunchScenes, because the tests below pair the
// two by index.
std::vector<SceneFacts> scene_facts() {
  const std::string spatial = "Re: Spatial index rollout plan";
  std::vector<Probe> mid = three_panes(spatial);
  std::vector<Probe> html = three_panes("This week: spatial data at any scale");
  std::vector<Probe> preview = three_panes("Coffee before the 3 o'clock?");
  std::vector<Probe> loading = three_panes(spatial);
  // While syncing, the panes also carry a status line and a progress indicator.
  loading.push_back({"status", "Syncing Inbox…"});
  loading.push_back({"progress_indicator", "Syncing mail"});
  std::vector<Probe> offline = three_panes(spatial);
  offline.push_back({"status", "You’re offline · Showing downloaded mail"});
  std::vector<Probe> wide = three_panes(spatial);
  // Empty label and present false: the wide scene must contain no status node of any label.
  wide.push_back({"status", "", std::nullopt, std::nullopt, false, false});

  const std::vector<Probe> compose = {
      {"text_field", "To", "Mara Lindqvist <mara.lindqvist@example.com>"},
      {"text_field", "Subject", "Re: Launch plan for the spatial shell"},
      {"multiline_text_field", "Message body", std::nullopt, std::nullopt, true},
      {"button", "Send"}};
  const std::vector<Probe> setup_edit = {{"text_field", "Email address", "robin@example.com"},
                                         {"button", "Remove account"},
                                         {"button", "Save and verify"}};
  const std::vector<Probe> setup_add = {
      {"text_field", "Display name", "Jordan Reyes"},
      {"text_field", "Email address", "jordan.reyes@fastmail.com"},
      {"text_field", "IMAP server", "imap.fastmail.com", std::nullopt, true},
      {"button", "Remove account", std::nullopt, std::nullopt, false, false}};
  std::vector<Probe> error = setup_add;
  // The error scene is the add-account form with the connection failure shown as its status.
  error.push_back({"status", kSetupStatus});

  // Each entry gives the scene name, root role, root label, root description (nullopt: not
  // checked) and probes. The narrow scenes show one pane each, so they also assert that the other
  // panes are absent.
  return {
      {"wide", "application", "Mail", kThreeColumns, wide},
      {"narrow",
       "application",
       "Mail",
       "Current view: message list",
       {{"list", "Inbox messages", std::nullopt, 11},
        {"tree", "Mail folders", std::nullopt, std::nullopt, false, false}}},
      {"narrow_detail",
       "application",
       "Mail",
       "Current view: reading pane",
       {{"document", "Reading: " + spatial},
        {"list", "Inbox messages", std::nullopt, std::nullopt, false, false}}},
      {"narrow_drawer",
       "application",
       "Mail",
       "Current view: folder drawer",
       {{"tree", "Mail folders"}}},
      {"mid", "application", "Mail", kThreeColumns, mid},
      {"compose", "dialog", "Compose email", "Email composer", compose},
      {"compose_narrow", "dialog", "Compose email", "Email composer", compose},
      {"setup", "dialog", "Mail account setup", std::nullopt, setup_edit},
      {"setup_narrow", "dialog", "Mail account setup", std::nullopt, setup_edit},
      {"setup_add", "dialog", "Mail account setup", std::nullopt, setup_add},
      {"setup_oauth",
       "dialog",
       "Mail account setup",
       std::nullopt,
       {{"text_field", "Email address", "jordan.reyes@gmail.com", std::nullopt, true},
        {"button", "Sign in with provider"}}},
      {"firstrun",
       "application",
       "Mail",
       std::nullopt,
       {{"group", "Welcome to Mail"},
        {"list", "Inbox messages", std::nullopt, std::nullopt, false, false}}},
      {"html_mail", "application", "Mail", kThreeColumns, html},
      {"search",
       "application",
       "Mail",
       kThreeColumns,
       {{"list", "Search results in Inbox"}, {"document", "Reading: " + spatial}}},
      {"preview", "application", "Mail", kThreeColumns, preview},
      {"bulk",
       "application",
       "Mail",
       kThreeColumns,
       {{"group", "2 selected"}, {"list", "Inbox messages"}}},
      {"bulk_purge_confirmation",
       "dialog",
       "Delete permanently?",
       "2 trashed messages will be removed from this mailbox and cannot be recovered from the "
       "server.",
       {{"button", "Delete permanently"}, {"button", "Cancel"}}},
      {"reply",
       "dialog",
       "Compose email",
       "Email composer",
       {{"text_field", "To", "Jonas Weller <jonas.weller@example.com>"},
        {"text_field", "Subject", "Re: Coffee before the 3 o'clock?"}}},
      {"context_menu",
       "menu",
       "Message actions",
       std::nullopt,
       {{"menu_item", "Reply"}, {"menu_item", "Archive"}, {"menu_item", "Mark as junk"}}},
      {"loading", "application", "Mail", kThreeColumns, loading},
      {"empty",
       "application",
       "Mail",
       kThreeColumns,
       {{"list", "Inbox messages"}, {"group", "No conversation selected"}}},
      {"offline", "application", "Mail", kThreeColumns, offline},
      {"error", "dialog", "Mail account setup", std::nullopt, error},
  };
}

TEST(AllScenes, EveryNameIsCovered) {
  const auto facts = scene_facts();
  // Equal size and equal names at each index allow the second test to read kLaunchScenes[i]
  // alongside facts[i].
  ASSERT_EQ(facts.size(), mail::scenes::kLaunchScenes.size());
  for (std::size_t i = 0; i < facts.size(); ++i) {
    EXPECT_EQ(facts[i].scene, mail::scenes::kLaunchScenes[i].name);
  }
}

TEST(AllScenes, EachOpensWithItsPresetItsSizeAndItsFacts) {
  // Outputs stay under the working directory after the run so they can be opened by hand.
  const fs::path dir = fs::current_path() / "all_scenes";
  fs::create_directories(dir);
  const auto facts = scene_facts();
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const SceneFacts& f = facts[i];
    const auto& scene = mail::scenes::kLaunchScenes[i];
    SCOPED_TRACE(f.scene);
    const fs::path png = dir / (f.scene + ".png");
    const fs::path a11y = dir / (f.scene + ".json");
    // Earlier outputs are removed first, so a run that writes nothing cannot pass on the previous
    // run's files.
    fs::remove(png);
    fs::remove(a11y);
    // Runs the launcher with the same arguments a user would pass. A non-zero exit stops this
    // scene's checks.
    ASSERT_EQ(zelk_ui::launch::run(mail::scenes::mail_launch_spec(),
                                   {"--scene", f.scene, "--headless", "--png", png.string(),
                                    "--a11y", a11y.string()}),
              0);
    // The picture must match the scene's declared window size, converted from its size type to
    // int.
    EXPECT_EQ(png_size(png), (std::pair<int, int>{static_cast<int>(scene.size.width),
                                                  static_cast<int>(scene.size.height)}));

    const auto text = base::read_file(a11y);
    ASSERT_TRUE(text.has_value());
    const auto root = base::json::parse(*text);
    // A dump that fails to parse reports the parser's error text in the failure message.
    ASSERT_TRUE(root.has_value()) << root.error();
    EXPECT_EQ((*root)["role"], f.root_role);
    EXPECT_EQ((*root)["label"], f.root_label);
    if (f.root_description) {
      EXPECT_EQ((*root)["description"], *f.root_description);
    }

    std::vector<const Value*> nodes;
    collect(*root, nodes);
    for (const Probe& p : f.probes) {
      SCOPED_TRACE(p.role + " " + p.label);
      std::size_t found = 0;
      // Counts every matching node. A present probe needs at least one match, and an absent probe
      // needs none.
      for (const Value* node : nodes) found += matches(*node, p) ? 1u : 0u;
      if (p.present) {
        EXPECT_GE(found, 1u);
      } else {
        EXPECT_EQ(found, 0u);
      }
    }
  }
}

}  // namespace
