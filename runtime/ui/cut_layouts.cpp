/*
 * Keeps Pango layouts shaped once per text run, so that cutting one text to many widths reads
 * prefix widths from a single layout instead of shaping again. `get` looks the run up by its shape
 * key, or shapes it and records its whole width, whether it is one line, and a prefix table.
 * `prefix_width` fills that table lazily from the line's x ranges. Before each insert both caps
 * are checked, and the whole map is dropped when either would overflow.
 */
#include "ui/cut_layouts.hpp"

#include <cmath>
#include <limits>

#include "base/utf8.hpp"
#include "ui/pango_support.hpp"
#include "ui/shaped_layouts.hpp"

namespace zelk_ui::pango_support {

CutLayouts::Cut& CutLayouts::get(const TextRun& run, bool& fresh, ShapedLayouts* drawing) {
  shape_key(run, key_);
  auto found = entries_.find(key_);
  fresh = found == entries_.end();
  if (fresh) {
    Cut cut;
    std::string text;
    if (drawing != nullptr) {
      const ShapedLayouts::Shaped shaped = drawing->get(run);
      // The added reference is the cut's own, so the layout stays alive whatever `drawing` later
      // does with its entry.
      cut.layout.reset(PANGO_LAYOUT(g_object_ref(shaped.layout)));
      text = *shaped.text;
    } else {
      cut.layout = make_layout(context_, run, text);
    }
    PangoRectangle logical;
    pango_layout_get_extents(cut.layout.get(), nullptr, &logical);
    cut.width = static_cast<double>(logical.width) / PANGO_SCALE;
    cut.one_line = pango_layout_get_line_count(cut.layout.get()) == 1;
    if (cut.one_line) {
      // One slot per prefix length from 0 to n: a 5-character text gets 6 slots. A multi-line
      // layout gets an empty table, so `prefix_width` must not be asked for it.
      cut.prefixes.assign(base::utf8::count(text) + 1, std::numeric_limits<double>::quiet_NaN());
    }
    // The key holds the text.
    const std::size_t bytes = key_.size() + cut.prefixes.size() * sizeof(double);
    // Clearing here also invalidates any `Cut&` returned earlier, which is why a result is valid
    // only until the next call.
    if (entries_.size() >= kMaxEntries || held_bytes_ + bytes > kMaxBytes) {
      entries_.clear();
      held_bytes_ = 0;
    }
    held_bytes_ += bytes;
    found = entries_.emplace(key_, std::move(cut)).first;
  }
  return found->second;
}

double CutLayouts::prefix_width(Cut& cut, std::string_view text, std::size_t chars) {
  // `at` is range-checked, so `chars` beyond the character count throws instead of reading past
  // the table.
  double& known = cut.prefixes.at(chars);
  if (!std::isnan(known)) return known;
  PangoLayoutLine* line = pango_layout_get_line_readonly(cut.layout.get(), 0);
  int* raw = nullptr;
  int n = 0;
  pango_layout_line_get_x_ranges(line, 0, static_cast<int>(base::utf8::byte_offset(text, chars)),
                                 &raw, &n);
  const base::CHandle<int, g_free> ranges(raw);
  double width = 0;
  // Mixed-direction text can give several ranges, which are summed. For example, ranges {0, 10240,
  // 20480, 30720} in Pango units are 10 + 10 = 20 px.
  for (int i = 0; i < n; ++i) {
    width += static_cast<double>(ranges.get()[2 * i + 1] - ranges.get()[2 * i]) / PANGO_SCALE;
  }
  known = width;
  return width;
}

std::size_t CutLayouts::bytes() const {
  std::size_t bytes = 0;
  for (const auto& [key, cut] : entries_)
    bytes += key.size() + cut.prefixes.size() * sizeof(double);
  return bytes;
}

}  // namespace zelk_ui::pango_support
