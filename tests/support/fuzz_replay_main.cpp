// Replays stored inputs through a fuzz target's LLVMFuzzerTestOneInput without libFuzzer, so that
// every test run checks each seed and each kept crash under the sanitizers of the test tree.
//
//   <target>_replay [FOLDER|FILE]... [--regressions FOLDER]
//
// The empty input goes first, as libFuzzer does, then every regular file below each argument in
// path order. A missing corpus folder is an error (a mistyped CORPUS would otherwise replay
// nothing); a target's regression folder may not exist yet. An input that aborts, trips a
// sanitizer or runs past the per-input limit ends the run with its path printed.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// Generous next to libFuzzer's 10 s: this tree is unoptimised and sanitized.
constexpr unsigned kSecondsPerInput = 60;

// Read from signal handlers, so a fixed buffer rather than a std::string.
char current_input[4096] = "(empty input)";
volatile sig_atomic_t reported = 0;

void write_text(const char* text) {
  const std::size_t length = std::strlen(text);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(STDERR_FILENO, text + done, length - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void report_failing_input() {
  if (reported) return;
  reported = 1;
  write_text("fuzz replay: failing input: ");
  write_text(current_input);
  write_text("\n");
}

void on_abort(int) {
  report_failing_input();
  // SA_RESETHAND restored the default action; abort() raises again after this returns.
}

void on_alarm(int) {
  write_text("fuzz replay: input ran longer than the per-input limit\n");
  report_failing_input();
  ::signal(SIGABRT, SIG_DFL);
  ::abort();
}

void install_handlers() {
  struct sigaction action {};
  action.sa_handler = on_abort;
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  ::sigaction(SIGABRT, &action, nullptr);
  action.sa_handler = on_alarm;
  action.sa_flags = 0;
  ::sigaction(SIGALRM, &action, nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // Without abort_on_error a sanitizer report exits instead of aborting.
  __sanitizer_set_death_callback(report_failing_input);
#endif
}

void run_one(const std::string& name, const std::vector<char>& bytes) {
  const std::size_t copied = std::min(name.size(), sizeof current_input - 1);
  std::memcpy(current_input, name.data(), copied);
  current_input[copied] = '\0';
  // An allocation of exactly the input's size, so a read past its end is reported.
  std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), data.get());
  ::alarm(kSecondsPerInput);
  LLVMFuzzerTestOneInput(data.get(), bytes.size());
  ::alarm(0);
}

bool read_all(const fs::path& path, std::vector<char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Every regular file at or below `root`, in path order so that runs are reproducible.
bool collect(const fs::path& root, std::vector<fs::path>& files) {
  std::error_code error;
  if (fs::is_regular_file(root, error)) {
    files.push_back(root);
    return true;
  }
  if (!fs::is_directory(root, error)) return false;
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error)) found.push_back(it->path());
  }
  if (error) return false;
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  install_handlers();
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--regressions" && i + 1 < argc) {
      const fs::path folder = argv[++i];
      std::error_code error;
      if (fs::exists(folder, error) && !collect(folder, files)) {
        std::fprintf(stderr, "fuzz replay: cannot read %s\n", folder.c_str());
        return 1;
      }
      continue;
    }
    if (!collect(argv[i], files)) {
      std::fprintf(stderr, "fuzz replay: no such corpus %s\n", argv[i]);
      return 1;
    }
  }

  run_one("(empty input)", {});
  std::vector<char> bytes;
  for (const auto& file : files) {
    if (!read_all(file, bytes)) {
      std::fprintf(stderr, "fuzz replay: cannot read %s\n", file.c_str());
      return 1;
    }
    run_one(file.string(), bytes);
  }
  std::printf("fuzz replay: %zu inputs\n", files.size() + 1);
  return 0;
}
