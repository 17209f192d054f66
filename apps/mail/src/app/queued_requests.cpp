// Carrying out the work the shared state queued for the application.
#include "app/mail_app.hpp"
#include "base/log.hpp"

namespace mail::app {

void MailApp::apply_queued_operations() {
  std::vector<AppRequest> requests =
      state_.write([](MailState& s) { return std::exchange(s.requests, {}); });
  for (AppRequest& request : requests) {
    if (apply_compose_request(request.value)) continue;
    std::visit(
        [&](auto& r) {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, AppRequest::ShowDetail>) {
            shell_.show_detail();
          } else if constexpr (std::is_same_v<R, AppRequest::ShowList>) {
            shell_.show_list();
          } else if constexpr (std::is_same_v<R, AppRequest::CloseDrawer>) {
            // Only a narrow window has a drawer; a wide one keeps its sidebar docked.
            if (shell_.drawer_open()) shell_.close_drawer();
          } else if constexpr (std::is_same_v<R, AppRequest::OpenSetup>) {
            open_setup(r.account);
          } else if constexpr (std::is_same_v<R, AppRequest::OpenContextMenu>) {
            open_context_menu(r);
          } else if constexpr (std::is_same_v<R, AppRequest::ConfirmPurge>) {
            ask_purge_confirmation();
          } else if constexpr (std::is_same_v<R, AppRequest::SaveAttachment>) {
            if (auto refused = save_attachment(r.id, r.index)) {
              state_.write(
                  [&](MailState& s) { s.status = StatusLine::failure(std::move(*refused)); });
            }
          } else if constexpr (std::is_same_v<R, AppRequest::Engine>) {
            const bool refresh = r.command.kind() == CommandKind::Refresh;
            if (!send_engine_command(std::move(r.command)) && refresh && !has_engine()) {
              // Without an engine nothing was sent, so the list's refresh may not claim to sync.
              state_.write([](MailState& s) {
                if (s.status && s.status->starts_with("Syncing ")) s.status.reset();
              });
            }
          } else {
            // Composer, menus, sheets and pickers carry out their own requests once they exist.
            base::log::debug("mail::app", "mail: request has no surface to carry it out");
          }
        },
        request.value);
  }
  needs_relayout_ = true;
}

}  // namespace mail::app
