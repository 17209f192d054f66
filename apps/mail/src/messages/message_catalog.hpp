#pragma once
// The application's own user-facing texts, handed to the toolkit's message catalogue. Every
// surface that shows a catalogued text builds its catalogue here, on the UI thread.
#include <string_view>

#include "ui/catalog.hpp"

namespace mail::messages {

// The application's en-US messages in Fluent syntax; every key begins with "mail-".
std::string_view en_us_messages();

// A catalogue holding the application's messages, with "en-US" selected.
zelk_ui::EmbeddedCatalog message_catalog();

}  // namespace mail::messages
