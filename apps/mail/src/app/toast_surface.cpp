// The status line as a toast over the window, its kind, and when it goes.
#include "app/mail_app.hpp"
#include "app/window_surfaces.hpp"
#include "ui/painters/toast.hpp"
#include "ui/scene.hpp"

namespace mail::app {

zelk_ui::ToastKind status_toast_kind(const StatusLine& status) {
  switch (status.kind) {
    case StatusKind::Failure:
      return zelk_ui::ToastKind::Error;
    case StatusKind::Progress:
      return zelk_ui::ToastKind::Progress;
    case StatusKind::Warning:
      return zelk_ui::ToastKind::Warning;
    case StatusKind::Plain:
      break;
  }
  return zelk_ui::ToastKind::Info;
}

void ToastSurface::paint(const SurfacePaint& p) {
  const auto status = app_.state_.read([](const MailState& s) { return s.status; });
  if (!status) return;
  zelk_ui::Toast::paint_transient(p.scene, p.t, p.text, p.theme, app_.bounds_, *status,
                                  status_toast_kind(*status), 1.0f);
}

void ToastSurface::expire(zelk_ui::Instant now, bool sending) {
  const std::optional<std::string> status =
      app_.state_.read([](const MailState& s) { return s.status; });
  if (status != mirror) {
    mirror = status;
    expiry = status ? std::optional(now + kStatusLifetime) : std::nullopt;
  }
  // A message in flight keeps the line saying so, without expiry, until its outcome replaces it.
  if (status && !expiry && !sending) expiry = now + kStatusLifetime;
  if (expiry && now >= *expiry) {
    std::optional<StatusLine> next;
    if (sending) next = StatusLine::progress(std::string(kSending));
    app_.state_.write([&](MailState& s) {
      s.status = next;
      s.changed = true;
    });
    mirror = next;
    expiry.reset();
  }
}

std::optional<zelk_ui::Instant> ToastSurface::next_wakeup(zelk_ui::Instant) const {
  return expiry;
}

}  // namespace mail::app
