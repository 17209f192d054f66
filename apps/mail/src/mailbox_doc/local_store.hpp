#pragma once
// The local mailbox document as the application sees it: the toolkit's document, read and
// written only through the functions of the headers below.
#include "mailbox_doc/document_access.hpp"
#include "mailbox_doc/draft_store.hpp"
#include "mailbox_doc/message_flags.hpp"
#include "mailbox_doc/store_bridge.hpp"
#include "mailbox_doc/user_folders.hpp"

namespace mail::doc {

using LocalStore = zelk_document::Document;

}  // namespace mail::doc
