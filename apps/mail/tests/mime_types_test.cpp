/*
 * Runs mime_for_filename over a table of file names and compares each returned type. Each case is
 * labelled with the rule it shows. Only the text after the last dot is looked up, and case does
 * not matter. A name with no dot is looked up whole. An unknown, empty or non-ASCII extension
 * gives application/octet-stream.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "mime_types/mime_for_filename.hpp"

namespace {

using mail::mime_types::mime_for_filename;

TEST(MimeForFilename, MapsTheLastExtensionCaseInsensitively) {
  struct Case {
    std::string_view name;
    std::string_view filename;
    std::string_view expected;
  };
  // "ZIP" maps to application/zip because a name with no dot is treated as its own extension.
  // ".png" shows that a leading dot still yields the extension "png".
  const Case cases[] = {
      {"upper-case extension", "REPORT.PDF", "application/pdf"},
      {"only the last extension counts", "backup.tar.gz", "application/gzip"},
      {"tar alone", "backup.tar", "application/x-tar"},
      {"no dot compares the whole name", "ZIP", "application/zip"},
      {"no dot, unknown name", "README", "application/octet-stream"},
      {"trailing dot is an empty extension", "notes.", "application/octet-stream"},
      {"default attachment name", "attachment.bin", "application/octet-stream"},
      {"jpeg spelled short", "a.jpg", "image/jpeg"},
      {"jpeg spelled long", "a.JPEG", "image/jpeg"},
      {"svg", "logo.svg", "image/svg+xml"},
      {"log is plain text", "server.log", "text/plain"},
      {"markdown", "README.md", "text/markdown"},
      {"htm", "page.htm", "text/html"},
      {"calendar", "invite.ics", "text/calendar"},
      {"docx shares the older type", "letter.docx", "application/msword"},
      {"xlsx shares the older type", "sheet.xlsx", "application/vnd.ms-excel"},
      {"pptx shares the older type", "deck.pptx", "application/vnd.ms-powerpoint"},
      {"json", "data.json", "application/json"},
      {"dot file", ".png", "image/png"},
      {"empty name", "", "application/octet-stream"},
      {"extension with a non-ASCII letter", "x.p\u00e4f", "application/octet-stream"},
  };
  // The case name is streamed into each failure so the broken row can be identified.
  for (const Case& c : cases) {
    EXPECT_EQ(mime_for_filename(c.filename), c.expected) << c.name;
  }
}

}  // namespace
