/*
 * Sorts the leaf parts of a parsed message into text bodies, HTML bodies and attachments. Walker
 * recurses through multiparts and appends borrowed part pointers to one shared BodyStructure. The
 * flags for which body lists may still grow are passed down by value, so a child multipart that
 * narrows them does not affect its parent. Each call notes the list lengths on entry, so that
 * after its loop it can tell which bodies its own multipart added.
 */
#include "ingest/body_structure.hpp"

#include "base/ascii.hpp"

#include <string>
#include <string_view>

namespace mail::ingest {
namespace {

// Deeper nesting than this is no real message; its inner parts are ignored.
constexpr int kMaxDepth = 64;

std::string lower(const char* text) {
  // A missing media type or subtype becomes "", which matches no kind.
  return base::ascii::to_lower(text != nullptr ? text : "");
}

struct PartKind {
  std::string type;     // "text", "multipart", ...
  std::string subtype;  // "plain", "alternative", ...
};

PartKind kind_of(GMimeObject* part) {
  GMimeContentType* content_type = g_mime_object_get_content_type(part);
  // A part with no content type is treated as text/plain.
  if (content_type == nullptr) return {"text", "plain"};
  return {lower(g_mime_content_type_get_media_type(content_type)),
          lower(g_mime_content_type_get_media_subtype(content_type))};
}

bool is_inline_media(const PartKind& kind) {
  return kind.type == "image" || kind.type == "audio" || kind.type == "video";
}

bool has_name(GMimeObject* part) {
  // Either parameter counts when present, even with an empty value.
  return g_mime_object_get_content_disposition_parameter(part, "filename") != nullptr ||
         g_mime_object_get_content_type_parameter(part, "name") != nullptr;
}

bool is_attachment_disposition(GMimeObject* part) {
  GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(part);
  if (disposition == nullptr) return false;
  return lower(g_mime_content_disposition_get_disposition(disposition)) == "attachment";
}

class Walker {
 public:
  explicit Walker(BodyStructure& out) : out_(out) {}

  // RFC 8621 4.1.4 parseStructure; `text`/`html` false stand for the algorithm's null lists.
  void walk(const std::vector<GMimeObject*>& parts, std::string_view multipart_type,
            bool in_alternative, bool text, bool html, int depth) {
    // Snapshot of the list sizes, compared at the end to see what this multipart contributed.
    const std::size_t text_length = out_.text.size();
    const std::size_t html_length = out_.html.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      GMimeObject* part = parts[i];
      const PartKind kind = kind_of(part);
      if (GMIME_IS_MULTIPART(part)) {
        // A multipart at the depth limit is skipped with all its children; none of them count as
        // attachments.
        if (depth >= kMaxDepth) {
          out_.too_deep = true;
          continue;
        }
        std::vector<GMimeObject*> children;
        auto* multipart = GMIME_MULTIPART(part);
        const int count = g_mime_multipart_get_count(multipart);
        for (int k = 0; k < count; ++k) children.push_back(g_mime_multipart_get_part(multipart, k));
        // Once inside an alternative, every deeper level sees in_alternative as true.
        walk(children, kind.subtype, in_alternative || kind.subtype == "alternative", text, html,
             depth + 1);
        continue;
      }
      const bool is_text_type =
          kind.type == "text" && (kind.subtype == "plain" || kind.subtype == "html");
      // A named text/plain part that is second in a mixed multipart is an attachment. Inside
      // related, only a first child can be inline. Any part with an attachment disposition is
      // always an attachment.
      const bool is_inline =
          !is_attachment_disposition(part) && (is_text_type || is_inline_media(kind)) &&
          (i == 0 || (multipart_type != "related" && (is_inline_media(kind) || !has_name(part))));
      if (!is_inline) {
        out_.attachments.push_back(part);
        continue;
      }
      if (multipart_type == "alternative") {
        // A direct child of an alternative goes only to its own list, and only while that list is
        // still allowed; inline media there becomes an attachment.
        if (kind.type == "text" && kind.subtype == "plain") {
          if (text) out_.text.push_back(part);
        } else if (kind.type == "text" && kind.subtype == "html") {
          if (html) out_.html.push_back(part);
        } else {
          out_.attachments.push_back(part);
        }
        continue;
      }
      if (in_alternative) {
        // As in the RFC's algorithm, this drops the other list for the rest of this multipart.
        if (kind.type == "text" && kind.subtype == "plain") html = false;
        if (kind.type == "text" && kind.subtype == "html") text = false;
      }
      // Inline media joins whichever body lists are still open.
      if (text) out_.text.push_back(part);
      if (html) out_.html.push_back(part);
      // It is also kept as an attachment when either list has been dropped, so it is not lost from
      // the missing view.
      if ((!text || !html) && is_inline_media(kind)) out_.attachments.push_back(part);
    }
    if (multipart_type == "alternative" && text && html) {
      // Only HTML found: it serves as the text body too; only plain text: as the HTML body too.
      if (text_length == out_.text.size() && html_length != out_.html.size()) {
        for (std::size_t k = html_length; k < out_.html.size(); ++k)
          out_.text.push_back(out_.html[k]);
      }
      if (html_length == out_.html.size() && text_length != out_.text.size()) {
        for (std::size_t k = text_length; k < out_.text.size(); ++k)
          out_.html.push_back(out_.text[k]);
      }
    }
  }

 private:
  BodyStructure& out_;
};

}  // namespace

BodyStructure body_structure(GMimeMessage* message) {
  BodyStructure out;
  GMimeObject* root = g_mime_message_get_mime_part(message);
  if (root == nullptr) return out;
  // The root is treated as the first child of a mixed multipart, so a single-part message is
  // eligible as an inline body.
  Walker(out).walk({root}, "mixed", false, true, true, 0);
  return out;
}

}  // namespace mail::ingest
