/*
 * Tests images::decode_image's size limits and ImageStore's background loading. The decode cases
 * feed fixture bytes, some with headers edited to claim sizes their bodies do not hold. The store
 * cases call get, which returns null until a load lands, and use wait_idle to let the loading
 * threads finish. They count loader calls to show when a load is reused, remembered as failed,
 * retried or evicted, and read revision to see whether a picture was stored.
 */
#include "ui/services/image_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <stdexcept>

#include "image_fixtures.hpp"
#include "ui/services/image_decode.hpp"

namespace zelk_ui {
namespace {

using namespace std::chrono_literals;

TEST(ImageDecode, DecodesPngAndJpegAndRefusesOversizedHeadersBeforeDecoding) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    int width = 0;
    int height = 0;
  };
  const std::string png = testing::png_bytes(3, 2);
  const std::string jpeg = testing::jpeg_bytes(16, 8);
  ASSERT_FALSE(jpeg.empty());
  // A header that claims more than the body holds must be refused on the header alone: these
  // bodies would fail to decode or decode to the smaller size.
  std::string tall_png = png;
  // A PNG's height is the big-endian word at bytes 20 to 23. It sits in the IHDR chunk, after the
  // 8-byte signature and that chunk's length, type and width.
  tall_png[20] = 0;
  tall_png[21] = 0;
  tall_png[22] = 0x10;
  tall_png[23] = 0x01;  // height 4097
  // Each side up to 4096 passes, but 4096 × 3907 = 16,003,072 pixels is refused for its total
  // alone. The cut and signature-only cases check that truncated input is refused.
  const Case cases[] = {
      {"PNG", png, true, 3, 2},
      {"JPEG", jpeg, true, 16, 8},
      {"PNG exactly 4096 wide", testing::png_bytes(4096, 1), true, 4096, 1},
      {"PNG 4097 wide", testing::png_bytes(4097, 1), false},
      {"PNG header claiming 4097 high", tall_png, false},
      {"PNG over 16 megapixels in all", testing::png_bytes(4096, 3907), false},
      {"JPEG header claiming 5000 high", testing::with_jpeg_height(jpeg, 5000), false},
      {"JPEG header claiming 0 high", testing::with_jpeg_height(jpeg, 0), false},
      {"PNG cut after its header", png.substr(0, 40), false},
      {"JPEG cut in its body", jpeg.substr(0, jpeg.size() / 2), false},
      {"PNG signature alone", png.substr(0, 8), false},
      {"GIF", "GIF89a\x01\x00\x01\x00", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    const auto image = images::decode_image(c.bytes);
    EXPECT_EQ(image.has_value(), c.ok) << c.name << ": " << (image ? "" : image.error());
    if (image && c.ok) {
      EXPECT_EQ(image->width, c.width) << c.name;
      EXPECT_EQ(image->height, c.height) << c.name;
      EXPECT_EQ(image->pixels.size(),
                static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height))
          << c.name;
    }
  }
  // Pixels arrive premultiplied ARGB with full alpha for opaque pictures.
  const auto decoded_png = images::decode_image(png);
  ASSERT_TRUE(decoded_png);
  EXPECT_EQ(decoded_png->pixels[0], 0xFF3366CCu);
  const auto decoded_jpeg = images::decode_image(jpeg);
  ASSERT_TRUE(decoded_jpeg);
  // The fixture's fill, 0x3366CC at full alpha, is unchanged by premultiplying. JPEG is lossy, so
  // its red is only checked within bounds.
  const std::uint32_t p = decoded_jpeg->pixels[0];
  EXPECT_EQ(p >> 24, 0xFFu);
  EXPECT_GT((p >> 16) & 0xFF, 0xF0u);
  EXPECT_LT((p >> 8) & 0xFF, 0x10u);
}

// A loader that answers from a table and counts its calls; a held address waits for release.
class TableLoader {
 public:
  // std::less<> lets find take the loader's string_view without building a string.
  std::map<std::string, std::optional<std::string>, std::less<>> answers;
  // Atomic because the loader runs on the store's loading threads while the test reads the count.
  std::atomic<int> calls = 0;

  ImageLoader loader() {
    // The lambda holds this, so the table must outlive every store given this loader.
    return [this](std::string_view url) -> std::optional<std::string> {
      ++calls;
      auto it = answers.find(url);
      return it == answers.end() ? std::nullopt : it->second;
    };
  }
};

TEST(ImageStore, AnswersNoneUntilOneBackgroundLoadLands) {
  TableLoader table;
  table.answers["a"] = testing::png_bytes(4, 4);
  ImageStore store(table.loader());
  EXPECT_EQ(store.get("a"), nullptr);
  EXPECT_EQ(store.get("a"), nullptr);  // asked again while loading: no second load
  ASSERT_TRUE(store.wait_idle(5s));
  const auto image = store.get("a");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 4);
  // Three gets make one call and one revision step. A repeat get while loading starts no second
  // load, and a landed picture comes back as the same pointer.
  EXPECT_EQ(table.calls, 1);
  EXPECT_EQ(store.revision(), 1u);
  EXPECT_EQ(store.get("a"), image);
  EXPECT_EQ(table.calls, 1);
}

TEST(ImageStore, RemembersFailuresUntilTheRetryPause) {
  struct Case {
    const char* name;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"no bytes", std::nullopt},
      {"bytes that are no picture", std::string("<html>404</html>")},
      {"a picture too large", testing::png_bytes(5000, 1)},
  };
  for (const auto& c : cases) {
    TableLoader table;
    table.answers["x"] = c.answer;
    // With an hour's pause the failure is remembered, so the second get loads nothing and revision
    // stays 0.
    ImageStore held(table.loader(), {.retry_after = std::chrono::hours(1)});
    EXPECT_EQ(held.get("x"), nullptr) << c.name;
    ASSERT_TRUE(held.wait_idle(5s));
    EXPECT_EQ(held.get("x"), nullptr) << c.name;
    ASSERT_TRUE(held.wait_idle(5s));
    EXPECT_EQ(table.calls, 1) << c.name;
    EXPECT_EQ(held.revision(), 0u) << c.name;

    // eager shares the table, so its two loads take the count from 1 to 3.
    ImageStore eager(table.loader(), {.retry_after = std::chrono::seconds(0)});
    eager.get("x");
    ASSERT_TRUE(eager.wait_idle(5s));
    eager.get("x");
    ASSERT_TRUE(eager.wait_idle(5s));
    EXPECT_EQ(table.calls, 3) << c.name;
  }
}

TEST(ImageStore, BoundsItsCacheAndItsAddresses) {
  TableLoader table;
  for (const char* url : {"a", "b", "c"}) table.answers[url] = testing::png_bytes(16, 16);
  // Room for two 16 x 16 pictures (1 KiB each).
  ImageStore store(table.loader(), {.cache_bytes = 2048, .max_addresses = 4});
  for (const char* url : {"a", "b", "c"}) {
    store.get(url);
    ASSERT_TRUE(store.wait_idle(5s));
  }
  EXPECT_EQ(store.get("b")->width, 16);
  EXPECT_EQ(store.get("c")->width, 16);
  EXPECT_EQ(store.get("a"), nullptr);  // the oldest went; asking loads it again
  ASSERT_TRUE(store.wait_idle(5s));
  // The four loads are a, b and c, then a again after it was evicted.
  EXPECT_EQ(table.calls, 4);

  // Failed addresses make way for new ones; an over-long address is never loaded.
  for (const char* url : {"f1", "f2", "f3"}) {
    store.get(url);
    ASSERT_TRUE(store.wait_idle(5s));
  }
  EXPECT_EQ(store.get(std::string(9000, 'u')), nullptr);
  EXPECT_EQ(store.get(""), nullptr);
  ASSERT_TRUE(store.wait_idle(5s));
  // f1 to f3 have no answers and each load once and fail. The over-long and empty addresses are
  // never loaded, so the count goes from 4 to 7.
  EXPECT_EQ(table.calls, 7);
}

TEST(ImageStore, AFailedAddressBeingRetriedKeepsItsPlaceWhenRoomIsMade) {
  std::promise<void> gate;
  const std::shared_future<void> opened = gate.get_future().share();
  std::atomic<int> retries = 0;
  ImageStore store(
      [&](std::string_view url) -> std::optional<std::string> {
        // The first call for f fails. The retry blocks on gate and holds the only loading thread
        // until the test opens it.
        if (url == "f" && retries++ == 0) return std::nullopt;
        if (url == "f") opened.wait();
        return testing::png_bytes(2, 2);
      },
      {.loading_threads = 1, .retry_after = std::chrono::seconds(0), .max_addresses = 2});
  store.get("f");
  ASSERT_TRUE(store.wait_idle(5s));
  EXPECT_EQ(store.get("f"), nullptr);  // tried again; the loader now holds it
  store.get("a");
  store.get("b");  // no room: "f" is loading, not failed
  gate.set_value();
  ASSERT_TRUE(store.wait_idle(5s));
  EXPECT_NE(store.get("f"), nullptr);
  // retries counts calls for f: the failed load and the one retry that completed after gate
  // opened.
  EXPECT_EQ(retries, 2);
}

TEST(ImageStore, APictureLargerThanTheWholeCacheIsNotLoadedOnEveryPaint) {
  TableLoader table;
  table.answers["big"] = testing::png_bytes(16, 16);  // 1 KiB decoded
  // The picture is twice the 512-byte cache. With an hour's pause it is loaded once across three
  // frames and never stored, so revision stays 0.
  ImageStore store(table.loader(), {.cache_bytes = 512, .retry_after = std::chrono::hours(1)});
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(store.get("big"), nullptr);
    ASSERT_TRUE(store.wait_idle(5s));
  }
  EXPECT_EQ(table.calls, 1);
  EXPECT_EQ(store.revision(), 0u);
}

TEST(ImageStore, ALoaderThatThrowsCountsAsAFailedLoad) {
  std::atomic<int> calls = 0;
  ImageStore store(
      [&](std::string_view url) -> std::optional<std::string> {
        ++calls;
        if (url == "boom") throw std::runtime_error("loader broke");
        return testing::png_bytes(2, 2);
      },
      {.loading_threads = 1, .retry_after = std::chrono::hours(1)});
  EXPECT_EQ(store.get("boom"), nullptr);
  ASSERT_TRUE(store.wait_idle(5s));
  EXPECT_EQ(store.get("boom"), nullptr);  // remembered as failed: no second load
  // The one loading thread is still there for the next address.
  store.get("fine");
  ASSERT_TRUE(store.wait_idle(5s));
  ASSERT_NE(store.get("fine"), nullptr);
  EXPECT_EQ(calls, 2);
}

TEST(ImageStore, GoesAwayWhileLoadsAreQueued) {
  std::atomic<int> calls = 0;
  {
    ImageStore store(
        [&](std::string_view) -> std::optional<std::string> {
          ++calls;
          std::this_thread::sleep_for(20ms);
          return std::nullopt;
        },
        {.loading_threads = 1});
    // One thread at 20 ms per load needs at least a second for 50 loads. The store is destroyed
    // right after queuing them, and fewer than 50 calls shows that queued loads are dropped rather
    // than all run.
    for (int i = 0; i < 50; ++i) store.get("u" + std::to_string(i));
  }
  EXPECT_LT(calls, 50);
}

}  // namespace
}  // namespace zelk_ui
