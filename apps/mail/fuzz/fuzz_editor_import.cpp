// A stored draft's HTML and plain body enter the editor from the document: any bytes must either
// come back exactly as they were written or be refused, and editing afterwards must stay inside
// the document.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wysiwyg/wysiwyg_editor.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  mail::wysiwyg::WysiwygEditor html;
  if (html.set_html(text)) {
    if (html.to_html() != text) std::abort();
    html.set_focused(true);
    html.select({0, 1}, {html.blocks().size(), 3});
    html.insert_text("x\r\ny");
    html.backspace();
    html.split_block();
    (void)html.to_plain_text();
  } else if (html.to_html() != "<p></p>") {
    std::abort();  // a refused import leaves the document as it was
  }
  mail::wysiwyg::WysiwygEditor plain;
  plain.set_plain_text(text);
  for (const auto& block : plain.blocks())
    for (const auto& c : block.chars)
      if (mail::wysiwyg::is_control_char(c.ch) && c.ch != U'\t') std::abort();
  if (plain.cursor() != plain.end_position()) std::abort();
  return 0;
}
