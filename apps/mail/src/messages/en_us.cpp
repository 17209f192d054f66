/*
 * Holds the application's en-US user texts as one Fluent resource. It is returned as a view of a
 * string literal, so the view stays valid for the whole program.
 */
#include "messages/message_catalog.hpp"

namespace mail::messages {

// Each line is key = text, and lines starting with # are Fluent comments that group the keys. {
// $provider } is a placeable that the catalogue fills from an argument named provider when the
// message is formatted.
std::string_view en_us_messages() {
  // The raw literal with its ftl delimiter keeps quotes and backslashes as written. The ellipses,
  // curly apostrophes and the paperclip are stored as UTF-8 in the source.
  return R"ftl(# Search
mail-search-placeholder = Search

# Composer
mail-compose-label-to = To
mail-compose-label-cc = Cc
mail-compose-label-bcc = Bcc
mail-compose-label-subject = Subject
mail-compose-placeholder-to = Recipients
mail-compose-cc-bcc = Cc/Bcc
mail-compose-attach = 📎 Attach
mail-compose-send = Send
mail-compose-sending = Sending…
mail-compose-save-draft = Save draft
mail-compose-discard = Discard
mail-compose-prompt-link = Link
mail-compose-prompt-add = Add
mail-compose-prompt-cancel = Cancel

# Account setup
mail-setup-heading-add = Add a mail account
mail-setup-heading-edit = Account settings
mail-setup-subtitle-add = Enter your address and we’ll look up the server settings.
mail-setup-label-display-name = Name
mail-setup-label-email = Email
mail-setup-label-username = Username
mail-setup-label-password = Password
mail-setup-label-imap-host = Incoming
mail-setup-label-smtp-host = Outgoing
mail-setup-label-port = Port
mail-setup-label-sign-in = Sign-in
mail-setup-auth-password = Password
mail-setup-auth-oauth = OAuth
mail-setup-oauth-sign-in = Sign in with { $provider }
mail-setup-oauth-provider-fallback = your provider
mail-setup-oauth-note-available = Opens your browser. Your password is never stored here.
mail-setup-oauth-note-unavailable = Sign-in for this provider isn’t set up here. Choose Password to use an app password.
mail-setup-tls = TLS
mail-setup-hint-verified = Settings are checked with your server before they’re saved.
mail-setup-save = Save & verify
mail-setup-verifying = Verifying…
mail-setup-finding-provider = Finding provider…
mail-setup-cancel = Cancel
mail-setup-remove = Remove
)ftl";
}

}  // namespace mail::messages
