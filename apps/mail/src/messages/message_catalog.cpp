/*
 * Wraps the en-US Fluent text in the toolkit's embedded catalogue, with en-US selected.
 */
#include "messages/message_catalog.hpp"

namespace mail::messages {

zelk_ui::EmbeddedCatalog message_catalog() {
  return zelk_ui::EmbeddedCatalog::with_messages("en-US", en_us_messages());
}

}  // namespace mail::messages
