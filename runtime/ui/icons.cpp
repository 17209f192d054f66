#include "ui/icons.hpp"

#include <librsvg/rsvg.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "base/gobject_handle.hpp"

namespace zelk_ui {

namespace {

constexpr std::array<std::string_view, 11> kContexts{"actions",    "status",  "places", "mimetypes",
                                                     "ui",         "emblems", "apps",   "devices",
                                                     "categories", "emotes",  "legacy"};

void set_colour(cairo_t* cr, const Color& c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

template <class T>
void append_bytes(std::string& out, const T& value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// The key of a shape drawn into `r` under the clip already set; false when the clip is not a list
// of whole-pixel rectangles (a rounded layer), which is never kept. With `within_r`, `r` is not in
// the clip yet: only the clip's parts within a device pixel of `r` count, so that the same icon
// under a clip that differs only away from it has the same key.
bool mask_key(cairo_t* cr, int number, const Rect& r, bool within_r, std::string& out) {
  const base::CHandle<cairo_rectangle_list_t, cairo_rectangle_list_destroy> clip(
      cairo_copy_clip_rectangle_list(cr));
  if (!clip || clip->status != CAIRO_STATUS_SUCCESS) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Where the surface painted on lies in the window (a layer's group starts at its clip).
  cairo_surface_t* target = cairo_get_group_target(cr);
  double ox = 0, oy = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_surface_get_device_scale(target, &sx, &sy);
  Rect reach{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
  if (within_r) {
    const double pixels_per_unit = std::min(std::abs(m.xx * sx), std::abs(m.yy * sy));
    if (m.xy != 0 || m.yx != 0 || !(pixels_per_unit > 0)) return false;
    reach = r.inset(-1.5 / pixels_per_unit);
  }
  out.clear();
  append_bytes(out, number);
  append_bytes(out, within_r);
  for (const double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0, r.x0, r.y0, r.x1, r.y1}) {
    append_bytes(out, v);
  }
  for (const double v : {ox, oy, sx, sy}) append_bytes(out, v);
  for (int i = 0; i < clip->num_rectangles; ++i) {
    const cairo_rectangle_t& c = clip->rectangles[i];
    const Rect part = Rect{c.x, c.y, c.x + c.width, c.y + c.height}.intersect(reach);
    if (part.is_empty()) continue;
    for (const double v : {part.x0, part.y0, part.x1, part.y1}) append_bytes(out, v);
  }
  return true;
}

}  // namespace

struct IconSet::Loaded {
  base::GObjectPtr<RsvgHandle> handle;  // null when the file could not be read
};

IconSet::IconSet(std::filesystem::path theme_root) : root_(std::move(theme_root)) {}
IconSet::~IconSet() = default;

std::optional<std::filesystem::path> IconSet::file_for(int number) const {
  const auto name = icon_theme_name(number);
  if (!name) return std::nullopt;
  std::error_code ec;
  for (std::string_view ctx : kContexts) {
    auto path = root_ / "scalable" / ctx / (std::string(*name) + ".svg");
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return std::nullopt;
}

void IconSet::paint(cairo_t* cr, int number, const Rect& r, const Color& c) {
  if (r.is_empty()) return;
  auto& slot = cache_[number];
  if (!slot) {
    slot = std::make_unique<Loaded>();
    if (auto file = file_for(number)) {
      GError* raw_error = nullptr;
      slot->handle.reset(rsvg_handle_new_from_file(file->c_str(), &raw_error));
      const base::CHandle<GError, g_error_free> error(raw_error);
    }
  }
  if (!slot->handle) {
    paint_fallback_icon(cr, number, r, c);
    return;
  }
  // Symbolic icons are one-colour shapes: render them as a mask and fill the mask with the tint.
  cairo_save(cr);
  // An icon on a row at a fraction of a pixel has a clip Cairo cannot list: it is known then by
  // the clip around it, before its own rectangle is added.
  const bool known_around = mask_key(cr, number, r, true, around_);
  // The group is as large as the clip: without this clip it would span the whole surface.
  cairo_rectangle(cr, r.x0, r.y0, r.width(), r.height());
  cairo_clip(cr);
  bool keep = mask_key(cr, number, r, false, key_);
  if (!keep && known_around) {
    std::swap(key_, around_);
    keep = true;
  }
  if (keep) {
    if (const auto found = masks_.find(key_); found != masks_.end()) {
      set_colour(cr, c);
      cairo_mask(cr, found->second.get());
      cairo_restore(cr);
      return;
    }
  }
  cairo_push_group(cr);
  const RsvgRectangle viewport{r.x0, r.y0, r.width(), r.height()};
  GError* raw_error = nullptr;
  const bool ok = rsvg_handle_render_document(slot->handle.get(), cr, &viewport, &raw_error);
  const base::CHandle<GError, g_error_free> error(raw_error);
  Pattern mask(cairo_pop_group(cr));
  if (ok) {
    set_colour(cr, c);
    cairo_mask(cr, mask.get());
    if (keep) {
      if (masks_.size() >= kMaxMasks) masks_.clear();
      masks_.emplace(key_, std::move(mask));
    }
  }
  cairo_restore(cr);
  if (!ok) paint_fallback_icon(cr, number, r, c);
}

void paint_fallback_icon(cairo_t* cr, int number, const Rect& r, const Color& c) {
  const double s = std::min(r.width(), r.height());
  if (s <= 0) return;
  const Point m = r.center();
  const double h = s * 0.36;
  cairo_save(cr);
  set_colour(cr, c);
  cairo_set_line_width(cr, std::max(1.0, s / 10));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  switch (number) {
    case icon::Check:
      cairo_move_to(cr, m.x - h, m.y);
      cairo_line_to(cr, m.x - h / 3, m.y + h * 0.7);
      cairo_line_to(cr, m.x + h, m.y - h * 0.7);
      cairo_stroke(cr);
      break;
    case icon::Add:
      cairo_move_to(cr, m.x - h, m.y);
      cairo_line_to(cr, m.x + h, m.y);
      cairo_move_to(cr, m.x, m.y - h);
      cairo_line_to(cr, m.x, m.y + h);
      cairo_stroke(cr);
      break;
    case icon::Clear:
    case icon::Unavailable:
      cairo_move_to(cr, m.x - h, m.y - h);
      cairo_line_to(cr, m.x + h, m.y + h);
      cairo_move_to(cr, m.x + h, m.y - h);
      cairo_line_to(cr, m.x - h, m.y + h);
      cairo_stroke(cr);
      break;
    case icon::Expanded:
      cairo_move_to(cr, m.x - h, m.y - h / 2);
      cairo_line_to(cr, m.x, m.y + h / 2);
      cairo_line_to(cr, m.x + h, m.y - h / 2);
      cairo_stroke(cr);
      break;
    case icon::Back:
      cairo_move_to(cr, m.x + h / 2, m.y - h);
      cairo_line_to(cr, m.x - h / 2, m.y);
      cairo_line_to(cr, m.x + h / 2, m.y + h);
      cairo_stroke(cr);
      break;
    case icon::Collapsed:
      cairo_move_to(cr, m.x - h / 2, m.y - h);
      cairo_line_to(cr, m.x + h / 2, m.y);
      cairo_line_to(cr, m.x - h / 2, m.y + h);
      cairo_stroke(cr);
      break;
    case icon::Star:
    case icon::StarFilled:
      for (int i = 0; i < 10; ++i) {
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double rad = (i % 2 == 0) ? s * 0.45 : s * 0.19;
        const double x = m.x + rad * std::cos(a), y = m.y + rad * std::sin(a);
        if (i == 0)
          cairo_move_to(cr, x, y);
        else
          cairo_line_to(cr, x, y);
      }
      cairo_close_path(cr);
      if (number == icon::StarFilled)
        cairo_fill(cr);
      else
        cairo_stroke(cr);
      break;
    default:
      cairo_arc(cr, m.x, m.y, s * 0.38, 0, 2 * std::numbers::pi);
      cairo_stroke(cr);
      cairo_arc(cr, m.x, m.y, s * 0.1, 0, 2 * std::numbers::pi);
      cairo_fill(cr);
      break;
  }
  cairo_restore(cr);
}

}  // namespace zelk_ui
