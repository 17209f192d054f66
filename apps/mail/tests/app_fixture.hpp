#pragma once
// A MailApp over a small state with the test holding the engine's ends of both channels, so a
// test can read what the application sent and answer with events of its choosing.
#include <memory>
#include <optional>
#include <vector>

#include "app/mail_app.hpp"
#include "base/channel.hpp"
#include "document/document.hpp"
#include "state_fixture.hpp"

namespace app_fixture {

inline const zelk_ui::Instant kT0{std::chrono::hours(2)};

struct EngineEnds {
  base::Receiver<mail::EngineCommand> commands;
  std::optional<base::Sender<mail::EngineEvent>> events;
};

struct App {
  std::unique_ptr<mail::app::MailApp> app;
  std::optional<EngineEnds> engine;
  zelk_document::Document doc;
  zelk_ui::Instant now = kT0;

  mail::app::MailApp* operator->() { return app.get(); }

  void frame(std::chrono::milliseconds step = std::chrono::milliseconds(16)) {
    app->sync(doc, zelk_ui::SyncContext{now, 0});
    now += step;
  }
  std::vector<mail::EngineCommand> sent() {
    std::vector<mail::EngineCommand> out;
    std::optional<mail::EngineCommand> c;
    while (engine->commands.try_recv(c) == base::TryRecv::value) out.push_back(std::move(*c));
    return out;
  }
  void answer(mail::EngineEvent::Variant event) { engine->events->send({std::move(event)}); }
  std::optional<std::string> status() {
    return app->state().read([](const mail::MailState& s) { return s.status; });
  }
  std::optional<mail::StatusKind> status_kind() {
    return app->state().read([](const mail::MailState& s) -> std::optional<mail::StatusKind> {
      if (!s.status) return std::nullopt;
      return s.status->kind;
    });
  }
  template <class F>
  decltype(auto) write(F&& f) {
    return app->state().write(std::forward<F>(f));
  }
};

// With an engine unless `with_engine` is false; `sample_dir` none makes the normal application.
inline App make_app(mail::MailState state, bool with_engine = true,
                    std::optional<mail::app::SampleDirectory> sample_dir =
                        mail::app::SampleDirectory::without_directory()) {
  App a;
  std::optional<mail::engine::EngineHandle> handle;
  if (with_engine) {
    auto [command_tx, command_rx] = base::Channel<mail::EngineCommand>::make();
    auto [event_tx, event_rx] = base::Channel<mail::EngineEvent>::make();
    handle = mail::engine::EngineHandle{{}, std::move(command_tx), std::move(event_rx)};
    a.engine = EngineEnds{std::move(command_rx), std::move(event_tx)};
  }
  a.app = mail::app::MailApp::build(std::move(state).into_shared(), std::move(handle),
                                    std::move(sample_dir));
  return a;
}

}  // namespace app_fixture
