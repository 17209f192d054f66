/*
 * Lays out text for tests by giving every character of a span the same advance from
 * TestTextRenderer::advance, so wrapped lines, carets, hits and selections come out as exact sums.
 * FixedLayout turns the spans into one character array with a matching array of advances.
 * break_lines then cuts that array at line feeds, and wrap_paragraph cuts each paragraph greedily
 * at spaces into Line records. Every query sums advances over those records, and the renderer's
 * measuring and eliding use the same advance.
 */
#include "ui/test_text.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"

namespace zelk_ui {

namespace {

struct Line {
  std::size_t start = 0;  // character offsets
  std::size_t end = 0;    // exclusive, without the line feed
  double width = 0;
};

// A paragraph laid out with fixed per-character advances, greedy word wrapping.
class FixedLayout final : public TextLayout {
 public:
  FixedLayout(TextRun run, double line_height) : run_(std::move(run)), line_height_(line_height) {
    for (const auto& span : run_.spans) {
      // A bold span is measured at weight 3 whatever the run's weight; all offsets count
      // characters of the repaired text, and a line feed takes no width.
      const int w = span.bold ? 3 : run_.weight;
      for (char32_t c : base::utf8::decode(base::utf8::repair(span.text))) {
        chars_.push_back(c);
        advances_.push_back(c == U'\n' ? 0.0 : TestTextRenderer::advance(run_.size, w));
      }
    }
    break_lines();
  }

  // lines_ is never empty: every paragraph, even an empty one, pushes at least one line, so the
  // height is at least one line.
  Size size() const override {
    double w = 0;
    for (const auto& l : lines_) w = std::max(w, l.width);
    return {w, line_height_ * static_cast<double>(lines_.size())};
  }
  std::size_t line_count() const override { return lines_.size(); }
  std::size_t char_count() const override { return chars_.size(); }
  std::vector<std::size_t> line_starts() const override {
    std::vector<std::size_t> out;
    for (const Line& l : lines_) out.push_back(l.start);
    return out;
  }
  const TextRun& run() const override { return run_; }

  std::size_t hit_char(Point p) const override {
    // Points above or below the text clamp to the first or last line; a point falls on the
    // character whose middle lies right of it, or on the line's end past the last middle.
    const auto row = static_cast<std::size_t>(
        std::clamp(std::floor(p.y / line_height_), 0.0, static_cast<double>(lines_.size() - 1)));
    const Line& l = lines_[row];
    double x = 0;
    for (std::size_t i = l.start; i < l.end; ++i) {
      if (p.x < x + advances_[i] / 2) return i;
      x += advances_[i];
    }
    return l.end;
  }

  Caret caret_at_char(std::size_t offset) const override {
    offset = std::min(offset, chars_.size());
    for (std::size_t row = 0; row < lines_.size(); ++row) {
      const Line& l = lines_[row];
      const bool last = row + 1 == lines_.size();
      // Offsets in the spaces skipped between wrapped lines stay at the end of the earlier line:
      // with lines [0,2) and [3,5), offset 2 gives row 0 at two advances and offset 3 gives row 1
      // at x 0.
      if (offset <= l.end || last || offset < lines_[row + 1].start) {
        return {x_in_line(l, std::min(offset, l.end)), line_height_ * static_cast<double>(row),
                line_height_};
      }
    }
    return {0, 0, line_height_};
  }

  std::vector<Rect> selection_rects(std::size_t from, std::size_t to) const override {
    std::vector<Rect> out;
    if (from >= to) return out;
    for (std::size_t row = 0; row < lines_.size(); ++row) {
      const Line& l = lines_[row];
      // Each line gives one rectangle over the part of [from, to) it holds; skipped spaces and
      // line feeds fall in none.
      const std::size_t a = std::max(from, l.start), b = std::min(to, l.end);
      if (a >= b) continue;
      const double y = line_height_ * static_cast<double>(row);
      out.push_back({x_in_line(l, a), y, x_in_line(l, b), y + line_height_});
    }
    return out;
  }

 private:
  double x_in_line(const Line& l, std::size_t offset) const {
    double x = 0;
    for (std::size_t i = l.start; i < offset; ++i) x += advances_[i];
    return x;
  }

  void break_lines() {
    // Without a wrap width the limit is infinite, so each paragraph stays one line.
    const double limit = run_.wrap_width.value_or(std::numeric_limits<double>::infinity());
    std::size_t start = 0;
    const std::size_t n = chars_.size();
    while (true) {
      std::size_t end = start;
      while (end < n && chars_[end] != U'\n') ++end;
      wrap_paragraph(start, end, limit);
      // Text ending in a line feed still gets a final empty line starting at n.
      if (end >= n) break;
      start = end + 1;
    }
  }

  void wrap_paragraph(std::size_t start, std::size_t end, double limit) {
    std::size_t line_start = start;
    while (true) {
      double width = 0;
      std::size_t i = line_start, last_space = std::string::npos;
      // The tolerance keeps a line whose advances sum exactly to the limit from being cut by
      // rounding. With advances of 5 and a limit of 20, "ab cd ef" fits "ab c" here, is cut at the
      // space at 2, and then gives [3,5) and [6,8).
      while (i < end && width + advances_[i] <= limit + 1e-9) {
        if (chars_[i] == U' ') last_space = i;
        width += advances_[i];
        ++i;
      }
      if (i >= end) {
        lines_.push_back({line_start, end, width});
        return;
      }
      // Cut at the last space that fit, or where the width ran out when there is none; the space
      // ends the line and is skipped below.
      std::size_t cut =
          (last_space != std::string::npos && last_space > line_start) ? last_space : i;
      if (cut == line_start) cut = line_start + 1;  // always make progress
      lines_.push_back({line_start, cut, x_in_range(line_start, cut)});
      line_start = cut;
      while (line_start < end && chars_[line_start] == U' ') ++line_start;
      // Spaces at the end of a paragraph after a cut make no empty line.
      if (line_start >= end) return;
    }
  }

  double x_in_range(std::size_t a, std::size_t b) const {
    double x = 0;
    for (std::size_t i = a; i < b; ++i) x += advances_[i];
    return x;
  }

  TextRun run_;
  double line_height_;
  std::u32string chars_;
  std::vector<double> advances_;
  std::vector<Line> lines_;
};

}  // namespace

double TestTextRenderer::advance(float size, int weight) {
  return static_cast<double>(size) * (0.5 + 0.02 * std::clamp(weight, 0, 3));
}

TextMetrics TestTextRenderer::measure_weighted(std::string_view text, float size, int weight,
                                               std::optional<double> wrap_width) {
  auto l = layout({TextSpan::plain(std::string(text))}, size, weight, wrap_width);
  const Size s = l->size();
  return {s.width, s.height};
}

std::string TestTextRenderer::elide_to_width_weighted(std::string_view text, float size,
                                                      float max_width, int weight) {
  const double a = advance(scaled(size), weight);
  const std::u32string chars = base::utf8::decode(base::utf8::repair(text));
  // Text that fits comes back unchanged; a width under one advance leaves nothing.
  if (static_cast<double>(chars.size()) * a <= max_width) return std::string(text);
  if (a > max_width) return {};
  // One slot is kept for the ellipsis: an advance of 5 and max_width 32 give floor 6, so five
  // characters plus the ellipsis. Here a <= max_width, so the floor is at least 1 and keep cannot
  // wrap below zero.
  const auto keep = static_cast<std::size_t>(std::floor(max_width / a)) - 1;
  return base::utf8::encode(chars.substr(0, keep)) + "…";
}

std::unique_ptr<TextLayout> TestTextRenderer::layout(std::vector<TextSpan> spans, float size,
                                                     int weight, std::optional<double> wrap_width) {
  TextRun run;
  run.spans = std::move(spans);
  run.size = scaled(size);
  run.weight = weight;
  run.wrap_width = wrap_width;
  const double lh = line_height_for(run.size);
  return std::make_unique<FixedLayout>(std::move(run), lh);
}

}  // namespace zelk_ui
