#pragma once
// A long plain-text body laid out line by line without measuring all of it: lines that have not
// been on screen get an estimated height from their length, lines that show are measured exactly
// and keep that height. Opening a 1 MB message therefore costs one pass over its bytes, and a
// frame costs only the lines it paints.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"

namespace zelk_ui {
class TextRenderer;
}

namespace mail::pane {

struct BodyLineStyle {
  float size = 13;
  int weight = 0;
  double wrap = 100;
  double blank_advance = 8;  // a line that is blank after trimming
  double min_height = 18;    // a painted line advances by max(height, min_height) + gap
  double gap = 2;
  bool operator==(const BodyLineStyle&) const = default;
};

class BodyLines {
 public:
  static constexpr std::size_t kMaxPieceBytes = 2048;

  // The message and its version (MessageVersions): the body is split again exactly when either
  // changed, whatever its size.
  struct Key {
    base::Uuid message;
    std::uint64_t version = 0;
    float text_scale = 1;
    BodyLineStyle style;
    bool operator==(const Key&) const = default;
  };

  // Splits `body` again when the key changed; a no-op otherwise.
  void prepare(zelk_ui::TextRenderer& text, std::string_view body, const Key& key);
  double total_height() const;
  // Calls `paint` (text of the line, its top relative to the body's top) for each non-blank line
  // that meets [from, to), measuring exactly each one it visits.
  void visit(zelk_ui::TextRenderer& text, std::string_view body, double from, double to,
             const std::function<void(std::string_view, double)>& paint);
  // The two halves of `visit`, for a layout that measures before painting: measures exactly each
  // line that meets [from, to) ...
  void measure(zelk_ui::TextRenderer& text, std::string_view body, double from, double to);
  // ... and calls `paint` for each non-blank one of them, at the heights measured so far.
  void each(std::string_view body, double from, double to,
            const std::function<void(std::string_view, double)>& paint) const;
  std::size_t line_count() const { return lines_.size(); }

 private:
  struct Line {
    std::size_t start = 0;
    std::size_t length = 0;
    double height = 0;
    bool blank = false;
    bool exact = false;
  };
  void rebuild_prefix() const;

  std::optional<Key> key_;
  std::vector<Line> lines_;
  mutable std::vector<double> tops_;  // tops_[i] = top of line i; tops_.back() = total height
  mutable bool prefix_dirty_ = true;
};

}  // namespace mail::pane
