/*
 * Describes each mailbox action to the shared struct codec. Each Shape specialization gives the
 * action's external tag and, for each field, its JSON name and member pointer; write_variant and
 * read_variant use these for the MailAction variant. The names here are the tags the header shows
 * on the wire.
 */
#include "formats/mail_action.hpp"

#include "formats/struct_codec.hpp"

namespace mail::formats_detail {

using namespace mail::action;

template <>
struct Shape<SetRead> {
  // The tag must match the spelling readers expect, since it alone picks the alternative.
  static constexpr std::string_view name = "SetRead";
  static constexpr auto members =
      std::tuple{member("ids", &SetRead::ids), member("read", &SetRead::read)};
};
template <>
struct Shape<SetStarred> {
  static constexpr std::string_view name = "SetStarred";
  static constexpr auto members =
      std::tuple{member("ids", &SetStarred::ids), member("starred", &SetStarred::starred)};
};
template <>
struct Shape<Move> {
  static constexpr std::string_view name = "Move";
  static constexpr auto members =
      std::tuple{member("ids", &Move::ids), member("folder", &Move::folder)};
};
template <>
struct Shape<Purge> {
  static constexpr std::string_view name = "Purge";
  static constexpr auto members = std::tuple{member("ids", &Purge::ids)};
};
template <>
struct Shape<AddLabel> {
  static constexpr std::string_view name = "AddLabel";
  static constexpr auto members =
      std::tuple{member("ids", &AddLabel::ids), member("label", &AddLabel::label)};
};
template <>
struct Shape<RemoveLabel> {
  static constexpr std::string_view name = "RemoveLabel";
  static constexpr auto members =
      std::tuple{member("ids", &RemoveLabel::ids), member("label", &RemoveLabel::label)};
};
template <>
struct Shape<CreateFolder> {
  static constexpr std::string_view name = "CreateFolder";
  static constexpr auto members =
      std::tuple{member("id", &CreateFolder::id), member("name", &CreateFolder::name)};
};
template <>
struct Shape<RenameFolder> {
  static constexpr std::string_view name = "RenameFolder";
  static constexpr auto members =
      std::tuple{member("id", &RenameFolder::id), member("name", &RenameFolder::name)};
};
template <>
struct Shape<DeleteFolder> {
  static constexpr std::string_view name = "DeleteFolder";
  static constexpr auto members = std::tuple{member("id", &DeleteFolder::id)};
};
// SaveDraft has no member list: inner points at the whole draft, so the draft's own codec supplies
// the tag's value, as in {"SaveDraft":{...draft...}}.
template <>
struct Shape<SaveDraft> {
  static constexpr std::string_view name = "SaveDraft";
  static constexpr auto inner = &SaveDraft::draft;
};
// An empty member tuple; the header shows such an action written as the bare string
// "DiscardDraft".
template <>
struct Shape<DiscardDraft> {
  static constexpr std::string_view name = "DiscardDraft";
  static constexpr auto members = std::tuple{};
};

}  // namespace mail::formats_detail

// Both directions delegate entirely to the struct codec, which needs the Shape specializations
// above to be visible here.
base::json::Value base::json::Codec<mail::MailAction>::write(const mail::MailAction& action) {
  return mail::formats_detail::write_variant(action);
}

std::expected<mail::MailAction, std::string> base::json::Codec<mail::MailAction>::read(
    const Value& v) {
  return mail::formats_detail::read_variant<mail::MailAction>(v);
}
