#pragma once
// The rich-text body as the editor keeps it: blocks of styled characters, each block with its own
// table of link targets. Every position counts characters (Unicode scalar values), never bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mail::wysiwyg {

struct TextPosition {
  std::size_t block = 0;
  std::size_t offset = 0;
  friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

enum class TextStyle : std::uint8_t { Bold = 0, Italic = 1, Underline = 2 };

enum class BlockTag : std::uint8_t {
  Paragraph = 0,
  Heading = 1,
  BulletItem = 2,
  NumberedItem = 3,
  Quote = 4,
};

// A block's kind; the level (1 to 3) belongs to headings only and is ignored for every other tag.
struct BlockKind {
  BlockTag tag = BlockTag::Paragraph;
  std::uint8_t level = 0;

  static constexpr BlockKind paragraph() { return {BlockTag::Paragraph, 0}; }
  static constexpr BlockKind heading(std::uint8_t level) { return {BlockTag::Heading, level}; }
  static constexpr BlockKind bullet() { return {BlockTag::BulletItem, 0}; }
  static constexpr BlockKind numbered() { return {BlockTag::NumberedItem, 0}; }
  static constexpr BlockKind quote() { return {BlockTag::Quote, 0}; }
  constexpr bool is_list() const {
    return tag == BlockTag::BulletItem || tag == BlockTag::NumberedItem;
  }

  friend constexpr bool operator==(const BlockKind& a, const BlockKind& b) {
    return a.tag == b.tag && (a.tag != BlockTag::Heading || a.level == b.level);
  }
};

struct StyledChar {
  std::optional<std::size_t> link;  // index into the holding block's links
  char32_t ch = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;

  // Same look and same link: neighbours with equal format form one run.
  bool same_format(const StyledChar& o) const {
    return bold == o.bold && italic == o.italic && underline == o.underline && link == o.link;
  }
  friend bool operator==(const StyledChar&, const StyledChar&) = default;
};

struct EditorBlock {
  std::vector<StyledChar> chars;
  std::vector<std::string> links;  // entries are never removed or reused
  BlockKind kind;

  // The editor's name for the block as it last laid it out; 0 once the block changed since (or
  // for a new one). Not part of what the block holds.
  std::uint64_t revision = 0;

  std::string text() const;
  // The block's runs as HTML: a, u, i, b from the outside in, text escaped.
  std::string inline_html() const;
  friend bool operator==(const EditorBlock& a, const EditorBlock& b) {
    return a.chars == b.chars && a.links == b.links && a.kind == b.kind;
  }
};

// A piece of text with one look, for building blocks from code (the sample draft).
struct StyledRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

// C0 and C1 control characters and DEL: never stored in a block.
constexpr bool is_control_char(char32_t c) {
  return c < 32 || (c >= 127 && c <= 159);
}

// UTF-8 length of the first min(n, size) characters.
std::size_t byte_offset_of_char(const std::vector<StyledChar>& chars, std::size_t n);
// The number of characters whose encoding ends at or before `byte_offset`.
std::size_t char_index_of_byte(const std::vector<StyledChar>& chars, std::size_t byte_offset);

}  // namespace mail::wysiwyg
