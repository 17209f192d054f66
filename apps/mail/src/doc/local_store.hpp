#pragma once
// The local mailbox document as the application sees it: the toolkit's document, read and
// written only through the functions of the headers below.
#include "doc/document_access.hpp"
#include "doc/draft_store.hpp"
#include "doc/message_flags.hpp"
#include "doc/store_bridge.hpp"
#include "doc/user_folders.hpp"

namespace mail::doc {

using LocalStore = zelk_document::Document;

}  // namespace mail::doc
