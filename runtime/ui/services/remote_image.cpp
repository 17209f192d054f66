/*
 * Builds the HTTP client used for picture loads from `RemoteImageOptions` and wraps fetching into
 * an `ImageLoader`, which builds that client lazily and shares it among callers.
 */
#include "ui/services/remote_image.hpp"

#include <memory>
#include <mutex>

#include "base/log.hpp"

namespace zelk_ui::images {

std::expected<zelk_net::http::BlockingClient, std::string> remote_image_client(
    const RemoteImageOptions& options) {
  zelk_net::http::ClientOptions client;
  client.tls = options.tls;
  client.total_timeout = options.timeout;
  // The connect limit never exceeds the whole limit: with a timeout of 2000 ms, connecting gets at
  // most 2000 ms.
  client.connect_timeout = std::min(client.connect_timeout, options.timeout);
  client.user_agent = options.user_agent;
  client.max_body_bytes = options.max_bytes;
  return zelk_net::http::BlockingClient::build(std::move(client));
}

std::optional<std::string> fetch_remote_image(const zelk_net::http::BlockingClient& client,
                                              std::string_view url) {
  auto response = client.get(url);
  if (!response) return std::nullopt;
  // Any non-2xx status, an empty body or an oversized body all answer none.
  if (response->status < 200 || response->status > 299) return std::nullopt;
  if (response->body.empty() || response->body.size() > client.options().max_body_bytes) {
    return std::nullopt;
  }
  return std::move(response->body);
}

ImageLoader remote_image_loader(RemoteImageOptions options) {
  struct Shared {
    RemoteImageOptions options;
    std::once_flag once;
    std::optional<zelk_net::http::BlockingClient> client;
  };
  // Held through a shared_ptr captured by the lambda, so every copy of the loader shares one
  // client and one once_flag.
  auto shared = std::make_shared<Shared>();
  shared->options = std::move(options);
  return [shared](std::string_view url) -> std::optional<std::string> {
    // The first call builds the client while concurrent callers wait. A failed build still
    // completes the call_once, so it is never tried again and every later load answers none.
    std::call_once(shared->once, [&] {
      auto built = remote_image_client(shared->options);
      if (!built) {
        base::log::warn("zelk_ui", "picture client unavailable", {{"error", built.error()}});
        return;
      }
      shared->client.emplace(std::move(*built));
    });
    if (!shared->client) return std::nullopt;
    return fetch_remote_image(*shared->client, url);
  };
}

// Ignores the address and always answers none.
std::optional<std::string> fetch_no_image(std::string_view) {
  return std::nullopt;
}

}  // namespace zelk_ui::images
