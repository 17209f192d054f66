/*
 * Carries out the pickers declared in the header. Each send takes any scripted answer on the
 * caller's thread, then moves the request into a detached thread that asks the backends in turn
 * and sends one answer over a channel whose receiving end becomes the returned PortalRequest. The
 * open-file variant also opens the chosen path on that thread, so the interface thread gets back a
 * descriptor already checked to be a regular file.
 */
#include "ui/services/file_portal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/thread.hpp"
#include "ui/services/portal_backends.hpp"

namespace zelk_ui::portal {

namespace {

// An empty outer optional means the script has nothing to give and the real pickers are asked; an
// empty inner one reads as the user cancelling.
std::optional<detail::PathAnswer> scripted_answer() {
  auto answer = ScriptedPicker::take();
  if (!answer) return std::nullopt;
  if (!*answer) return PickCancelled{};
  return std::move(**answer);
}

// `scripted` was taken when the picker was sent, on the sender's thread: answers then go to
// pickers in the order they were sent, and one sent at the very end of a headless run still
// finds the run's script.
detail::PathAnswer choose(const PickRequest& request, std::optional<detail::PathAnswer> scripted) {
  if (scripted) return std::move(*scripted);
  // A backend that cannot be reached answers nothing and the next one is tried; a cancel or
  // failure from a reached backend ends the chain.
  if (auto answer = detail::ask_desktop_portal(request)) return std::move(*answer);
  if (auto answer = detail::ask_zenity(request)) return std::move(*answer);
  return PickFailed{std::string(kNoFileChooser)};
}

// Cancellations and failures pass through unchanged; only a chosen path is opened.
PickAnswer<OpenedFile> open_chosen(detail::PathAnswer answer) {
  if (auto* cancelled = std::get_if<PickCancelled>(&answer)) return *cancelled;
  if (auto* failed = std::get_if<PickFailed>(&answer)) return std::move(*failed);
  const auto& path = std::get<std::filesystem::path>(answer);
  // Without O_NONBLOCK a FIFO would hold this thread, and the request, until a writer came.
  base::UniqueFd owned(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!owned.valid()) {
    return PickFailed{fmt::format("could not open {}: {}", path.string(), std::strerror(errno))};
  }
  const int fd = owned.get();
  // The descriptor moves into `opened` before the checks, so every failure return below closes it
  // when `opened` is destroyed.
  OpenedFile opened(std::move(owned), path.filename().string(), path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return PickFailed{fmt::format("could not open {}: {}", path.string(), std::strerror(errno))};
  }
  // Directories, devices and the FIFOs that the non-blocking open let through are refused here.
  if (!S_ISREG(info.st_mode)) {
    return PickFailed{fmt::format("could not open {}: not a regular file", path.string())};
  }
  // Blocking reads are restored once the file is known to be regular, so the caller reads it like
  // any ordinary file.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return PickFailed{fmt::format("could not open {}: {}", path.string(), std::strerror(errno))};
  }
  return opened;
}

}  // namespace

FileFilter FileFilter::all_files() {
  return {"All files", {"*"}};
}

OpenedFile::OpenedFile(base::UniqueFd fd, std::string display_name, std::filesystem::path path)
    : fd_(std::move(fd)), display_name_(std::move(display_name)), path_(std::move(path)) {}

// After the release `fd_` holds nothing, so the descriptor is no longer closed when this object
// goes away.
int OpenedFile::into_file() && {
  return fd_.release();
}

PickRequest::PickRequest(Mode mode, std::string title, std::string button,
                         std::string suggested_name)
    : mode_(mode),
      title_(std::move(title)),
      button_(std::move(button)),
      suggested_name_(std::move(suggested_name)) {}

PickRequest PickRequest::save(std::string title, std::string button, std::string suggested_name) {
  return PickRequest(Mode::Save, std::move(title), std::move(button), std::move(suggested_name));
}

PickRequest PickRequest::open(std::string title, std::string button) {
  return PickRequest(Mode::Open, std::move(title), std::move(button), {});
}

PortalRequest<std::filesystem::path> PickRequest::send() && {
  auto [sender, receiver] = base::Channel<PickAnswer<std::filesystem::path>>::make();
  // Copied out first: the lambda below moves `*this`, thread name included, and the order in which
  // the call's arguments are evaluated is unspecified.
  std::string name = thread_name_;
  base::spawn_detached(std::move(name), [request = std::move(*this), sender = std::move(sender),
                                         scripted = scripted_answer()]() mutable {
    sender.send(choose(request, std::move(scripted)));
  });
  return PortalRequest<std::filesystem::path>(std::move(receiver));
}

// Same as `send`, except that the chosen path is also opened on the picker's thread before the
// answer is sent.
PortalRequest<OpenedFile> PickRequest::send_open_file() && {
  auto [sender, receiver] = base::Channel<PickAnswer<OpenedFile>>::make();
  std::string name = thread_name_;
  base::spawn_detached(std::move(name), [request = std::move(*this), sender = std::move(sender),
                                         scripted = scripted_answer()]() mutable {
    sender.send(open_chosen(choose(request, std::move(scripted))));
  });
  return PortalRequest<OpenedFile>(std::move(receiver));
}

}  // namespace zelk_ui::portal
