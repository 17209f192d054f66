#include "document/persist.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/atomic_file.hpp"

namespace zelk_ui::persist {

namespace {

constexpr std::string_view kOutOfStep =
    "the saved copy of the document fell out of step; it is saved whole next time";

}  // namespace

// The writer's copy of the document and what the owner hands over to keep it in step.
struct PersistedDocument::Copy {
  // The writer's thread only. Between writes the copy is kept as the bytes last written, not as
  // a loaded document: those are a tenth of its size in memory, and loading them again costs
  // only the writer's thread, at most once a second.
  std::optional<zelk_document::Document> doc;
  std::optional<std::string> stored;  // what `doc` is to be loaded from, when it is not yet

  // Handed over under the mutex, which neither side holds for long.
  std::mutex mutex;
  std::vector<std::string> changes;    // encoded, in commit order
  std::optional<std::string> restart;  // a whole snapshot that replaces the copy
  bool lost = false;  // a change did not fit: nothing is written until a restart comes

  base::FileWriter::Outcome write(const std::filesystem::path& path) {
    std::vector<std::string> taken;
    {
      std::lock_guard lock(mutex);
      if (restart) {
        doc.reset();
        stored = std::exchange(restart, std::nullopt);
        lost = false;
      } else if (lost) {
        return std::unexpected(std::string(kOutOfStep));
      }
      taken.swap(changes);
    }
    if (!doc) {
      if (stored) {
        auto loaded = zelk_document::Document::load(*stored);
        if (!loaded) return fall_out_of_step();
        doc = std::move(*loaded);
        stored.reset();
      } else {
        doc.emplace();
      }
    }
    for (const std::string& bytes : taken) {
      auto change = zelk_document::decode_change(bytes);
      if (!change || !doc->apply_change(*change)) return fall_out_of_step();
    }
    std::string bytes = doc->save();
    doc.reset();
    // Drafts (recipients, subject, body) live in it: readable by its owner only.
    auto written = base::write_file_atomically(path, bytes, base::FileMode::owner_only);
    // Kept whether or not the write went through: the changes taken are in them.
    stored = std::move(bytes);
    return written;
  }

  base::FileWriter::Outcome fall_out_of_step() {
    doc.reset();
    std::lock_guard lock(mutex);
    lost = true;
    return std::unexpected(std::string(kOutOfStep));
  }
};

std::filesystem::path document_path(const std::filesystem::path& config_root,
                                    std::string_view app_id) {
  return config_root / "documents" / (std::string(app_id) + ".zdoc");
}

PersistedDocument::PersistedDocument(zelk_document::Document document, std::filesystem::path path,
                                     std::optional<std::string> stored)
    : document_(std::move(document)),
      path_(std::move(path)),
      written_(stored.has_value()),
      copy_(std::make_shared<Copy>()),
      writer_(std::make_unique<base::FileWriter>()) {
  saved_heads_ = document_.get_heads();
  // The copy starts from what the document holds now; what made it is in that start already.
  if (!stored && !saved_heads_.empty()) stored = document_.save();
  copy_->stored = std::move(stored);
  (void)document_.take_changes();
}

std::expected<void, std::string> PersistedDocument::take_outcome() {
  if (!outcome_) return {};
  std::optional<base::FileWriter::Outcome> got;
  if (outcome_->try_recv(got) == base::TryRecv::empty) return {};
  outcome_.reset();
  if (got && !*got) {
    written_ = false;
    return std::unexpected(std::move(got->error()));
  }
  return {};
}

std::expected<bool, std::string> PersistedDocument::save_if_changed() {
  if (auto outcome = take_outcome(); !outcome) return std::unexpected(std::move(outcome.error()));
  const zelk_document::Heads heads = document_.get_heads();
  if (heads == saved_heads_ && written_) return false;
  std::vector<std::string> encoded;
  for (const zelk_document::Change& change : document_.take_changes())
    encoded.push_back(zelk_document::encode_change(change));
  {
    std::lock_guard lock(copy_->mutex);
    if (copy_->lost && !copy_->restart) {
      // Rare: the whole content once, instead of changes the copy cannot take.
      copy_->changes.clear();
      copy_->restart = document_.save();
    } else {
      for (std::string& bytes : encoded) copy_->changes.push_back(std::move(bytes));
    }
  }
  outcome_ = writer_->run(path_, [copy = copy_, path = path_] { return copy->write(path); });
  saved_heads_ = heads;
  written_ = true;
  return true;
}

std::expected<void, std::string> PersistedDocument::flush() {
  writer_->flush();
  return take_outcome();
}

std::expected<PersistedDocument, std::string> open(const std::filesystem::path& config_root,
                                                   std::string_view app_id) {
  if (app_id.empty() || app_id.find('/') != std::string_view::npos || app_id.starts_with(".")) {
    return std::unexpected(std::string("invalid application id for a document"));
  }
  const std::filesystem::path path = document_path(config_root, app_id);
  std::error_code ec;
  if (config_root.has_parent_path())
    std::filesystem::create_directories(config_root.parent_path(), ec);
  if (ec) return std::unexpected("cannot create " + config_root.string() + ": " + ec.message());
  // The root and its documents folder hold mail: created for their owner only.
  for (const auto& dir : {config_root, path.parent_path()}) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected("cannot create " + dir.string() + ": " + std::strerror(errno));
  }
  // One instance per root (the launcher's lock), and its writer starts after this: any
  // temporary beside the file is what an interrupted save left.
  base::remove_stale_temporaries(path);
  if (!std::filesystem::exists(path, ec)) {
    if (ec) return std::unexpected("cannot look up " + path.string() + ": " + ec.message());
    return PersistedDocument(zelk_document::Document(), path);
  }
  auto bytes = base::read_file(path, zelk_document::Document::kMaxFileBytes);
  if (!bytes) return std::unexpected(bytes.error());
  auto doc = zelk_document::Document::load(*bytes);
  if (!doc) return std::unexpected(path.string() + ": " + doc.error());
  return PersistedDocument(std::move(*doc), path, std::move(*bytes));
}

}  // namespace zelk_ui::persist
