#pragma once
// Pango plumbing shared by the Pango text renderer and the Cairo scene, so that what is measured
// and what is drawn are shaped the same way. Internal to the toolkit.
#include <pango/pangocairo.h>

#include <string>

#include "base/gobject_handle.hpp"
#include "ui/text_style.hpp"

namespace zelk_ui::pango_support {

inline constexpr const char* kFontFamily = "Noto Sans, DejaVu Sans, sans-serif";

int pango_weight(int weight);

// Logical pixels in Pango units, held inside what an int can carry (NaN counts as 0): a point or
// width far outside any window converts to the nearest value instead of an undefined one.
int to_pango_units(double pixels);

// A context on the default Cairo font map with fixed resolution, no metric hinting and a fixed
// left-to-right base direction.
base::GObjectPtr<PangoContext> make_context();
// Applies the same fixed options to a context made for a Cairo surface.
void configure_context(PangoContext* context);

// The run's text, spans and wrapping as a Pango layout; `text` receives the concatenated text.
base::GObjectPtr<PangoLayout> make_layout(PangoContext* context, const TextRun& run,
                                          std::string& text);

}  // namespace zelk_ui::pango_support
