#pragma once
// The one application object. The toolkit holds it as its root widget and calls it on the UI
// thread for every frame, event, layout, paint and semantic action. It owns the window's widgets
// (the shell with the three panes, the welcome screen), the application's end of the engine
// channels and one reference to the shared mail state.
//
// Its work is split by role, one file each: construction.cpp (building), pump.cpp (the per-frame
// sync), engine_requests.cpp, engine_events.cpp and engine_event_apply.cpp (the engine
// conversation), queued_requests.cpp (the state's request queue), and window_stages.cpp, which
// offers every event, layout, paint, description and semantic action to the surfaces of
// window_surfaces.hpp in their one z-order.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "accounts/account_persistence.hpp"
#include "action_catalog/mailbox_snapshot.hpp"
#include "app/attachments/attachment_attach.hpp"
#include "app/attachments/attachment_save.hpp"
#include "app/backlog_pacing.hpp"
#include "app/context_menu/context_menu.hpp"
#include "app/draft_mirror.hpp"
#include "app/engine_event_apply.hpp"
#include "app/operations_desk.hpp"
#include "app/pending_requests.hpp"
#include "app/sample_directory.hpp"
#include "app/setup/setup_sheet.hpp"
#include "base/file_writer.hpp"
#include "base/uuid.hpp"
#include "compose/compose_window.hpp"
#include "doc/blob_store.hpp"
#include "document/document.hpp"
#include "engine/commands.hpp"
#include "engine/engine_handle.hpp"
#include "search_provider/background_rebuild.hpp"
#include "search_provider/mail_search_index.hpp"
#include "shortcut_overlay/shortcut_overlay.hpp"
#include "state/mail_state.hpp"
#include "ui/empty_state.hpp"
#include "ui/painters/toast.hpp"
#include "ui/theme.hpp"
#include "ui/widget.hpp"
#include "ui/widgets/nav_shell.hpp"

namespace mail::app {

struct WindowSurfaces;

inline constexpr auto kStatusLifetime = std::chrono::milliseconds(3500);
inline constexpr auto kWakeTick = std::chrono::milliseconds(16);
// How often the open composition is kept in the document while it changes: often enough that a
// kill loses at most a few seconds of typing, seldom enough that a long body is not copied at
// every keystroke.
inline constexpr auto kKeepCompositionInterval = std::chrono::seconds(1);
inline constexpr std::int64_t kAutoRefreshMinutes = 5;
// A failing save of the active account choice is tried again at most this often.
inline constexpr auto kActiveAccountRetry = std::chrono::seconds(1);

inline constexpr std::string_view kWorkerUnavailable = "Mail worker is unavailable";
// The status line of a message in flight; it outlives the status lifetime until the outcome.
inline constexpr std::string_view kSending = "Sending…";

class MailApp final : public zelk_ui::Widget {
 public:
  // The normal application: accounts from the identity store, the remote image loader, the
  // engine thread, the blob store under the configuration root.
  static std::unique_ptr<MailApp> create();
  // Sample mode over the built-in sample mailbox; no engine, nothing fetched.
  static std::unique_ptr<MailApp> sample();
  // Sample mode without an account: the welcome screen.
  static std::unique_ptr<MailApp> first_run();
  // The constructor the three above share; `sample_dir` none is the normal application.
  static std::unique_ptr<MailApp> build(SharedMailState state,
                                        std::optional<engine::EngineHandle> engine,
                                        std::optional<SampleDirectory> sample_dir);

  MailApp(const MailApp&) = delete;
  MailApp& operator=(const MailApp&) = delete;
  ~MailApp() override;

  // The widget contract.
  std::string_view type_name() const override { return "mail::app::MailApp"; }
  std::string_view widget_name() const override { return "MailApp"; }
  void sync(zelk_document::Document& doc, const zelk_ui::SyncContext& cx) override;
  // Quitting: a removed account's draft still waiting goes, and an open composer closes as
  // Escape closes it, so the document's final save holds what the user wrote (sending_drafts.cpp).
  void before_exit(zelk_document::Document& doc) override;
  zelk_ui::NodeId build_layout(zelk_ui::LayoutTree& tree, const zelk_ui::Theme& theme) override;
  void apply_layout(const zelk_ui::LayoutTree& tree, zelk_ui::NodeId node, double origin_x,
                    double origin_y) override;
  void draw(zelk_ui::Scene& scene, const zelk_ui::Affine& transform, zelk_ui::TextRenderer& text,
            const zelk_ui::Theme& theme, zelk_ui::DrawContext& cx) override;
  void draw_with_presence(zelk_ui::Scene& scene, const zelk_ui::Affine& transform,
                          zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                          zelk_ui::DrawContext& cx,
                          const zelk_ui::PermissionContext& presence) override;
  void handle_event(const zelk_ui::Event& event, const zelk_ui::Modifiers& modifiers,
                    zelk_document::Document& doc, bool& handled, double scale) override;
  std::vector<const zelk_ui::Widget*> children() const override;
  std::vector<zelk_ui::Widget*> children_mut() override;
  zelk_ui::Rect bounds_rect() const override { return bounds_; }
  bool paints_own_background() const override { return true; }
  std::optional<zelk_ui::CursorShape> hit_child(zelk_ui::Point point) const override;
  std::optional<std::string> tooltip() const override;
  std::optional<zelk_ui::AccessNode> accessibility() const override;
  bool perform_semantic_action(const zelk_ui::SemanticAction& action,
                               zelk_document::Document& doc) override;
  bool exposes_child_widgets() const override { return true; }
  bool needs_idle_sync() const override;
  bool needs_animation_frame() const override;
  std::optional<zelk_ui::Instant> next_wakeup() const override;
  std::optional<zelk_ui::Rect> focus_rect() const override;
  bool is_dirty() const override;
  void clear_dirty() override;

  // Interface operations, payload kind "mail.operation" (operations.cpp).
  std::vector<std::string> operation_kinds() const override;
  zelk_ui::AdmitResult admit_operation(zelk_ui::AccessLevel level, std::string_view kind,
                                       std::string_view payload,
                                       zelk_document::Document& doc) override;
  zelk_ui::StartResult start_operation(std::uint64_t ticket, zelk_ui::AccessLevel level,
                                       std::string_view kind, std::string_view payload,
                                       zelk_document::Document& doc) override;
  zelk_ui::StartResult resolve_operation_message(std::uint64_t ticket, zelk_ui::AccessLevel level,
                                                 std::string_view kind, std::string_view payload,
                                                 zelk_document::Document& doc) override;
  std::optional<zelk_ui::OperationCompletion> take_portal_completion(std::uint64_t ticket,
                                                                     bool cancel) override;

  // Action resources, search providers and the action host's baseline (resource_hooks.cpp).
  std::vector<zelk_actions::Resource> resources(zelk_document::Document& doc) override;
  zelk_ui::ResourcePage state_snapshot(zelk_document::Document& doc, std::size_t position,
                                       std::size_t limit) override;
  std::optional<zelk_actions::Resource> resource_by_id(zelk_document::Document& doc,
                                                       std::string_view id) override;
  std::vector<std::shared_ptr<zelk_ui::search::provider::SearchProvider>> create_search_provider()
      override;
  std::optional<zelk_document::Heads> take_pending_item() override;
  action_catalog::MailboxSnapshot mailbox_snapshot(const zelk_document::Document& doc) const;

  // What the operations need of the composer (operations_composer.cpp): whether it is open with
  // anything typed or attached, and opening a draft in it.
  bool composer_has_content() const;
  // Whether closing the composer would keep `draft`, taken from it: changed and not empty.
  bool worth_keeping(const DraftData& draft) const;
  void open_draft_in_composer(const DraftData& draft);

  // The composer (composer_surface.cpp, composer_requests.cpp) and sending and drafts
  // (sending_drafts.cpp).
  compose::ComposeWindow& composer() { return composer_; }
  const compose::ComposeWindow& composer() const { return composer_; }
  void send_message();
  void save_draft(zelk_document::Document& doc);
  // Closing the composer other than by Discard: a composition the user changed and that holds
  // something is saved as Save draft saves it; an untouched or empty one only closes.
  void keep_composition(zelk_document::Document& doc);
  // The open composition as the document keeps it until the composer closes, written at most
  // once a second while it changes (unsaved_composition.cpp); a window killed with the composer
  // open finds it at its next start and keeps it as the draft.
  void keep_unsaved_composition(zelk_document::Document& doc);
  void recover_unsaved_composition(zelk_document::Document& doc);
  // Keeps the Drafts message that mirrors `draft` and answers its id.
  base::Uuid store_draft_message(zelk_document::Document& doc, const DraftData& draft);
  const std::optional<base::Uuid>& draft_message_id() const { return drafts_.message_id(); }

  // The engine conversation.
  // Sends and records the command; none without an engine or when the engine is gone.
  std::optional<base::Uuid> send_engine_command(EngineCommand command);
  bool is_request_pending(const base::Uuid& key, CommandKind kind) const;
  // Every waiting engine event, applied in arrival order; a closed channel ends every request.
  void drain_engine_events(zelk_document::Document& doc);
  // The refresh of the current folder; the request key, or none when nothing was sent.
  std::optional<base::Uuid> sync_current_account();

  // Lays the document's flags and draft over the loaded messages, unless neither changed since
  // the last time.
  void apply_document_state(zelk_document::Document& doc);
  // Carries out what the state queued for the application.
  void apply_queued_operations();

  // Writes the compose format preference when it differs from the stored one.
  void store_compose_format(bool plain_text);
  // "mail-local.json" under the configuration root, or the sample directory; none without one.
  std::optional<std::filesystem::path> local_preferences_path() const;
  // Where draft attachments are kept; an error text when there is no place for them.
  std::expected<zelk_doc::BlobStore, std::string> blob_store() const;

  // The welcome screen shows while there is no account.
  bool shows_welcome() const;
  // The permanent-deletion dialog's rectangle, centred in the window.
  zelk_ui::Rect centered_dialog_rect() const;

  // Read access for tests, scenes and the surfaces that plug in.
  const SharedMailState& state() const { return state_; }
  const search_provider::MailSearchIndex& search_index() const { return search_; }
  zelk_ui::NavShell& shell() { return shell_; }
  const zelk_ui::NavShell& shell() const { return shell_; }
  zelk_ui::EmptyState& welcome() { return welcome_; }
  bool engine_busy() const { return engine_busy_; }
  void set_engine_busy(bool busy) { engine_busy_ = busy; }
  bool has_engine() const { return engine_.has_value(); }
  std::size_t pending_request_count() const { return requests_.size(); }
  const std::optional<PendingSend>& pending_send() const { return pending_send_; }
  void set_pending_send(std::optional<PendingSend> send) { pending_send_ = std::move(send); }
  bool plain_compose() const { return plain_compose_; }
  const std::optional<SampleDirectory>& sample_directory() const { return sample_dir_; }
  std::optional<zelk_ui::Instant> status_expiry() const;
  std::int64_t last_auto_sync() const { return last_auto_sync_; }
  void set_last_auto_sync(std::int64_t minute) { last_auto_sync_ = minute; }
  std::size_t document_applies() const { return document_applies_; }
  void mark_for_relayout() { needs_relayout_ = true; }
  // The clock the launch backlogs are paced by (tests drive their own).
  void set_backlog_clock(base::TimeBudget::Now now) { pacing_ = BacklogPacing(std::move(now)); }

  // The account setup sheet: `edit` names the account index to edit; none adds an account.
  void open_setup(std::optional<std::size_t> edit);
  SetupSheet& setup() { return setup_; }
  const SetupSheet& setup() const { return setup_; }

  // The message context menu and the permanent-deletion confirmation
  // (context_menu_surface.cpp). Running an entry closes the menu; false when nothing ran.
  bool activate_context_entry(std::size_t index, zelk_document::Document& doc);
  void purge_confirmed(zelk_document::Document& doc);
  const std::optional<ContextMenu>& context_menu() const;
  const std::optional<PurgeConfirmation>& purge_confirmation() const;
  // The shortcut reference card (shortcut_overlay_surface.cpp).
  const shortcut_overlay::ShortcutOverlay& shortcut_overlay() const;
  // The file pickers (attachment_pickers.cpp): why a save cannot start, or none.
  std::optional<std::string> save_attachment(const base::Uuid& message, std::size_t index);
  void attach_file();

  // Waits for the file writes handed to the background writer and takes their outcomes (at exit,
  // and in tests that read the files).
  void finish_file_writes();

 private:
  MailApp(SharedMailState state, std::optional<engine::EngineHandle> engine,
          std::optional<SampleDirectory> sample_dir);

  // Pump steps (pump.cpp), in the order sync runs them.
  void take_welcome_activation();
  void expire_status(zelk_ui::Instant now);
  void sync_document(zelk_document::Document& doc);
  void tick_clock_and_auto_refresh();
  void persist_active_account(zelk_ui::Instant now);
  void rebuild_search();
  // The outcomes of background writes that came back: failures logged or shown as before.
  void take_file_write_outcomes();
  // Reports an account's sync status to the identity store, written in the background; a failure
  // is logged only.
  void report_account_status(std::string_view account_key, AccountStatus status);
  bool has_account_with_address(std::string_view address) const;
  // The removed account's status goes with it.
  void forget_account_status(std::string_view account_key);

  // The engine's channel closed (engine_events.cpp). The events themselves are applied by an
  // EngineEventApplier, which cannot reach `state_`.
  void engine_gone();

  // Layout (layout.cpp).
  void refresh_theme_styles(const zelk_ui::Theme& theme);
  void publish_layout_flags();
  void lay_out_shell(double scale);

  // The context menu and the purge confirmation open on the state's request.
  void open_context_menu(const AppRequest::OpenContextMenu& request);
  void ask_purge_confirmation();

  // A surface lies over the panes; the list's row press, if any, ends.
  bool list_covered() const;
  void end_row_press();
  // The list shows its selected row again after the next layout.
  void reveal_list_selection();
  // The list's search field takes a focus request now rather than at the next frame.
  void focus_list_search();
  // Every press a surface holds ends, acting on nothing: the host lost the pointer.
  void lose_pointer(const zelk_ui::Event& event, const zelk_ui::Modifiers& modifiers,
                    zelk_document::Document& doc, double scale);

  // The composer's requests and drafts (composer_requests.cpp, sending_drafts.cpp).
  // Runs what the composer asked for after an event or a command.
  void carry_out_compose_request(compose::ComposeRequest request, zelk_document::Document& doc);
  // Reply, reply all, forward, a new message, a Drafts message; true when the request was one.
  bool apply_compose_request(const AppRequest::Variant& request);
  void edit_draft_message(const base::Uuid& id);
  // The document's draft as the last apply read it, and its mirror in Drafts.
  void mirror_document_draft(zelk_document::Document& doc);
  // The account in use was removed: its draft leaves the document, and the staged attachment
  // files only that draft held leave the blob store. Nothing while no removal is waiting.
  void discard_removed_account_draft(zelk_document::Document& doc);

  // The file pickers (attachment_pickers.cpp).
  void take_attachment_picker_answers();
  bool attachment_picker_open() const;
  // Where a staged attachment goes: the open composer, or nowhere while there is none.
  AddToComposer attachment_sink();

  // The surfaces are parts of this window: they reach its widgets and bookkeeping directly.
  friend class ShellSurface;
  friend class WelcomeSurface;
  friend class ComposerSurface;
  friend class SetupSurface;
  friend class ContextMenuSurface;
  friend class PurgeDialogSurface;
  friend class ToastSurface;
  friend class ShortcutCardSurface;

  SharedMailState state_;
  // Empty until the first frames have indexed the store off the UI thread.
  search_provider::MailSearchIndex search_;
  search_provider::BackgroundRebuild search_build_;
  zelk_ui::NavShell shell_;
  zelk_ui::EmptyState welcome_;
  zelk_ui::Theme theme_;
  zelk_ui::Theme layout_theme_;
  std::optional<engine::EngineHandle> engine_;
  std::optional<zelk_doc::BlobStore> blobs_;
  std::optional<std::string> blobs_error_;
  std::optional<SampleDirectory> sample_dir_;

  PendingRequests requests_;
  std::optional<PendingSend> pending_send_;
  bool engine_busy_ = false;
  bool engine_closed_ = false;
  bool initial_sync_done_ = false;
  std::int64_t last_auto_sync_ = 0;

  zelk_ui::Instant frame_now_{};
  BacklogPacing pacing_{nullptr};
  mutable std::optional<zelk_ui::Instant> wake_tick_;

  // The composition kept in the document: whether the composer was touched since it was last
  // looked at, when that was, what the document holds (none when nothing), and whether the start
  // looked for one.
  bool composition_changed_ = false;
  std::optional<zelk_ui::Instant> composition_kept_at_;
  std::optional<DraftData> kept_composition_;
  bool unsaved_composition_checked_ = false;

  std::optional<std::string> active_account_id_;
  std::optional<zelk_ui::Instant> active_account_attempt_;
  std::optional<std::string> active_account_error_;

  // Writes that may take longer than a frame go to one background writer (pump.cpp); what is
  // still to be heard back from it.
  base::FileWriter file_writer_;
  struct StatusWrite {
    base::Receiver<base::FileWriter::Outcome> outcome;
    std::string account;
  };
  std::vector<StatusWrite> status_writes_;
  struct ActiveAccountWrite {
    base::Receiver<base::FileWriter::Outcome> outcome;
    std::optional<std::string> id;
  };
  std::optional<ActiveAccountWrite> active_account_write_;

  // What the last document apply saw; both unchanged means the apply would change nothing.
  std::optional<zelk_document::Heads> applied_heads_;
  std::optional<std::uint64_t> applied_revision_;
  std::size_t document_applies_ = 0;

  bool plain_compose_ = false;
  std::uint64_t painted_image_revision_ = 0;

  zelk_ui::Rect bounds_;
  std::optional<zelk_ui::NodeId> root_node_;
  bool snap_shell_ = true;
  bool needs_relayout_ = true;

  // The admitted refresh and attachment save, and their completions (operations.cpp).
  OperationsDesk desk_;

  AttachmentSaver attachment_saver_;
  AttachmentAttacher attachment_attacher_;

  // Opens in the format "mail-local.json" names (after `sample_dir_`, which locates it).
  compose::ComposeWindow composer_;
  // The document's draft and its mirror in Drafts.
  DraftMirror drafts_;

  // Built last: it reaches the engine and the sample directory through this object.
  SetupSheet setup_;
  SetupServices setup_services();
  // Every surface of the window in its one z-order (window_surfaces.hpp).
  std::unique_ptr<WindowSurfaces> surfaces_;
};

// The status toast's kind: the line's own kind when its source gave one (a failure, progress),
// else by its words: errors, warnings, progress, else information.
zelk_ui::ToastKind status_toast_kind(const StatusLine& status);

}  // namespace mail::app
