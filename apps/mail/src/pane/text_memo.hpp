#pragma once
// Text measurements and cuts a pane repeats on every frame (row senders, subjects, previews,
// dates, folder labels), remembered so that a repaint where nothing changed does not shape the
// same strings again. Kept per text scale; bounded, in two generations of kMaxEntries each
// (base::GenerationalMap), so that a window edge dragged over new widths never makes a frame cut
// every row again. It starts over when the renderer it is painted with shapes otherwise (told by
// what it makes of a sample, never by where the renderer lives).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/generational_map.hpp"
#include "ui/text_renderer.hpp"

namespace mail::pane {

class TextMemo {
 public:
  static constexpr std::size_t kMaxEntries = 4096;

  // Before each paint with `text`: forgets everything when it shapes otherwise than the last.
  void follow(zelk_ui::TextRenderer& text);

  // draw::elide_to_width, remembered.
  std::string elide(zelk_ui::TextRenderer& text, std::string_view s, float size, double max_width,
                    int weight);
  zelk_ui::TextMetrics measure(zelk_ui::TextRenderer& text, std::string_view s, float size,
                               int weight);

 private:
  struct Shaping {
    float text_scale = 0;
    zelk_ui::TextMetrics sample;
    bool operator==(const Shaping&) const = default;
  };
  struct Key {
    float text_scale = 1;
    float size = 0;
    double width = -1;  // -1: a measurement, not a cut
    int weight = 0;
    std::string text;  // at most the characters any pane can show
    bool longer = false;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Entry {
    std::string cut;
    zelk_ui::TextMetrics metrics;
  };
  Entry& slot(Key key, bool& fresh);

  std::optional<Shaping> shaping_;
  base::GenerationalMap<Key, Entry, KeyHash> entries_{kMaxEntries};
};

}  // namespace mail::pane
