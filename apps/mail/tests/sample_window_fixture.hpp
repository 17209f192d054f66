#pragma once
// The sample window at 1280 x 800 over the sample mailbox, without an engine, laid out once: the
// window the window-level suites drive through its input channels.
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "sample/sample_mailbox.hpp"

namespace app_fixture {

struct SampleWindow {
  App a = make_app(mail::sample::sample_mail_state(nullptr), false);

  SampleWindow() {
    a.frame();
    lay_out();
  }
  void lay_out() {
    zelk_ui::LayoutTree tree(1.0);
    const zelk_ui::NodeId node = a->build_layout(tree, zelk_ui::Theme::dark());
    tree.compute(node, zelk_ui::Size{1280, 800});
    a->apply_layout(tree, node, 0, 0);
  }
  template <class F>
  decltype(auto) read(F&& f) {
    return a->state().read(std::forward<F>(f));
  }
  template <class F>
  decltype(auto) write(F&& f) {
    return a->state().write(std::forward<F>(f));
  }
  // The list's rows, top to bottom.
  std::vector<base::Uuid> rows() {
    return read([](const mail::MailState& s) {
      std::vector<base::Uuid> ids;
      for (const mail::MessageRow& row : s.list_rows()) ids.push_back(row.id);
      return ids;
    });
  }
  std::optional<std::string> status() { return a.status(); }
};

}  // namespace app_fixture
