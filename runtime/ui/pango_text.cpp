#include "ui/pango_text.hpp"

#include <algorithm>
#include <bit>

#include "base/graphemes.hpp"
#include "base/utf8.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/shaped_layouts.hpp"

namespace zelk_ui {

namespace {

double units(int v) {
  return static_cast<double>(v) / PANGO_SCALE;
}

class PangoLayoutImpl final : public TextLayout {
 public:
  PangoLayoutImpl(PangoContext* context, TextRun run) : run_(std::move(run)) {
    layout_ = pango_support::make_layout(context, run_, text_);
    chars_ = base::utf8::count(text_);
  }

  Size size() const override {
    PangoRectangle logical;
    pango_layout_get_extents(layout_.get(), nullptr, &logical);
    return {units(logical.width), units(logical.height)};
  }
  std::size_t line_count() const override {
    return static_cast<std::size_t>(pango_layout_get_line_count(layout_.get()));
  }
  std::size_t char_count() const override { return chars_; }
  std::vector<std::size_t> line_starts() const override {
    std::vector<std::size_t> out;
    for (GSList* l = pango_layout_get_lines_readonly(layout_.get()); l != nullptr; l = l->next) {
      const auto* line = static_cast<const PangoLayoutLine*>(l->data);
      out.push_back(char_of_byte(static_cast<std::size_t>(line->start_index)));
    }
    return out;
  }
  const TextRun& run() const override { return run_; }

  std::size_t hit_char(Point p) const override {
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout_.get(), pango_support::to_pango_units(p.x),
                             pango_support::to_pango_units(p.y), &index, &trailing);
    // `trailing` counts the characters of the grapheme when the point lies in its trailing half.
    return std::min(
        char_of_byte(static_cast<std::size_t>(index)) + static_cast<std::size_t>(trailing), chars_);
  }

  Caret caret_at_char(std::size_t offset) const override {
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout_.get(), static_cast<int>(byte_of_char(offset)), &strong,
                                nullptr);
    return {units(strong.x), units(strong.y), units(strong.height)};
  }

  std::vector<Rect> selection_rects(std::size_t from, std::size_t to) const override {
    std::vector<Rect> out;
    if (from >= to) return out;
    const int start = static_cast<int>(byte_of_char(from)),
              end = static_cast<int>(byte_of_char(to));
    const base::CHandle<PangoLayoutIter, pango_layout_iter_free> iter(
        pango_layout_get_iter(layout_.get()));
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter.get());
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
      int* raw_ranges = nullptr;
      int n = 0;
      pango_layout_line_get_x_ranges(line, start, end, &raw_ranges, &n);
      const base::CHandle<int, g_free> ranges(raw_ranges);
      // Runs of one line come back as separate ranges; touching ones are merged into one rectangle.
      std::optional<Rect> current;
      for (int i = 0; i < n; ++i) {
        const double x0 = units(ranges.get()[2 * i]), x1 = units(ranges.get()[2 * i + 1]);
        if (x1 <= x0) continue;
        if (current && x0 <= current->x1 + 0.5 && x1 >= current->x0 - 0.5) {
          current->x0 = std::min(current->x0, x0);
          current->x1 = std::max(current->x1, x1);
          continue;
        }
        if (current) out.push_back(*current);
        current = Rect{x0, units(logical.y), x1, units(logical.y + logical.height)};
      }
      if (current) out.push_back(*current);
    } while (pango_layout_iter_next_line(iter.get()));
    return out;
  }

 private:
  std::size_t byte_of_char(std::size_t c) const { return base::utf8::byte_offset(text_, c); }
  std::size_t char_of_byte(std::size_t b) const {
    return base::utf8::count(std::string_view(text_).substr(0, std::min(b, text_.size())));
  }

  TextRun run_;
  std::string text_;
  std::size_t chars_ = 0;
  base::GObjectPtr<PangoLayout> layout_;
};

}  // namespace

PangoTextRenderer::PangoTextRenderer()
    : context_(pango_support::make_context()), cuts_(context_.get()) {}

void PangoTextRenderer::use_on_this_thread() const {
  pango_cairo_font_map_set_default(
      PANGO_CAIRO_FONT_MAP(pango_context_get_font_map(context_.get())));
}

TextRun PangoTextRenderer::plain_run(std::string_view text, float size, int weight,
                                     std::optional<double> wrap_width) const {
  TextRun run;
  run.spans.push_back(TextSpan::plain(std::string(text)));
  run.size = scaled(size);
  run.weight = weight;
  run.wrap_width = wrap_width;
  return run;
}

TextMetrics PangoTextRenderer::remember(const std::string& key, PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const TextMetrics metrics{units(logical.width), units(logical.height)};
  if (measured_.size() >= kMaxMeasured) measured_.clear();
  measured_.emplace(key, metrics);
  return metrics;
}

void PangoTextRenderer::paint_on(Scene* scene) {
  auto* cairo = dynamic_cast<CairoScene*>(scene);
  painting_ = cairo != nullptr ? &cairo->shaped_layouts() : nullptr;
}

TextMetrics PangoTextRenderer::measure_weighted(std::string_view text, float size, int weight,
                                                std::optional<double> wrap_width) {
  const TextRun run = plain_run(text, size, weight, wrap_width);
  pango_support::shape_key(run, key_);
  if (const auto found = measured_.find(key_); found != measured_.end()) return found->second;
  // A text is mostly measured to be drawn, or to choose the cut that is drawn: shaped where the
  // scene looks for it, it is shaped once. Both contexts shape alike, so the size is the one this
  // renderer's own gives.
  if (painting_ != nullptr) return remember(key_, painting_->get(run).layout);
  std::string shaped;
  const auto layout = pango_support::make_layout(context_.get(), run, shaped);
  return remember(key_, layout.get());
}

namespace {

// The grapheme cluster boundary at or before byte `cut` of `text`. Between two ASCII characters
// every cut is one, which spares the segmenter for most texts.
std::size_t grapheme_cut(std::string_view text, std::size_t cut) {
  if (cut == 0 || cut >= text.size()) return cut;
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (ascii(text[cut - 1]) && ascii(text[cut]) && !(text[cut - 1] == '\r' && text[cut] == '\n'))
    return cut;
  const std::size_t start = base::unicode::previous_grapheme_boundary(text, cut);
  return base::unicode::next_grapheme_boundary(text, start) == cut ? cut : start;
}

}  // namespace

std::string PangoTextRenderer::elide_to_width_weighted(std::string_view text, float size,
                                                       float max_width, int weight) {
  const std::string clean = base::utf8::repair(text);
  const std::size_t total = base::utf8::count(clean);
  // Shaping every candidate cut is what costs. The width of a prefix is read instead from where its
  // characters lie in the text shaped once; only a candidate whose estimate comes within an em of
  // the limit (a cut can change kerning or joining there) is shaped on its own. The search is the
  // one that shapes every candidate, so the cut it finds is the same. The text's layout and the
  // widths read from it are kept, so that a cut to another width shapes nothing but candidates.
  const double margin = std::max(1.0f, scaled(size));
  pango_support::CutLayouts::Cut* cut = nullptr;
  std::string_view shaped = clean;
  std::size_t shaped_chars = total;
  // A long text is shaped only as far as a cut can reach. When a head alone is far wider than the
  // limit, so is every longer prefix. The first head tried holds as many characters as half an em
  // each would fill the limit with, which most text is wider than; then as many as a quarter em
  // each would; otherwise the whole text is shaped after all. A head is read from the first
  // characters up to the next power of two, shaped the same for every limit that needs no more:
  // a window edge dragged shapes a text again only where its cut needs twice the characters.
  const auto chars_filling = [&](double em_fraction) {
    const double per_char = std::max(em_fraction * scaled(size), em_fraction);
    return static_cast<std::size_t>(
        std::clamp(std::max(static_cast<double>(max_width), 0.0) / per_char + 8.0,
                   static_cast<double>(kElideHeadMin), static_cast<double>(kElideHead)));
  };
  bool fresh = false;
  std::size_t tried = 0;
  for (const std::size_t reach : {chars_filling(0.5), chars_filling(0.25)}) {
    if (reach == tried || total <= reach) break;
    tried = reach;
    const std::string_view head = base::utf8::take(clean, std::bit_ceil(reach));
    auto& head_cut = cuts_.get(plain_run(head, size, weight, std::nullopt), fresh, painting_);
    if (head_cut.one_line &&
        pango_support::CutLayouts::prefix_width(head_cut, head, reach) > max_width + margin) {
      cut = &head_cut;
      shaped = head;
      shaped_chars = reach;
      break;
    }
  }
  if (cut == nullptr) {
    const TextRun run = plain_run(clean, size, weight, std::nullopt);
    cut = &cuts_.get(run, fresh, painting_);
    if (fresh) {
      pango_support::shape_key(run, key_);
      remember(key_, cut->layout.get());
    }
    if (cut->width <= max_width) return clean;
  }
  static constexpr std::string_view kEllipsis = "…";
  const double ellipsis = measure_weighted(kEllipsis, size, weight).width;
  if (ellipsis > max_width) return {};
  const auto fits = [&](std::size_t chars) {
    if (chars > shaped_chars) return false;
    if (cut->one_line) {
      const double width = pango_support::CutLayouts::prefix_width(*cut, shaped, chars);
      if (width + ellipsis <= max_width - margin) return true;
      if (width + ellipsis > max_width + margin) return false;
    }
    std::string candidate(base::utf8::take(clean, chars));
    candidate += kEllipsis;
    return measure_weighted(candidate, size, weight).width <= max_width;
  };
  // Widths grow with the prefix length; find the longest prefix that still fits with the ellipsis.
  std::size_t lo = 0, hi = total;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  std::string out(base::utf8::take(clean, lo));
  // A cut inside a grapheme cluster shows another character (one woman of a family emoji, a white
  // flag of a rainbow one, a letter without its accent): it goes back to the cluster's start,
  // which fits as any shorter prefix does.
  out.resize(grapheme_cut(clean, out.size()));
  // A cut right after blanks looks like a lost word; drop trailing spaces before the ellipsis.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + std::string(kEllipsis);
}

std::unique_ptr<TextLayout> PangoTextRenderer::layout(std::vector<TextSpan> spans, float size,
                                                      int weight,
                                                      std::optional<double> wrap_width) {
  TextRun run;
  run.spans = std::move(spans);
  run.size = scaled(size);
  run.weight = weight;
  run.wrap_width = wrap_width;
  return std::make_unique<PangoLayoutImpl>(context_.get(), std::move(run));
}

}  // namespace zelk_ui
