// The local document at mailbox sizes: what one save costs the UI thread and the writer, how long
// opening the file takes, and how large the file is after seeding and after many flag changes.
// Every message is seeded as the application seeds it (present, read, starred, folder).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "doc/message_flags.hpp"
#include "document/persist.hpp"

namespace {

namespace fs = std::filesystem;
using zelk_document::Document;

constexpr std::string_view kAppId = "so.zelk.bench";
constexpr std::size_t kChanges = 10'000;

// A folder under the system's temporary directory, removed with everything in it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "bench-local-store-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::string> message_ids(std::size_t count) {
  std::vector<std::string> ids;
  ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i) ids.push_back(base::Uuid::new_v4().to_string());
  return ids;
}

void seed(Document& doc, const std::vector<std::string>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    mail::doc::mark_message_present(doc, ids[i]);
    mail::doc::set_message_read(doc, ids[i], i % 4 != 0);
    mail::doc::set_message_starred(doc, ids[i], i % 50 == 0);
    mail::doc::set_message_folder(doc, ids[i], mail::FolderRole::Inbox);
    if (i % 256 == 255) doc.commit();
  }
  doc.commit();
}

// One change as a frame makes it: a message's read flag flips, and is committed alone.
void toggle(Document& doc, const std::vector<std::string>& ids, std::size_t n) {
  const std::string& id = ids[(n * 7919) % ids.size()];
  mail::doc::set_message_read(doc, id, !mail::doc::message_read(doc, id).value_or(false));
  doc.commit();
}

std::uintmax_t size_on_disk(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// A seeded mailbox of `count` messages saved under its own root, with and without the changes.
struct Fixture {
  std::vector<std::string> ids;
  Scratch seeded_root;
  Scratch changed_root;
  std::uintmax_t seeded_bytes = 0;
  std::uintmax_t changed_bytes = 0;
};

void save_now(zelk_ui::persist::PersistedDocument& doc) {
  if (!doc.save_if_changed()) std::abort();
  doc.flush();
}

const Fixture& fixture(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<Fixture>> cache;
  auto& slot = cache[count];
  if (slot) return *slot;
  slot = std::make_unique<Fixture>();
  slot->ids = message_ids(count);
  for (const fs::path* root : {&slot->seeded_root.path(), &slot->changed_root.path()}) {
    auto opened = zelk_ui::persist::open(*root, kAppId);
    if (!opened) std::abort();
    seed(opened->document(), slot->ids);
    save_now(*opened);
    if (root == &slot->changed_root.path()) {
      for (std::size_t n = 0; n < kChanges; ++n) toggle(opened->document(), slot->ids, n);
      save_now(*opened);
    }
  }
  slot->seeded_bytes =
      size_on_disk(zelk_ui::persist::document_path(slot->seeded_root.path(), kAppId));
  slot->changed_bytes =
      size_on_disk(zelk_ui::persist::document_path(slot->changed_root.path(), kAppId));
  return *slot;
}

// The seeded mailbox's file under `root`, for a benchmark that changes it.
void copy_seeded_file(const Fixture& f, const Scratch& root) {
  fs::create_directories(root.path() / "documents");
  fs::copy_file(zelk_ui::persist::document_path(f.seeded_root.path(), kAppId),
                zelk_ui::persist::document_path(root.path(), kAppId));
}

// The UI thread's part of one save after one change.
void BM_SaveOnUiThread(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<std::size_t>(state.range(0)));
  Scratch root;
  copy_seeded_file(f, root);
  auto opened = zelk_ui::persist::open(root.path(), kAppId);
  if (!opened) std::abort();
  std::size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    toggle(opened->document(), f.ids, n++);
    state.ResumeTiming();
    if (!opened->save_if_changed()) std::abort();
  }
  opened->flush();
}

double heap_bytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// Opening the file of a seeded mailbox after ten thousand changes, and the heap the opened
// document holds per message (with the file's bytes its writer keeps until the first save).
void BM_Load(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<std::size_t>(state.range(0)));
  double heap = 0;
  double before = heap_bytes();
  for (auto _ : state) {
    auto opened = zelk_ui::persist::open(f.changed_root.path(), kAppId);
    if (!opened) std::abort();
    benchmark::DoNotOptimize(opened->document().get_heads());
    // Freeing it belongs to the exit, not to the load.
    state.PauseTiming();
    heap = heap_bytes() - before;
    opened = std::unexpected(std::string());
    before = heap_bytes();
    state.ResumeTiming();
  }
  state.counters["file_bytes"] = static_cast<double>(f.changed_bytes);
  state.counters["heap_B_per_msg"] = heap / static_cast<double>(state.range(0));
}

// One save after one change, carried out whole: the UI thread's part and the writer's (loading
// its copy, applying the change, writing the file). The heap is the opened document's and what
// the writer keeps of it between saves.
void BM_SaveThroughTheWriter(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<std::size_t>(state.range(0)));
  Scratch root;
  copy_seeded_file(f, root);
  const double before = heap_bytes();
  auto opened = zelk_ui::persist::open(root.path(), kAppId);
  if (!opened) std::abort();
  std::size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    toggle(opened->document(), f.ids, n++);
    state.ResumeTiming();
    save_now(*opened);
  }
  state.counters["heap_B_per_msg"] = (heap_bytes() - before) / static_cast<double>(state.range(0));
}

// The file's size after seeding and after ten thousand changes; the time is the fixture's.
void BM_SizeAfterChanges(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.changed_bytes);
  state.counters["seeded_bytes"] = static_cast<double>(f.seeded_bytes);
  state.counters["changed_bytes"] = static_cast<double>(f.changed_bytes);
  state.counters["bytes_per_change"] =
      (static_cast<double>(f.changed_bytes) - static_cast<double>(f.seeded_bytes)) / kChanges;
}

BENCHMARK(BM_SizeAfterChanges)->Arg(10'000)->Arg(100'000)->Iterations(1);
BENCHMARK(BM_SaveOnUiThread)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveThroughTheWriter)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
