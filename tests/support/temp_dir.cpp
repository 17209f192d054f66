/*
 * Provides a temporary directory that is removed recursively when the object is destroyed, locates
 * the source tree from MAIL_SOURCE_DIR or else the working directory, and sets or unsets an
 * environment variable until the object is destroyed.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <stdexcept>

#include "base/atomic_file.hpp"

namespace test_support {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "mail-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so tmpl must be a writable buffer, and path_ is
  // set only once creation succeeds.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path source_dir() {
  const char* dir = std::getenv("MAIL_SOURCE_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

std::string read_source_file(const std::string& relative) {
  auto bytes = base::read_file(source_dir() / relative);
  if (!bytes) throw std::runtime_error("cannot read " + relative + ": " + bytes.error());
  return *bytes;
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  const char* old = std::getenv(name_.c_str());
  // had_ tells an unset variable apart from one set to an empty string, so the destructor can
  // restore either case exactly.
  had_ = old != nullptr;
  if (old) old_ = old;
  if (value)
    ::setenv(name_.c_str(), value, 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    ::setenv(name_.c_str(), old_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace test_support
