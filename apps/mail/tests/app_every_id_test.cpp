// Every semantic id the window describes, performed. For each launch scene the accessibility tree
// is read, and every id in it is performed on a fresh copy of the scene with each invocation its
// node offers: activate always, toggle on switches and radio buttons, a new value on text fields,
// expand and collapse on tree items. Sample message ids are new on every start, so a control is
// found again in the copy by its place in the tree. Each must be handled (a disabled control and a
// change to what is already so must not be), and the window must still lay out, paint and describe
// itself afterwards. A scripted run shows what "p" says.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/json.hpp"
#include "document/document.hpp"
#include "scenes/launch_scenes.hpp"
#include "scenes/mail_launch_spec.hpp"
#include "support/temp_dir.hpp"
#include "ui/launch/picker_answers.hpp"
#include "ui/launch/run.hpp"
#include "ui/recording_scene.hpp"
#include "ui/services/scripted_picker.hpp"
#include "ui/test_text.hpp"
#include "ui/theme.hpp"

namespace {

using zelk_ui::AccessNode;
using zelk_ui::AccessRole;
using zelk_ui::Invocation;
using zelk_ui::SemanticAction;
using zelk_ui::Tristate;

const zelk_ui::Instant kStart{std::chrono::hours(3)};

// One launch scene as its factory builds it, driven frame by frame like the toolkit does.
struct SceneCopy {
  std::unique_ptr<mail::app::MailApp> app;
  zelk_document::Document doc;
  mail::scenes::SceneSize size;
  std::uint64_t frame_number = 0;

  explicit SceneCopy(std::string_view name)
      : app(mail::scenes::build_scene_app(name)), size(mail::scenes::scene_window_size(name)) {
    frame();
  }

  // The pump, a layout at the scene's size and a paint, as one frame of the toolkit.
  void frame() {
    const zelk_ui::Instant now = kStart + std::chrono::milliseconds(16 * frame_number);
    app->sync(doc, zelk_ui::SyncContext{now, frame_number++});
    const zelk_ui::Theme theme = zelk_ui::Theme::dark();
    zelk_ui::LayoutTree tree(1.0);
    const zelk_ui::NodeId node = app->build_layout(tree, theme);
    tree.compute(node,
                 zelk_ui::Size{static_cast<double>(size.width), static_cast<double>(size.height)});
    app->apply_layout(tree, node, 0, 0);
    zelk_ui::RecordingScene scene;
    zelk_ui::TestTextRenderer text;
    zelk_ui::DrawContext cx;
    cx.now = now;
    app->draw(scene, zelk_ui::Affine::identity(), text, theme, cx);
    app->clear_dirty();
  }

  std::optional<AccessNode> tree() const { return zelk_ui::accessibility_tree(*app); }

  bool perform(const SemanticAction& action) {
    return zelk_ui::perform_semantic_action_in_tree(*app, action, doc);
  }
};

// One invocation of the control at `path` (child indexes from the root), whether the window must
// handle it, and the id it had in the tree it was read from.
struct Offer {
  std::vector<std::size_t> path;
  SemanticAction action;
  bool handled = true;
};

const AccessNode* node_at(const AccessNode& root, const std::vector<std::size_t>& path) {
  const AccessNode* node = &root;
  for (const std::size_t i : path) {
    if (i >= node->children().size()) return nullptr;
    node = &node->children()[i];
  }
  return node;
}

std::string describe(const Offer& offer) {
  std::string kind;
  if (const auto* plain = std::get_if<Invocation>(&offer.action.kind)) {
    kind = std::string(zelk_ui::invocation_name(*plain));
  } else {
    kind = "set value";
  }
  return offer.action.address + " (" + kind + ")";
}

void collect_offers(const AccessNode& node, std::vector<std::size_t>& path,
                    std::vector<Offer>& out) {
  if (const auto& id = node.semantic_id()) {
    const zelk_ui::AccessStates& st = node.states();
    const auto offer = [&](std::variant<Invocation, zelk_ui::SetValue> kind, bool handled) {
      out.push_back({path, {*id, std::move(kind)}, handled});
    };
    offer(Invocation::Activate, !st.disabled);
    if (st.checked != Tristate::Unset) offer(Invocation::Toggle, !st.disabled);
    if (node.role() == AccessRole::TextField || node.role() == AccessRole::MultilineTextField) {
      offer(zelk_ui::SetValue{"robin@example.org"}, !st.disabled);
    }
    if (st.expanded != Tristate::Unset) {
      const bool expanded = st.expanded == Tristate::Yes;
      offer(Invocation::Collapse, expanded);
      offer(Invocation::Expand, !expanded);
    }
  }
  for (std::size_t i = 0; i < node.children().size(); ++i) {
    path.push_back(i);
    collect_offers(node.children()[i], path, out);
    path.pop_back();
  }
}

// The same control in another copy of the scene: the id at the same place, with the offer's
// invocation.
std::optional<SemanticAction> same_control(const AccessNode& root, const Offer& offer) {
  const AccessNode* node = node_at(root, offer.path);
  if (node == nullptr || !node->semantic_id()) return std::nullopt;
  return SemanticAction{*node->semantic_id(), offer.action.kind};
}

TEST(EveryId, EachIdOfEverySceneIsHandledOnAFreshCopyAndTheWindowCarriesOn) {
  // File pickers that an id opens are answered by a cancel instead of a desktop dialog.
  zelk_ui::launch::PickerAnswers answers;
  const zelk_ui::portal::ScriptedPicker picker(answers);
  std::size_t performed = 0;
  for (const auto& scene : mail::scenes::kLaunchScenes) {
    SCOPED_TRACE(std::string(scene.name));
    std::vector<Offer> offers;
    {
      const SceneCopy original(scene.name);
      const auto tree = original.tree();
      ASSERT_TRUE(tree);
      std::vector<std::size_t> path;
      collect_offers(*tree, path, offers);
    }
    EXPECT_FALSE(offers.empty()) << "every scene has controls";
    for (const Offer& offer : offers) {
      SceneCopy copy(scene.name);
      const auto action = same_control(*copy.tree(), offer);
      ASSERT_TRUE(action) << "the copy has the control of " << describe(offer);
      EXPECT_EQ(copy.perform(*action), offer.handled) << describe(offer);
      copy.frame();
      EXPECT_TRUE(copy.tree()) << describe(offer);
      ++performed;
    }
  }
  EXPECT_GT(performed, 200u) << "the scenes' trees were read";
}

TEST(EveryId, AddressesNoControlGivesAreNotHandledAndChangeNothing) {
  SceneCopy copy("wide");
  const AccessNode before = *copy.tree();
  const std::string before_json = zelk_ui::access_tree_json(before);
  const std::string selected = [&] {
    for (const AccessNode& pane : before.children()) {
      if (pane.role() != AccessRole::Document) continue;
      const std::string& id = *pane.children().front().children().front().semantic_id();
      return id.substr(std::string_view("mail.reader:").size(), 36);
    }
    return std::string();
  }();
  ASSERT_EQ(selected.size(), 36u);
  for (const std::string& address : {
           std::string("mail.unknown:1"),
           std::string("mail.reader:") + selected + ":forward",
           std::string("mail.reader:") + selected + ":save-attachment:9",
           std::string("mail.account:2"),
           std::string("mail.folder:1:inbox"),
           std::string("mail.folder:0:Inbox"),
           std::string("mail.bulk:archive"),
           std::string("mail.bulk:purge"),
           std::string("mail.message:") + selected + "0",
           std::string("mail.context:") + selected + ":0",
           std::string("mail.bulk-purge:confirm"),
           std::string("mail.setup:save"),
           std::string("mail.compose:send"),
           std::string("mail.add-account"),
           std::string(""),
       }) {
    EXPECT_FALSE(copy.perform({address, Invocation::Activate})) << address;
  }
  EXPECT_EQ(zelk_ui::access_tree_json(*copy.tree()), before_json);
}

// The same run a user can repeat: mail --scene wide --headless --script FILE --a11y FILE.
TEST(EveryId, AScriptedPOnTheOpenMessageSaysItKeepsTheReadState) {
  test_support::TempDir dir;
  const std::filesystem::path script = dir / "preview.script";
  const std::filesystem::path dump = dir / "preview.json";
  ASSERT_TRUE(base::write_file_atomically(script, "key p\na11y " + dump.string() + "\n"));
  ASSERT_EQ(zelk_ui::launch::run(mail::scenes::mail_launch_spec(),
                                 {"--scene", "wide", "--headless", "--script", script.string()}),
            0);
  const auto text = base::read_file(dump);
  ASSERT_TRUE(text);
  const auto root = base::json::parse(*text);
  ASSERT_TRUE(root) << root.error();
  std::vector<std::string> statuses;
  std::string reading_description;
  for (const base::json::Value& child : (*root)["children"]) {
    if (child["role"] == "status") statuses.push_back(child["label"].get<std::string>());
    if (child["role"] == "document") reading_description = child["description"].get<std::string>();
  }
  EXPECT_EQ(statuses,
            std::vector<std::string>{"Previewing without changing this message’s read state"});
  EXPECT_TRUE(reading_description.ends_with("; previewing without changing its read state"))
      << reading_description;
}

}  // namespace
