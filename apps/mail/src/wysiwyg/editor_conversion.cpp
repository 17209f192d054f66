/*
 * Converts the editor's blocks to and from HTML and plain text. to_html writes each run of list
 * items as one ul or ol and each other block as p, h1 to h3 or blockquote. set_html parses with
 * ExportedHtmlReader, then accepts only input that to_html reproduces byte for byte.
 * set_plain_text splits lines and reads a leading "> " as a quote. Each setter, on success, moves
 * the cursor to the end and calls cursor_moved.
 */
#include <fmt/format.h>

#include "base/utf8.hpp"
#include "wysiwyg/wysiwyg_editor.hpp"

namespace mail::wysiwyg {
namespace {

// Heading levels other than 1 and 2 map to h3; list kinds fall to p here, but to_html handles
// lists before calling this.
std::string_view element_of(const BlockKind& kind) {
  switch (kind.tag) {
    case BlockTag::Heading:
      return kind.level == 1 ? "h1" : kind.level == 2 ? "h2" : "h3";
    case BlockTag::Quote:
      return "blockquote";
    default:
      return "p";
  }
}

// Reads back exactly the markup `to_html` writes; anything else is refused.
class ExportedHtmlReader {
 public:
  explicit ExportedHtmlReader(std::string_view html) : in_(html) {}

  // Reads top-level elements one after another until the input ends, each list holding one or more
  // li items read as bullet or numbered blocks. Empty input, an empty list or any unknown tag
  // fails.
  std::expected<std::vector<EditorBlock>, std::string> read() {
    std::vector<EditorBlock> blocks;
    while (pos_ < in_.size()) {
      if (take("<ul>") || take("<ol>")) {
        // After the four-byte opening tag is taken, pos_ - 3 is its second letter, 'u' or 'o'.
        const bool bullets = in_[pos_ - 3] == 'u';
        const std::string_view close = bullets ? "</ul>" : "</ol>";
        std::size_t items = 0;
        while (!take(close)) {
          if (!take("<li>")) return fail();
          EditorBlock b;
          b.kind = bullets ? BlockKind::bullet() : BlockKind::numbered();
          if (!read_inline(b, {}, "</li>")) return fail();
          blocks.push_back(std::move(b));
          ++items;
        }
        if (items == 0) return fail();
        continue;
      }
      EditorBlock b;
      std::string_view close;
      if (take("<p>")) {
        close = "</p>";
      } else if (take("<h1>")) {
        b.kind = BlockKind::heading(1), close = "</h1>";
      } else if (take("<h2>")) {
        b.kind = BlockKind::heading(2), close = "</h2>";
      } else if (take("<h3>")) {
        b.kind = BlockKind::heading(3), close = "</h3>";
      } else if (take("<blockquote>")) {
        b.kind = BlockKind::quote(), close = "</blockquote>";
      } else {
        return fail();
      }
      if (!read_inline(b, {}, close)) return fail();
      blocks.push_back(std::move(b));
    }
    if (blocks.empty()) return fail();
    return blocks;
  }

 private:
  // The wrappers nest a, u, i, b from the outside in, so each may open only inside the ones
  // before it: the recursion is at most five deep whatever the input.
  bool read_inline(EditorBlock& block, StyledChar format, std::string_view close) {
    while (!take(close)) {
      if (pos_ >= in_.size()) return false;
      // Example: inside a <u>, a nested <a> or another <u> is not taken as a tag, so it falls to
      // the text branch, which finds '<' at pos_ and fails.
      if (!format.link && !format.underline && !format.italic && !format.bold &&
          take("<a href=\"")) {
        const std::size_t end = in_.find('"', pos_);
        if (end == std::string_view::npos) return false;
        auto url = unescape(in_.substr(pos_, end - pos_));
        pos_ = end;
        if (!url || !take("\">")) return false;
        StyledChar inner = format;
        inner.link = block.links.size();
        block.links.push_back(std::move(*url));
        if (!read_inline(block, inner, "</a>")) return false;
      } else if (!format.underline && !format.italic && !format.bold && take("<u>")) {
        StyledChar inner = format;
        inner.underline = true;
        if (!read_inline(block, inner, "</u>")) return false;
      } else if (!format.italic && !format.bold && take("<i>")) {
        StyledChar inner = format;
        inner.italic = true;
        if (!read_inline(block, inner, "</i>")) return false;
      } else if (!format.bold && take("<b>")) {
        StyledChar inner = format;
        inner.bold = true;
        if (!read_inline(block, inner, "</b>")) return false;
      } else {
        // Plain text runs to the next '<'; a run that is empty (a '<' that opens no accepted tag)
        // or that reaches the end of the input fails.
        const std::size_t end = in_.find('<', pos_);
        if (end == std::string_view::npos || end == pos_) return false;
        auto text = unescape(in_.substr(pos_, end - pos_));
        pos_ = end;
        if (!text) return false;
        for (char32_t c : base::utf8::decode(*text)) {
          if (is_control_char(c)) return false;
          StyledChar sc = format;
          sc.ch = c;
          block.chars.push_back(sc);
        }
      }
    }
    return true;
  }

  // Decodes only the five listed entities; any other '&' sequence, or a raw '>', makes the text
  // unreadable. Example: "a&amp;b" gives "a&b", while "a&nbsp;" gives nullopt. The result must
  // also be valid UTF-8.
  static std::optional<std::string> unescape(std::string_view s) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
      if (s[i] == '>') return std::nullopt;
      if (s[i] != '&') {
        out.push_back(s[i++]);
        continue;
      }
      bool known = false;
      for (const auto& [entity, c] : kEntities) {
        if (s.substr(i, entity.size()) == entity) {
          out.push_back(c);
          i += entity.size();
          known = true;
          break;
        }
      }
      if (!known) return std::nullopt;
    }
    if (!base::utf8::is_valid(out)) return std::nullopt;
    return out;
  }

  // substr clamps at the end, so a short remainder simply fails to match.
  bool take(std::string_view token) {
    if (in_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }

  static std::unexpected<std::string> fail() {
    return std::unexpected<std::string>("not HTML written by the editor");
  }

  std::string_view in_;
  std::size_t pos_ = 0;
};

}  // namespace

// Consecutive list items of one kind share an ul or ol, and a change of kind closes it and opens
// another. Example: bullet, bullet, numbered gives
// <ul><li>…</li><li>…</li></ul><ol><li>…</li></ol>.
std::string WysiwygEditor::to_html() const {
  std::string out;
  std::size_t i = 0;
  while (i < blocks_.size()) {
    const EditorBlock& b = blocks_[i];
    if (b.kind.is_list()) {
      const bool bullets = b.kind.tag == BlockTag::BulletItem;
      out += bullets ? "<ul>" : "<ol>";
      while (i < blocks_.size() && blocks_[i].kind.tag == b.kind.tag) {
        out += "<li>" + blocks_[i].inline_html() + "</li>";
        ++i;
      }
      out += bullets ? "</ul>" : "</ol>";
      continue;
    }
    const std::string_view element = element_of(b.kind);
    out += fmt::format("<{0}>{1}</{0}>", element, b.inline_html());
    ++i;
  }
  return out;
}

// Blocks are joined with newlines. Numbering counts consecutive numbered items from 1 and restarts
// after any other block. Example: numbered, numbered, paragraph, numbered gives 1., 2., then 1.
std::string WysiwygEditor::to_plain_text() const {
  std::string out;
  std::size_t number = 1;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const EditorBlock& b = blocks_[i];
    if (i > 0) out += '\n';
    switch (b.kind.tag) {
      case BlockTag::BulletItem:
        out += "• ";
        break;
      case BlockTag::NumberedItem:
        out += fmt::format("{}. ", number++);
        break;
      case BlockTag::Quote:
        out += "> ";
        break;
      default:
        break;
    }
    if (b.kind.tag != BlockTag::NumberedItem) number = 1;
    out += b.text();
  }
  return out;
}

void WysiwygEditor::set_plain_text(std::string_view text) {
  // Invalid UTF-8 is repaired before decoding. CR, LF and CRLF each end a line; tabs are kept and
  // other control characters are dropped.
  const std::u32string chars = base::utf8::decode(base::utf8::repair(text));
  std::vector<std::u32string> lines(1);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'\r' || c == U'\n') {
      if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
      lines.emplace_back();
    } else if (c == U'\t' || !is_control_char(c)) {
      lines.back().push_back(c);
    }
  }
  blocks_.clear();
  for (const auto& line : lines) {
    EditorBlock b;
    std::u32string_view rest = line;
    // Only a leading "> " is read back as a quote; bullet and number prefixes stay as plain text.
    if (rest.starts_with(U"> ")) {
      b.kind = BlockKind::quote();
      rest.remove_prefix(2);
    }
    for (char32_t c : rest) {
      StyledChar sc;
      sc.ch = c;
      b.chars.push_back(sc);
    }
    blocks_.push_back(std::move(b));
  }
  cursor_ = end_position();
  anchor_.reset();
  cursor_moved();
}

void WysiwygEditor::append_styled_block(BlockKind kind, const std::vector<StyledRun>& runs) {
  // A lone empty block is replaced by the new block rather than followed by it.
  if (blocks_.size() == 1 && blocks_[0].chars.empty()) blocks_.clear();
  EditorBlock b;
  b.kind = kind;
  for (const auto& run : runs) {
    for (char32_t c : base::utf8::decode(base::utf8::repair(run.text))) {
      if (is_control_char(c) && c != U'\t') continue;
      StyledChar sc;
      sc.ch = c;
      sc.bold = run.bold;
      sc.italic = run.italic;
      sc.underline = run.underline;
      b.chars.push_back(sc);
    }
  }
  blocks_.push_back(std::move(b));
  cursor_ = end_position();
  // The anchor is clamped into the new blocks, since the lone empty block it may have pointed into
  // can be gone.
  if (anchor_) anchor_ = clamp(*anchor_);
  cursor_moved();
}

std::expected<void, std::string> WysiwygEditor::set_html(std::string_view html) {
  auto blocks = ExportedHtmlReader(html).read();
  if (!blocks) return std::unexpected(blocks.error());
  // The parsed blocks are swapped in first so to_html can render them; on a mismatch the swap back
  // restores the previous content unchanged.
  std::swap(blocks_, *blocks);
  if (to_html() != html) {
    // Valid pieces in an order the editor never writes (split runs, lists of one kind side by
    // side): not the editor's own export.
    std::swap(blocks_, *blocks);
    return std::unexpected<std::string>("not HTML written by the editor");
  }
  cursor_ = end_position();
  anchor_.reset();
  cursor_moved();
  return {};
}

}  // namespace mail::wysiwyg
