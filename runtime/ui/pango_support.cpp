/*
 * Builds Pango contexts and layouts with one fixed set of options. `make_context` creates a
 * context on the default Cairo font map and passes it to `configure_context`. `make_layout` joins
 * a run's spans into one string and marks each span's styling as an attribute range over that
 * string's byte offsets. Wrapping is enabled only for a positive width.
 */
#include "ui/pango_support.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf8.hpp"

namespace zelk_ui::pango_support {

int to_pango_units(double pixels) {
  // Out-of-range results saturate at the int limits; otherwise the fraction is truncated toward
  // zero, e.g. 1.5 px becomes 1536 units.
  if (std::isnan(pixels)) return 0;
  const double units = pixels * PANGO_SCALE;
  if (units >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (units <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(units);
}

int pango_weight(int weight) {
  // Weights outside 0..3 are clamped first: a negative weight is normal and anything above 3 is
  // bold.
  switch (std::clamp(weight, 0, 3)) {
    case 0:
      return PANGO_WEIGHT_NORMAL;
    case 1:
      return PANGO_WEIGHT_MEDIUM;
    case 2:
      return PANGO_WEIGHT_SEMIBOLD;
    default:
      return PANGO_WEIGHT_BOLD;
  }
}

void configure_context(PangoContext* context) {
  // A fixed resolution keeps shaping independent of the display's own setting.
  pango_cairo_context_set_resolution(context, 96.0);
  const base::CHandle<cairo_font_options_t, cairo_font_options_destroy> options(
      cairo_font_options_create());
  // With metric hinting off and, below, glyph positions unrounded, widths stay fractional and
  // match between every context configured here.
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options.get());
  pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
  pango_context_set_round_glyph_positions(context, FALSE);
}

base::GObjectPtr<PangoContext> make_context() {
  base::GObjectPtr<PangoContext> context(
      pango_font_map_create_context(pango_cairo_font_map_get_default()));
  configure_context(context.get());
  return context;
}

base::GObjectPtr<PangoLayout> make_layout(PangoContext* context, const TextRun& run,
                                          std::string& text) {
  base::GObjectPtr<PangoLayout> layout(pango_layout_new(context));
  // Mixed-script lines keep their logical order; the base direction is fixed on the context.
  pango_layout_set_auto_dir(layout.get(), FALSE);
  base::CHandle<PangoFontDescription, pango_font_description_free> font(
      pango_font_description_from_string(kFontFamily));
  // Sizes below 1 px are raised to 1; the absolute size is given in Pango units.
  pango_font_description_set_absolute_size(font.get(), std::max(1.0f, run.size) * PANGO_SCALE);
  pango_font_description_set_weight(font.get(), static_cast<PangoWeight>(pango_weight(run.weight)));
  pango_layout_set_font_description(layout.get(), font.get());

  base::CHandle<PangoAttrList, pango_attr_list_unref> attrs(pango_attr_list_new());
  // `text` is emptied so the attribute indices below are byte offsets into exactly this run's
  // text.
  text.clear();
  for (const auto& span : run.spans) {
    // Each span is repaired before its offsets are taken, so the ranges count the bytes that are
    // actually shaped.
    const std::string piece = base::utf8::repair(span.text);
    const auto start = static_cast<guint>(text.size());
    text += piece;
    const auto end = static_cast<guint>(text.size());
    // An empty span gets no attributes rather than a zero-length range.
    if (start == end) continue;
    // The attribute list takes ownership of each attribute inserted.
    auto add = [&](PangoAttribute* a) {
      a->start_index = start;
      a->end_index = end;
      pango_attr_list_insert(attrs.get(), a);
    };
    if (span.bold) add(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    if (span.italic) add(pango_attr_style_new(PANGO_STYLE_ITALIC));
    if (span.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (span.color) {
      // Channels are clamped to 0..1 and scaled to 16 bits, e.g. 0.5 becomes 32767.
      auto c16 = [](float v) { return static_cast<guint16>(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
      add(pango_attr_foreground_new(c16(span.color->r), c16(span.color->g), c16(span.color->b)));
    }
  }
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  pango_layout_set_attributes(layout.get(), attrs.get());
  // Without a positive width the layout has no width set, so it breaks only at explicit newlines.
  if (run.wrap_width && *run.wrap_width > 0) {
    pango_layout_set_width(layout.get(), to_pango_units(*run.wrap_width));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  }
  return layout;
}

}  // namespace zelk_ui::pango_support
