#pragma once
// The window's first frame, painted on a worker of its own. Fonts are what it waits for longest
// (fontconfig reads its configuration and caches, the font map opens its first face), so the worker
// starts on them as soon as the launch knows it opens a window: while the application is built,
// the desktop's scale read and the video system started. It lays out and paints once it is handed
// the frame loop, at the pixel size and scale the window will show.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ui/cairo_scene.hpp"
#include "ui/launch/frame_loop.hpp"
#include "ui/pango_text.hpp"

namespace zelk_ui::hosts {

class FirstFrame {
 public:
  // Starts the worker; like every thread, after the process's environment and signal mask are set.
  FirstFrame();
  // Finishes, dropping what was made.
  ~FirstFrame();
  FirstFrame(const FirstFrame&) = delete;
  FirstFrame& operator=(const FirstFrame&) = delete;

  // Has the worker lay out `loop` and paint it into an image of `pixels` at `scale`. Once only; the
  // caller touches nothing of the loop until finish() has returned.
  void paint(launch::FrameLoop& loop, PixelSize pixels, double scale);

  struct Painted {
    std::unique_ptr<PangoTextRenderer> text;  // none if the worker failed
    std::unique_ptr<CairoScene> scene;        // the painted frame; none if not asked or failed
  };
  // Waits for the worker and takes what it made; empty after the first call. A worker never
  // handed a loop ends without painting; one that paints is waited for.
  Painted finish();

 private:
  struct Job {
    launch::FrameLoop* loop = nullptr;
    PixelSize pixels;
    double scale = 1.0;
  };
  void work();

  std::mutex mutex_;
  std::condition_variable handed_;
  std::optional<Job> job_;  // guarded by mutex_
  bool cancelled_ = false;  // guarded by mutex_
  Painted painted_;         // the worker's until it is joined
  std::jthread worker_;     // declared last: joined before anything it uses goes
};

}  // namespace zelk_ui::hosts
