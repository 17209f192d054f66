#pragma once
// The toolkit's avatar image cache as the mail state holds it: a shared handle the state only
// carries for the views. Empty where nothing is ever fetched (tests).
#include <memory>

namespace zelk_ui {
class ImageStore;
}  // namespace zelk_ui

namespace mail {

using ImageStoreHandle = std::shared_ptr<zelk_ui::ImageStore>;

}  // namespace mail
