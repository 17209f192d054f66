/*
 * Describes each user-interface operation to the same struct codec the mail actions use: a Shape
 * per type gives its external tag and the JSON name and member pointer of each field.
 * write_variant and read_variant turn the MailOperation variant into and from its tagged JSON.
 * ComposeNew, RefreshCurrentFolder and RevealDraft carry no fields; the rest name a folder, an id,
 * or the fields of a message to prepare.
 */
#include "formats/mail_operation.hpp"

#include "formats/struct_codec.hpp"

namespace mail::formats_detail {

using namespace mail::operation;

// An empty member tuple: the operation is its tag alone.
template <>
struct Shape<ComposeNew> {
  static constexpr std::string_view name = "ComposeNew";
  static constexpr auto members = std::tuple{};
};
template <>
struct Shape<RefreshCurrentFolder> {
  static constexpr std::string_view name = "RefreshCurrentFolder";
  static constexpr auto members = std::tuple{};
};
// Keyed by "folder", while the message and account operations below use "id".
template <>
struct Shape<RevealFolder> {
  static constexpr std::string_view name = "RevealFolder";
  static constexpr auto members = std::tuple{member("folder", &RevealFolder::folder)};
};
template <>
struct Shape<RevealAccount> {
  static constexpr std::string_view name = "RevealAccount";
  static constexpr auto members = std::tuple{member("id", &RevealAccount::id)};
};
template <>
struct Shape<RevealMessage> {
  static constexpr std::string_view name = "RevealMessage";
  static constexpr auto members = std::tuple{member("id", &RevealMessage::id)};
};
template <>
struct Shape<InspectMessage> {
  static constexpr std::string_view name = "InspectMessage";
  static constexpr auto members = std::tuple{member("id", &InspectMessage::id)};
};
template <>
struct Shape<Reply> {
  static constexpr std::string_view name = "Reply";
  static constexpr auto members = std::tuple{member("id", &Reply::id)};
};
template <>
struct Shape<ReplyAll> {
  static constexpr std::string_view name = "ReplyAll";
  static constexpr auto members = std::tuple{member("id", &ReplyAll::id)};
};
template <>
struct Shape<Forward> {
  static constexpr std::string_view name = "Forward";
  static constexpr auto members = std::tuple{member("id", &Forward::id)};
};
template <>
struct Shape<RevealDraft> {
  static constexpr std::string_view name = "RevealDraft";
  static constexpr auto members = std::tuple{};
};
// Its fields are keyed message_id and index, in that order.
template <>
struct Shape<SaveAttachment> {
  static constexpr std::string_view name = "SaveAttachment";
  static constexpr auto members = std::tuple{member("message_id", &SaveAttachment::message_id),
                                             member("index", &SaveAttachment::index)};
};
// P only shortens the member pointers; the JSON keys to, subject, body and calendar_ics match the
// draft's field names.
template <>
struct Shape<PrepareCalendarInvitation> {
  using P = PrepareCalendarInvitation;
  static constexpr std::string_view name = "PrepareCalendarInvitation";
  static constexpr auto members =
      std::tuple{member("to", &P::to), member("subject", &P::subject), member("body", &P::body),
                 member("calendar_ics", &P::calendar_ics)};
};

}  // namespace mail::formats_detail

// Writing and reading delegate to the struct codec, which depends on the Shape specializations
// above being visible here.
base::json::Value base::json::Codec<mail::MailOperation>::write(
    const mail::MailOperation& operation) {
  return mail::formats_detail::write_variant(operation);
}

std::expected<mail::MailOperation, std::string> base::json::Codec<mail::MailOperation>::read(
    const Value& v) {
  return mail::formats_detail::read_variant<mail::MailOperation>(v);
}
