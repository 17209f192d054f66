/*
 * Measures the twenty metrics from theme values and the text renderer. Most are a measured line
 * height or label width. The control sizes m[7], m[9] to m[11] and m[14] to m[17] each take a
 * floor equal to their default in SetupMetrics, so longer text can widen them but shorter text
 * leaves the default layout.
 */
#include "app/setup/setup_metrics.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "app/setup/setup_field.hpp"

namespace mail::app {

SetupMetrics measure_setup_metrics(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                   const zelk_ui::EmbeddedCatalog& catalog,
                                   const std::string& oauth_label) {
  const auto width = [&](std::string_view s, float size, int weight) {
    return text.measure_weighted(s, size, weight).width;
  };
  const auto catalog_label = [&](std::string_view key) {
    return width(catalog.t(key), 13, 2) + 2 * theme.control_padding;
  };
  // The scale is floored at 1, so a text scale below 1 does not shrink the port width or the
  // switch track.
  const double s = std::max(static_cast<double>(theme.text_scale), 1.0);
  const double padding = theme.control_padding;

  SetupMetrics out;
  auto& m = out.m;
  m[0] = s;
  m[1] = theme.line_gap;
  m[2] = theme.field_spacing;
  m[3] = theme.section_spacing;
  m[4] = text.line_height(17, 3);
  m[5] = text.line_height(11.5, 0);
  m[6] = text.line_height(12.5, 0);
  double widest_label = width(catalog.t("mail-setup-label-sign-in"), 12.5, 0);
  for (const auto& key : setup_label_keys()) {
    if (key) widest_label = std::max(widest_label, width(catalog.t(*key), 12.5, 0));
  }
  m[7] = std::max(theme.label_column + widest_label, 120.0);
  m[8] = text.line_height(11, 0);
  m[9] = std::max(text.line_height(14, 0) + 2 * padding, 34.0);
  const double choices = std::max(width(catalog.t("mail-setup-auth-password"), 12.5, 2),
                                  width(catalog.t("mail-setup-auth-oauth"), 12.5, 2));
  m[10] = std::max(2 * m[2] + choices, 104.0);
  m[11] = std::max(2 * m[2] + width(oauth_label, 13, 2), 240.0);
  m[12] = text.line_height(10.5, 0);
  m[13] = text.line_height(11.5, 0);
  m[14] = std::max(2 * padding + text.line_height(13, 2), 38.0);
  // Save is wide enough for all three labels it shows, so the button keeps its size when verifying
  // or provider discovery starts.
  m[15] = std::max({catalog_label("mail-setup-save"), catalog_label("mail-setup-verifying"),
                    catalog_label("mail-setup-finding-provider"), 168.0});
  m[16] = std::max(catalog_label("mail-setup-cancel"), 92.0);
  m[17] = std::max(catalog_label("mail-setup-remove"), 120.0);
  const zelk_ui::TextMetrics tls = text.measure_weighted(catalog.t("mail-setup-tls"), 12, 0);
  // A 40 * s switch track, the padding and the label, matching the track paint_choices draws.
  m[18] = 40 * s + padding + tls.width;
  m[19] = tls.height;
  return out;
}

}  // namespace mail::app
