// A headless run answers the file pickers its widgets open from the run's script, never from a
// desktop dialog.
#include <gtest/gtest.h>

#include "base/atomic_file.hpp"
#include "support/temp_dir.hpp"
#include "ui/hosts/headless_host.hpp"
#include "ui/launch/session.hpp"
#include "ui/services/file_portal.hpp"

namespace zelk_ui::portal {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;

// Opens a save picker when its "test.save" action is activated, as the application's attachment
// saving does.
struct Opened {
  // Stays empty until the widget's action runs, so an empty value after the run means the script
  // never activated it.
  std::optional<PortalRequest<path>> save;
};

class SavingWidget final : public Widget {
 public:
  explicit SavingWidget(Opened& opened) : opened_(opened) {}
  // Returns false for any other address, claiming only test.save.
  bool perform_semantic_action(const SemanticAction& action, zelk_document::Document&) override {
    if (action.address != "test.save") return false;
    // The request is kept rather than waited on, so the run can carry on and the test reads the
    // answer afterwards.
    opened_.save = PickRequest::save("Save attachment", "Save", "report.pdf")
                       .thread_name("test-portal-save")
                       .filter(FileFilter::all_files())
                       .send();
    return true;
  }

 private:
  // Opened must outlive the widget; the spec's scene builder captures it by reference as well.
  Opened& opened_;
};

launch::LaunchSpec saving_spec(Opened& opened) {
  launch::LaunchSpec spec;
  spec.app_id = "so.zelk.saving";
  spec.scenes = {"save"};
  spec.build_scene = [&opened](const launch::LaunchContext&) {
    return launch::SceneRecord{std::make_unique<SavingWidget>(opened)};
  };
  spec.window_size = [](const launch::LaunchContext&) -> std::pair<std::uint32_t, std::uint32_t> {
    return {320, 200};
  };
  return spec;
}

TEST(HeadlessPicker, TheScriptAnswersASavePickerAWidgetOpens) {
  test_support::TempDir dir;
  // Were the script not asked, no other chooser could answer either.
  test_support::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zelk-bus"};
  test_support::ScopedEnv no_path{"PATH", dir.path().c_str()};

  struct Case {
    const char* name;
    std::string script;
    PickAnswer<path> expected;
  };
  // Each script queues a picker answer before activating the action: pick with a path,
  // pick-cancel, or nothing at all.
  const Case cases[] = {
      {"a chosen destination", "pick " + (dir / "out.pdf").string() + "\naction test.save\n",
       dir / "out.pdf"},
      {"a cancelled picker", "pick-cancel\naction test.save\n", PickCancelled{}},
      {"nothing queued cancels", "action test.save\n", PickCancelled{}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(base::write_file_atomically(dir / "script", c.script));
    Opened opened;
    launch::LaunchOptions options;
    options.scene = "save";
    options.headless = true;
    options.script = dir / "script";
    // Every case builds a fresh session and a fresh Opened, so no request carries over from the
    // case before.
    auto session = launch::build_session(saving_spec(opened), options);
    ASSERT_TRUE(session) << c.name;
    EXPECT_EQ(hosts::run_headless(**session, options), 0) << c.name;
    ASSERT_TRUE(opened.save) << c.name;
    // The answer is read only after run_headless returns; the 10 s limit keeps a missing answer
    // from hanging the test.
    auto answer = opened.save->wait_for(10s);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(*answer, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zelk_ui::portal
