#pragma once
// The network loader behind the image store: a blocking GET over the program's HTTP client with an
// 8-second limit for the whole request, at most 2,097,152 bytes of body (reading stops past it),
// http and https only, TLS always verified. Every failure is simply no picture.
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "ui/services/image_store.hpp"

namespace zelk_ui::images {

inline constexpr std::size_t kMaxRemoteImageBytes = 2'097'152;

struct RemoteImageOptions {
  zelk_net::TlsConfig tls;
  std::chrono::milliseconds timeout{std::chrono::seconds(8)};
  std::string user_agent = "Zelk Mail";
  std::size_t max_bytes = kMaxRemoteImageBytes;
};

std::expected<zelk_net::http::BlockingClient, std::string> remote_image_client(
    const RemoteImageOptions& options);

// The body of a 2xx answer with 1 to max_bytes bytes; none for every other outcome.
std::optional<std::string> fetch_remote_image(const zelk_net::http::BlockingClient& client,
                                              std::string_view url);

// A loader that builds its client on first use and shares it between the store's threads.
ImageLoader remote_image_loader(RemoteImageOptions options = {});

// The loader that never fetches anything (sample data, tests).
std::optional<std::string> fetch_no_image(std::string_view url);

}  // namespace zelk_ui::images
