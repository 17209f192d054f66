#pragma once
// What a scene needs to put one piece of text on the surface.
#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.hpp"

namespace zelk_ui {

// A run of text with one look inside a rich paragraph.
struct TextSpan {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<Color> color;  // none: the paragraph's colour

  static TextSpan plain(std::string text) {
    TextSpan s;
    s.text = std::move(text);
    return s;
  }
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

struct TextRun {
  std::vector<TextSpan> spans;  // one plain span for simple text
  Point origin;                 // top-left of the first line, logical pixels
  float size = 14;              // final pixel size (text scale already applied)
  int weight = 0;               // 0..3; a bold span uses 3
  Color color;
  std::optional<double> wrap_width;
  friend bool operator==(const TextRun&, const TextRun&) = default;

  std::string plain_text() const {
    std::string out;
    for (const auto& s : spans) out += s.text;
    return out;
  }
};

}  // namespace zelk_ui
