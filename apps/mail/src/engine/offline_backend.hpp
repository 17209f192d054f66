#pragma once
// The backend used when the live engine cannot run: every command fails with a text that says
// what was not done. A Send still builds its message, so the user learns whether it would go.
#include "doc/blob_store.hpp"
#include "engine/backend.hpp"

namespace mail::engine {

class OfflineBackend final : public MailBackend {
 public:
  // `blobs` is where a draft's attachments are read back from.
  explicit OfflineBackend(zelk_doc::BlobStore blobs) : blobs_(std::move(blobs)) {}
  void execute(EngineCommand command, const EventSender& events) override;
  std::string_view operation_name(CommandKind kind) const override;

 private:
  zelk_doc::BlobStore blobs_;
};

}  // namespace mail::engine
