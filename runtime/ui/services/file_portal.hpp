#pragma once
// File pickers that never block the interface thread. A `PickRequest` runs on a thread of its own
// (named by the caller) and answers once over a `PortalRequest` that the interface thread polls.
// Who answers, in this order: the scripted answers of a headless run (when a `ScriptedPicker` is
// installed), the desktop's file-chooser portal over D-Bus, zenity, else a failure text.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "base/unique_fd.hpp"
#include "ui/services/scripted_picker.hpp"

namespace zelk_ui::portal {

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // shell globs, e.g. "*.pdf"
  static FileFilter all_files();
};

// A file opened for reading on the picker's thread, with the name to show for it.
class OpenedFile {
 public:
  OpenedFile(base::UniqueFd fd, std::string display_name, std::filesystem::path path);

  const std::string& display_name() const { return display_name_; }
  const std::filesystem::path& path() const { return path_; }
  // Hands the descriptor over; the caller closes it.
  int into_file() &&;

 private:
  base::UniqueFd fd_;
  std::string display_name_;
  std::filesystem::path path_;
};

struct PickCancelled {
  friend bool operator==(const PickCancelled&, const PickCancelled&) = default;
};
struct PickFailed {
  std::string message;
  friend bool operator==(const PickFailed&, const PickFailed&) = default;
};

template <class T>
using PickAnswer = std::variant<T, PickCancelled, PickFailed>;

// The interface thread's end of a running picker.
template <class T>
class PortalRequest {
 public:
  explicit PortalRequest(base::Receiver<PickAnswer<T>> receiver) : receiver_(std::move(receiver)) {}
  // Never blocks: `value` with the answer, `empty` while the user is choosing, `disconnected`
  // when the picker ended without answering.
  base::TryRecv poll(std::optional<PickAnswer<T>>& out) { return receiver_.try_recv(out); }
  // Blocks up to `limit`; for tests and shutdown.
  std::optional<PickAnswer<T>> wait_for(std::chrono::milliseconds limit) {
    return receiver_.recv_for(limit);
  }

 private:
  base::Receiver<PickAnswer<T>> receiver_;
};

class PickRequest {
 public:
  enum class Mode { Save, Open };

  static PickRequest save(std::string title, std::string button, std::string suggested_name);
  static PickRequest open(std::string title, std::string button);
  PickRequest&& thread_name(std::string name) && {
    thread_name_ = std::move(name);
    return std::move(*this);
  }
  PickRequest&& filter(FileFilter filter) && {
    filters_.push_back(std::move(filter));
    return std::move(*this);
  }

  // Starts the picker; the answer is the chosen path.
  PortalRequest<std::filesystem::path> send() &&;
  // Starts an open picker whose answer is the chosen file, already opened for reading.
  PortalRequest<OpenedFile> send_open_file() &&;

  Mode mode() const { return mode_; }
  const std::string& title() const { return title_; }
  const std::string& button() const { return button_; }
  const std::string& suggested_name() const { return suggested_name_; }
  const std::vector<FileFilter>& filters() const { return filters_; }

 private:
  PickRequest(Mode mode, std::string title, std::string button, std::string suggested_name);

  Mode mode_;
  std::string title_;
  std::string button_;
  std::string suggested_name_;
  std::string thread_name_ = "file-portal";
  std::vector<FileFilter> filters_;
};

// The text of the answer when no way of asking the user exists.
inline constexpr std::string_view kNoFileChooser =
    "no file chooser is available (no desktop portal and no zenity)";

}  // namespace zelk_ui::portal
