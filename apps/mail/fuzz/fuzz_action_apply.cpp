// Arbitrary "mail.action" payload bytes, decoded and applied to a small mailbox document. Beyond
// sanitizer reports it stops on: a refused action that wrote anything, a document that no longer
// survives a save and load with equal heads, and a stored label, folder name or draft field
// holding a control character that the bounds should have removed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "doc/local_store.hpp"
#include "mail_actions/executor.hpp"

namespace {

namespace doc = mail::doc;

const zelk_document::Document& prototype() {
  static const zelk_document::Document d = [] {
    zelk_document::Document out = zelk_document::Document::with_actor("fuzz");
    const char* ids[] = {"m1", "m2", "m3", "m4"};
    const mail::FolderRole folders[] = {mail::FolderRole::Inbox, mail::FolderRole::Trash,
                                        mail::FolderRole::Trash, mail::FolderRole::Archive};
    for (int i = 0; i < 4; ++i) {
      doc::mark_message_present(out, ids[i]);
      doc::set_message_folder(out, ids[i], folders[i]);
    }
    doc::add_message_label(out, "m1", "work");
    doc::create_folder(out, "f1", "Projects");
    mail::DraftData draft;
    draft.to = "a@example.org";
    draft.html_body = "<p>x</p>";
    doc::save_draft(out, draft);
    out.commit();
    return out;
  }();
  return d;
}

bool has_single_line_control(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto executor = mail::actions::mail_action_executor("mail.action", bytes);
  if (!executor) return 0;

  zelk_document::Document d = prototype();
  const auto before = d.get_heads();
  const auto result = (*executor)->apply(d);
  if (!result) check(d.get_heads() == before);

  auto loaded = zelk_document::Document::load(d.save());
  check(loaded.has_value());
  check(loaded->get_heads() == d.get_heads());

  for (const auto& [id, name] : doc::list_folders(d)) check(!has_single_line_control(name));
  for (const char* id : {"m1", "m2", "m3", "m4"}) {
    if (auto flags = doc::find_message_flags(d, id)) {
      if (auto labels = doc::get_list(d, *flags, "labels")) {
        for (const auto& label : doc::read_text_list(d, *labels)) {
          check(!label.empty() && !has_single_line_control(label));
        }
      }
    }
  }
  const mail::DraftData draft = doc::load_draft(d);
  check(!has_single_line_control(draft.to) && !has_single_line_control(draft.subject));
  return 0;
}
