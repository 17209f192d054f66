/*
 * Specializes the base::json codecs for the stored account records and OAuth tokens. The writers
 * build an object field by field. The readers first open the value against the record's field
 * names, then pass each field's result to take together with one shared error string, and fail if
 * that string is not empty at the end.
 */
#include "stored_formats/stored_formats.hpp"

namespace base::json {

Value Codec<mail::AccountAuth>::write(mail::AccountAuth auth) {
  // Any value other than OAuth is written as "Password".
  return unit_variant(auth == mail::AccountAuth::OAuth ? "OAuth" : "Password");
}

std::expected<mail::AccountAuth, std::string> Codec<mail::AccountAuth>::read(const Value& v) {
  // A number, object or null is rejected with the type error before any name is compared.
  if (!v.is_string()) return std::unexpected(detail::type_error("a string", v));
  const auto& name = v.get_ref<const std::string&>();
  if (name == "Password") return mail::AccountAuth::Password;
  if (name == "OAuth") return mail::AccountAuth::OAuth;
  // Names match exactly, so "oauth" or "password" fail here.
  return std::unexpected("unknown variant `" + name + "`, expected `Password` or `OAuth`");
}

Value Codec<mail::StoredAccount>::write(const mail::StoredAccount& account) {
  // The password is never written, so the record holds every setting but it.
  const mail::StoredConfig& c = account.config;
  return ObjectWriter()
      .field("display_name", c.display_name)
      .field("email", c.email)
      .field("imap_host", c.imap_host)
      .field("imap_port", c.imap_port)
      .field("imap_tls", c.imap_tls)
      .field("smtp_host", c.smtp_host)
      .field("smtp_port", c.smtp_port)
      .field("smtp_tls", c.smtp_tls)
      .field("username", c.username)
      .field("auth", c.auth)
      .field("collapsed", account.collapsed)
      .done();
}

std::expected<mail::StoredAccount, std::string> Codec<mail::StoredAccount>::read(const Value& v) {
  auto f = Fields::open(v, {"display_name", "email", "imap_host", "imap_port", "imap_tls",
                            "smtp_host", "smtp_port", "smtp_tls", "username", "auth", "collapsed"});
  if (!f) return std::unexpected(f.error());
  mail::StoredAccount out;
  mail::StoredConfig& c = out.config;
  std::string error;
  take(f->required<std::string>("display_name"), c.display_name, error);
  take(f->required<std::string>("email"), c.email, error);
  take(f->required<std::string>("imap_host"), c.imap_host, error);
  take(f->required<std::uint16_t>("imap_port"), c.imap_port, error);
  take(f->required<bool>("imap_tls"), c.imap_tls, error);
  take(f->required<std::string>("smtp_host"), c.smtp_host, error);
  take(f->required<std::uint16_t>("smtp_port"), c.smtp_port, error);
  take(f->required<bool>("smtp_tls"), c.smtp_tls, error);
  take(f->required<std::string>("username"), c.username, error);
  // auth and collapsed are optional: a record without them reads as password sign-in and not
  // collapsed.
  take(f->or_default<mail::AccountAuth>("auth", mail::AccountAuth::Password), c.auth, error);
  take(f->or_default<bool>("collapsed", false), out.collapsed, error);
  // One bad field fails the whole read, and config.password is still its default empty value.
  if (!error.empty()) return std::unexpected(std::move(error));
  return out;
}

Value Codec<mail::OAuthTokens>::write(const mail::OAuthTokens& tokens) {
  return ObjectWriter()
      .field("access_token", tokens.access_token)
      .field("refresh_token", tokens.refresh_token)
      .field("expires_in", tokens.expires_in)
      .field("obtained_at", tokens.obtained_at)
      .done();
}

std::expected<mail::OAuthTokens, std::string> Codec<mail::OAuthTokens>::read(const Value& v) {
  auto f = Fields::open(v, {"access_token", "refresh_token", "expires_in", "obtained_at"});
  if (!f) return std::unexpected(f.error());
  mail::OAuthTokens out;
  std::string error;
  take(f->required<std::string>("access_token"), out.access_token, error);
  // Only access_token is required; a record without expires_in reads as 0, which counts as
  // expired.
  take(f->or_default<std::string>("refresh_token", ""), out.refresh_token, error);
  take(f->or_default<std::uint64_t>("expires_in", 0), out.expires_in, error);
  take(f->or_default<std::uint64_t>("obtained_at", 0), out.obtained_at, error);
  if (!error.empty()) return std::unexpected(std::move(error));
  return out;
}

}  // namespace base::json
