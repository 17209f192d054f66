#include "ui/hosts/first_frame.hpp"

#include <hb.h>
#include <pango/pango.h>
#include <unicode/locid.h>

#include <utility>

#include "base/thread.hpp"
#include "ui/theme.hpp"

namespace zelk_ui::hosts {

namespace {

constexpr int kBodyRole = 2;

}  // namespace

FirstFrame::FirstFrame() {
  // ICU, Pango and HarfBuzz read the C library's locale once and keep what they read. The video
  // system sets the locale and back while it starts (for its input method), and a read meanwhile
  // meets a name being freed: they read it here, before the worker paints anything.
  (void)icu::Locale::getDefault();
  (void)pango_language_get_default();
  (void)hb_language_get_default();
  worker_ = base::spawn_joinable("first-frame", [this] { work(); });
}

FirstFrame::~FirstFrame() {
  (void)finish();
}

void FirstFrame::work() {
  auto text = std::make_unique<PangoTextRenderer>();
  // The first measurement waits for fontconfig and opens the face of the body text, which most
  // of any window is set in.
  const TextStyle body = Typography{}.style(kBodyRole);
  (void)text->measure_weighted("Ag", body.size, body.weight);
  std::optional<Job> job;
  {
    std::unique_lock lock(mutex_);
    handed_.wait(lock, [this] { return job_.has_value() || cancelled_; });
    job = job_;
  }
  painted_.text = std::move(text);
  if (!job) return;
  // Laid out as the window will lay it out: its pixels divided by the scale.
  job->loop->resize(Size{job->pixels.width / job->scale, job->pixels.height / job->scale},
                    job->scale);
  painted_.scene = CairoScene::of_pixels(job->pixels, job->scale);
  job->loop->frame(*painted_.scene, *painted_.text, Clock::now());
}

void FirstFrame::paint(launch::FrameLoop& loop, PixelSize pixels, double scale) {
  {
    const std::lock_guard lock(mutex_);
    if (job_) return;
    job_ = Job{&loop, pixels, scale};
  }
  handed_.notify_one();
}

FirstFrame::Painted FirstFrame::finish() {
  {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;  // a worker still waiting for a loop stops waiting
  }
  handed_.notify_one();
  if (worker_.joinable()) worker_.join();
  return std::exchange(painted_, Painted{});
}

}  // namespace zelk_ui::hosts
