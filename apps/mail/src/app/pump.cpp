// The per-frame pump: everything that happened off the UI thread or depends on time is taken in
// here, in a fixed order, without ever blocking.
#include <fmt/format.h>

#include "app/mail_app.hpp"
#include "app/window_surfaces.hpp"
#include "base/log.hpp"
#include "doc/store_bridge.hpp"
#include "records/clock.hpp"
#include "ui/services/image_store.hpp"

namespace mail::app {

void MailApp::sync(zelk_document::Document& doc, const zelk_ui::SyncContext& cx) {
  frame_now_ = cx.now;
  pacing_.frame_begins(cx.after_input);
  wake_tick_.reset();
  recover_unsaved_composition(doc);
  take_welcome_activation();
  drain_engine_events(doc);
  composer_.set_sending(pending_send_.has_value());
  setup_.take_verification_result();
  setup_.take_discovery_result();
  take_attachment_picker_answers();
  take_file_write_outcomes();
  expire_status(cx.now);
  discard_removed_account_draft(doc);
  keep_unsaved_composition(doc);
  sync_document(doc);
  tick_clock_and_auto_refresh();
  persist_active_account(cx.now);
  rebuild_search();
  shell_.sync(doc, cx);
}

void MailApp::take_welcome_activation() {
  if (welcome_.take_activated()) open_setup(std::nullopt);
}

void MailApp::expire_status(zelk_ui::Instant now) {
  surfaces_->toast.expire(now, pending_send_.has_value());
}

void MailApp::sync_document(zelk_document::Document& doc) {
  const bool seeded = state_.read([](const MailState& s) { return s.flags_seeded; });
  // The loaded messages are seeded over the frames, as far as each frame's share allows, so no
  // frame pays for the whole mailbox. Laying the document over the messages seeded costs about as
  // much again, so the seeding takes half of what is left.
  const auto start = pacing_.now();
  const bool seeding = state_.write([&](MailState& s) {
    if (!seeded) s.seed_backlog.start(doc, s.store());
    if (!s.seed_backlog.waiting()) return false;
    s.seed_backlog.step(doc, s.store(), pacing_.budget(0.5),
                        seeded ? 1 : doc::SeedBacklog::kFirstFrame);
    return true;
  });
  apply_document_state(doc);
  if (seeding) pacing_.spend(start);
  if (seeded) return;
  const auto [has_account, config] = state_.read([](const MailState& s) {
    return std::pair{!s.accounts().entries.empty(), s.current_account()};
  });
  if (has_account && engine_ && !initial_sync_done_) {
    send_engine_command(EngineCommand::connect(config));
    send_engine_command(EngineCommand::refresh(config, FolderRole::Inbox));
    state_.write([](MailState& s) { s.status = StatusLine::progress("Syncing…"); });
    initial_sync_done_ = true;
  }
  state_.write([](MailState& s) { s.flags_seeded = true; });
}

void MailApp::apply_document_state(zelk_document::Document& doc) {
  // Laying the document over every loaded message costs a walk of the store; when neither the
  // document nor the store moved since the last apply, that walk would change nothing.
  zelk_document::Heads heads = doc.get_heads();
  const std::uint64_t revision =
      state_.read([](const MailState& s) { return s.store().revision(); });
  if (applied_heads_ == heads && applied_revision_ == revision) return;
  state_.write([&](MailState& s) {
    doc::apply_local_flags(doc, s.store());
    applied_revision_ = s.store().revision();
  });
  applied_heads_ = std::move(heads);
  ++document_applies_;
  mirror_document_draft(doc);
}

void MailApp::tick_clock_and_auto_refresh() {
  if (!engine_) return;
  const std::int64_t now = unix_minutes();
  const bool has_account = state_.write([&](MailState& s) {
    s.now_minutes = now;
    return !s.accounts().entries.empty();
  });
  if (engine_busy_ || !has_account) return;
  if (last_auto_sync_ == 0) {
    last_auto_sync_ = now;
    return;
  }
  if (now - last_auto_sync_ >= kAutoRefreshMinutes) sync_current_account();
}

void MailApp::persist_active_account(zelk_ui::Instant now) {
  const std::optional<std::string> active = state_.read([](const MailState& s) {
    const AccountEntry* entry = s.accounts().active();
    return entry ? std::optional(entry->id) : std::nullopt;
  });
  // One write at a time: a choice made meanwhile is written once that one's outcome is in.
  if (active == active_account_id_ || active_account_write_) return;
  // A failing save would otherwise rewrite the file every frame.
  if (active_account_attempt_ && now - *active_account_attempt_ < kActiveAccountRetry) return;
  const SampleDirState where =
      sample_dir_ ? sample_dir_->as_sample_dir_state() : SampleDirState{NormalApplication{}};
  const std::optional<std::filesystem::path> root = accounts_root(where);
  if (!active || !root) {
    active_account_id_ = active;
    return;
  }
  active_account_attempt_ = now;
  active_account_write_ = ActiveAccountWrite{
      file_writer_.run(
          *root / zelk_identity::AccountStore::kFileName,
          [root = *root, id = *active] { return mail::persist_active_account(root, id); }),
      active};
}

void MailApp::take_file_write_outcomes() {
  std::erase_if(status_writes_, [](StatusWrite& write) {
    std::optional<base::FileWriter::Outcome> outcome;
    if (write.outcome.try_recv(outcome) == base::TryRecv::empty) return false;
    if (outcome && !*outcome) {
      base::log::warn("mail::app", "mail: could not persist sync status",
                      {{"error", outcome->error()}, {"account", write.account}});
    }
    return true;
  });
  if (!active_account_write_) return;
  std::optional<base::FileWriter::Outcome> outcome;
  if (active_account_write_->outcome.try_recv(outcome) == base::TryRecv::empty) return;
  const std::optional<std::string> id = std::move(active_account_write_->id);
  active_account_write_.reset();
  if (outcome && *outcome) {
    active_account_id_ = id;
    active_account_error_.reset();
    active_account_attempt_.reset();
    return;
  }
  const std::string error = outcome ? outcome->error() : std::string("the writer stopped");
  if (active_account_error_ != error) {
    base::log::warn("mail::app", "mail: could not save the active account", {{"error", error}});
    active_account_error_ = error;
  }
  state_.write([&](MailState& s) {
    s.status = StatusLine::failure(
        fmt::format("Selected account, but could not save that preference: {}", error));
  });
  needs_relayout_ = true;
}

void MailApp::finish_file_writes() {
  file_writer_.flush();
  take_file_write_outcomes();
}

void MailApp::rebuild_search() {
  const auto start = pacing_.now();
  const bool was_busy = search_build_.busy();
  const auto error = state_.read([&](const MailState& s) {
    return search_build_.step(search_, s.store(), pacing_.budget(1));
  });
  if (was_busy || search_build_.busy()) pacing_.spend(start);
  if (error) state_.write([&](MailState& s) { s.status = StatusLine::failure(*error); });
}

}  // namespace mail::app
