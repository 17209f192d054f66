/*
 * Maps a file name to a MIME type through a fixed table of lower-case extensions, scanned in
 * order. Any extension not in the table falls back to application/octet-stream.
 */
#include "mime_types/mime_for_filename.hpp"

#include <array>
#include <utility>

#include "base/ascii.hpp"

namespace mail::mime_types {
namespace {

constexpr std::string_view kDefault = "application/octet-stream";

// The office formats with and without the trailing x share the older type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kTable = {{
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
    {"log", "text/plain"},
    {"md", "text/markdown"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"ics", "text/calendar"},
    {"zip", "application/zip"},
    {"tar", "application/x-tar"},
    {"gz", "application/gzip"},
    {"doc", "application/msword"},
    {"docx", "application/msword"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.ms-excel"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.ms-powerpoint"},
    {"json", "application/json"},
}};

}  // namespace

std::string mime_for_filename(std::string_view filename) {
  // The last dot wins. "archive.tar.gz" gives "gz" and so application/gzip; "report.PDF" gives
  // "PDF", which is lower-cased to "pdf" and gives application/pdf.
  const std::size_t dot = filename.rfind('.');
  // With no dot the whole name is looked up, so a file named "pdf" is application/pdf and "README"
  // gets the default. "name." gives an empty extension and also the default.
  const std::string_view extension =
      dot == std::string_view::npos ? filename : filename.substr(dot + 1);
  const std::string lower = base::ascii::to_lower(extension);
  for (const auto& [ext, mime] : kTable) {
    if (ext == lower) return std::string(mime);
  }
  return std::string(kDefault);
}

}  // namespace mail::mime_types
