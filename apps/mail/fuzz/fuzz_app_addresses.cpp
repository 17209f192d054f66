#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/attachments/attachment_save.hpp"
#include "app/context_menu/context_menu_address.hpp"
#include "base/utf8.hpp"

// Addresses that assistive technology sends back, and attachment names that a sender chose: the
// menu's address parser and the name offered in the save picker.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto address = mail::app::parse_context_entry_address(text)) {
    const std::string again = mail::app::context_entry_address(address->message, address->entry);
    const auto reparsed = mail::app::parse_context_entry_address(again);
    if (!reparsed || reparsed->message != address->message || reparsed->entry != address->entry) {
      std::abort();
    }
  }
  if (const auto choice = mail::app::parse_bulk_purge_address(text)) {
    if (mail::app::bulk_purge_address(*choice) != text) std::abort();
  }
  const std::string name = mail::app::suggested_attachment_name(text);
  if (name.empty() || name.size() > 240 || name == "." || name == ".." ||
      !base::utf8::is_valid(name)) {
    std::abort();
  }
  for (const char32_t c : base::utf8::decode(name)) {
    if (c == U'/' || c == U'\\' || c < 0x20 || (c >= 0x7f && c <= 0x9f)) std::abort();
  }
  return 0;
}
