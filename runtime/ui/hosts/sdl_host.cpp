#include "ui/hosts/sdl_host.hpp"

#include <SDL.h>
#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string_view>
#include <thread>

#include "base/atomic_file.hpp"
#include "base/c_handle.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/hosts/first_frame.hpp"
#include "ui/hosts/sdl_keys.hpp"
#include "ui/hosts/sdl_pointer.hpp"
#include "ui/hosts/sdl_window_gone.hpp"
#include "ui/hosts/sdl_x11_errors.hpp"
#include "ui/hosts/sdl_x11_resources.hpp"
#include "ui/launch/display_scale.hpp"
#include "ui/launch/script.hpp"
#include "ui/pango_text.hpp"

namespace zelk_ui::hosts {

namespace {

struct SdlVideo {
  SdlVideo() {
    // Frames reach the window through its own surface, never through GL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A mail client has no business keeping the screen awake.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  // Leaves the video system to the process's end.
  void abandon() { ok = false; }
  bool ok = false;
  ~SdlVideo() {
    if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

SDL_SystemCursor system_cursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::Pointer:
      return SDL_SYSTEM_CURSOR_HAND;
    case CursorShape::Text:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::Grab:
    case CursorShape::Grabbing:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::ResizeHorizontal:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorShape::ResizeVertical:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorShape::Default:
      break;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

// Below this the panes and sheets have no room left; logical pixels, whatever the scale.
constexpr Size kMinWindow{360, 320};
constexpr auto kMaxIdleWait = std::chrono::milliseconds(500);
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

struct WindowPlace {
  int x = SDL_WINDOWPOS_CENTERED;
  int y = SDL_WINDOWPOS_CENTERED;
  int w = 0;
  int h = 0;
};

// Window coordinates or pixels for `logical` pixels at `per_unit` of them each, as the window is
// sized and as the first frame, painted before the window is open, expects it to be sized.
int whole_units(double logical, double per_unit) {
  return std::max(1, static_cast<int>(std::lround(logical * per_unit)));
}

// The video driver SDL will start is X11's (it prefers X11 when more than one is possible).
bool x11_video_driver() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver == nullptr || *driver == '\0' || std::string_view(driver) == "x11";
}

// The window is centred on its display and no larger than the part of it that panels leave free:
// a window taller than the screen would hide its own title bar.
WindowPlace place_window(int display, int w, int h) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(std::max(display, 0), &usable) != 0 || usable.w <= 0 ||
      usable.h <= 0)
    return {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h};
  WindowPlace place;
  place.w = std::min(w, usable.w);
  place.h = std::min(h, usable.h);
  place.x = usable.x + (usable.w - place.w) / 2;
  place.y = usable.y + (usable.h - place.h) / 2;
  return place;
}

class SdlHost {
 public:
  SdlHost(launch::Session& session, const launch::LaunchOptions& options,
          const HangupBlock& hangups, FirstFrame& first_frame)
      : session_(session), options_(options), hangups_(hangups), first_frame_(first_frame) {}

  std::expected<int, std::string> run();

 private:
  std::expected<void, std::string> open(Size logical);
  void choose_scale(std::optional<Size> keep_logical);
  void fit_window(Size logical, bool centre);
  void update_scale();
  void draw();
  void present(SDL_Surface* surface, bool fresh);
  std::expected<void, std::string> write_outputs(bool png);
  std::expected<void, std::string> screenshot(const std::filesystem::path& path);
  void handle(const SDL_Event& e);
  void run_command(const launch::ScriptCommand& command);
  void update_cursor(Point logical);

  launch::FrameLoop& loop() { return *session_.loop; }

  launch::Session& session_;
  const launch::LaunchOptions& options_;
  const HangupBlock& hangups_;
  FirstFrame& first_frame_;
  base::CHandle<SDL_Window, SDL_DestroyWindow> window_;
  std::unique_ptr<CairoScene> scene_;
  bool on_window_ = false;  // the scene paints on the window's own pixels
  base::CHandle<SDL_Cursor, SDL_FreeCursor> cursors_[SDL_NUM_SYSTEM_CURSORS];
  SDL_SystemCursor current_cursor_ = SDL_SYSTEM_CURSOR_ARROW;
  std::unique_ptr<PangoTextRenderer> text_;
  KeyTranslator keys_;
  PointerWatch pointer_;
  std::optional<WindowGoneWatch> gone_;
  std::optional<X11Resources> resources_;
  Instant next_frame_ = Clock::now();  // animation frames come at most once a frame interval
  double pointer_ratio_ = 1.0;         // physical pixels per window coordinate
  double scale_ = 1.0;                 // physical pixels per logical pixel
  PixelSize pixels_;                   // the window's drawable, which each frame fills exactly
  Size min_logical_ = kMinWindow;      // the window is never made smaller than this
  bool running_ = true;
  bool exposed_ = true;
  int status_ = 0;
};

std::expected<void, std::string> SdlHost::open(Size logical) {
  // With an explicit scale the window is created at its physical size; otherwise a backend with
  // its own HiDPI support decides the ratio between window coordinates and pixels, and elsewhere
  // the desktop's settings give the scale once the window's display is known.
  const double create_ratio = options_.scale.value_or(1.0);
  // Hidden until it has the size of the chosen scale, so it is shown (mapped) once.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (session_.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (session_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (session_.high_dpi && !options_.scale) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  const WindowPlace place =
      place_window(0, static_cast<int>(std::lround(logical.width * create_ratio)),
                   static_cast<int>(std::lround(logical.height * create_ratio)));
  window_.reset(SDL_CreateWindow(session_.app.window_title().c_str(), place.x, place.y, place.w,
                                 place.h, flags));
  if (!window_) return std::unexpected(fmt::format("cannot open a window: {}", SDL_GetError()));
  gone_.emplace(window_.get());
  resources_.emplace(window_.get());
  // An application that asks for a smaller window than the usual minimum gets what it asked for.
  min_logical_ = {std::min(kMinWindow.width, logical.width),
                  std::min(kMinWindow.height, logical.height)};
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_.get(), &ww, &wh);
  SDL_GetWindowSizeInPixels(window_.get(), &pw, &ph);
  if (ww > 0 && pw > 0) pointer_ratio_ = static_cast<double>(pw) / ww;
  choose_scale(std::nullopt);
  fit_window(logical, true);
  SDL_ShowWindow(window_.get());
  SDL_StartTextInput();
  // The surface (shared memory with the X server) is made now, while the first frame is painted,
  // and its pages are touched now too rather than when the frame is first copied in. Nothing of it
  // is shown before a frame is.
  if (SDL_Surface* surface = SDL_GetWindowSurface(window_.get()); surface != nullptr)
    SDL_FillRect(surface, nullptr, 0);
  return {};
}

// The scale the command line, the window system or the desktop asks for now. When it changes and
// `keep_logical` is given, the window is resized so that its contents keep that logical size, as
// when it moves to a denser screen or the desktop's scale changes under it.
void SdlHost::choose_scale(std::optional<Size> keep_logical) {
  launch::ScaleInputs in;
  in.option = options_.scale;
  in.backend_ratio = pointer_ratio_;
  const char* gdk_scale = std::getenv("GDK_SCALE");
  if (gdk_scale != nullptr) in.gdk_scale = gdk_scale;
  std::optional<std::string> resources;
  if (!options_.scale && resources_) resources = resources_->read();
  if (resources) in.resources = *resources;
  const launch::ScaleChoice choice = launch::choose_scale(in);
  for (const std::string& line : choice.refused) base::log::warn("zelk_ui", line);
  if (choice.scale == scale_ && keep_logical) return;
  base::log::info("zelk_ui", "window scale",
                  {{"scale", fmt::format("{}", choice.scale)},
                   {"from", std::string(launch::scale_source_name(choice.source))}});
  scale_ = choice.scale;
  if (keep_logical) fit_window(*keep_logical, false);
}

// Sizes the window so that `logical` fills it at the current scale, within its display's free
// area, and keeps the user from shrinking it below the smallest usable logical size. A maximised
// or full-screen window keeps the size the window manager gave it.
void SdlHost::fit_window(Size logical, bool centre) {
  const double per_coordinate = scale_ / pointer_ratio_;
  const auto coordinates = [&](double v) { return whole_units(v, per_coordinate); };
  SDL_SetWindowMinimumSize(window_.get(), coordinates(min_logical_.width),
                           coordinates(min_logical_.height));
  if ((SDL_GetWindowFlags(window_.get()) &
       (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0)
    return;
  const int display = std::max(SDL_GetWindowDisplayIndex(window_.get()), 0);
  const WindowPlace place =
      place_window(display, coordinates(logical.width), coordinates(logical.height));
  SDL_SetWindowSize(window_.get(), place.w, place.h);
  if (centre) {
    SDL_SetWindowPosition(window_.get(), place.x, place.y);
    return;
  }
  // A window that grew keeps its top-left corner unless that would take it off its screen.
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w < place.w || usable.h < place.h)
    return;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_.get(), &x, &y);
  const int to_x = std::clamp(x, usable.x, usable.x + usable.w - place.w);
  const int to_y = std::clamp(y, usable.y, usable.y + usable.h - place.h);
  if (to_x != x || to_y != y) SDL_SetWindowPosition(window_.get(), to_x, to_y);
}

void SdlHost::update_scale() {
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_.get(), &ww, &wh);
  SDL_GetWindowSizeInPixels(window_.get(), &pw, &ph);
  if (ww <= 0 || wh <= 0 || pw <= 0 || ph <= 0) return;
  const double ratio = static_cast<double>(pw) / ww;
  if (ratio != pointer_ratio_) {
    // The window reached a screen of another density: the contents keep their logical size.
    const Size logical = loop().window();
    pointer_ratio_ = ratio;
    choose_scale(logical);
  }
  pixels_ = {pw, ph};
  loop().resize(Size{pw / scale_, ph / scale_}, scale_);
}

// The window's own pixels, when the scene can paint on them: Cairo's ARGB32 is SDL's 32-bit RGB or
// ARGB in native byte order, and frames are opaque.
std::span<std::uint8_t> paintable_pixels(const SDL_Surface* surface, PixelSize pixels) {
  if (surface == nullptr || surface->pixels == nullptr || SDL_MUSTLOCK(surface)) return {};
  const Uint32 format = surface->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) return {};
  if (surface->w != pixels.width || surface->h != pixels.height || surface->pitch % 4 != 0 ||
      surface->pitch < surface->w * 4)
    return {};
  return {static_cast<std::uint8_t*>(surface->pixels),
          static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h)};
}

// Frames are painted on the UI thread straight into the window's surface (shared memory with the X
// server where it can be), so the window's picture is held once; SDL copies a frame to the screen
// only once it is whole, and waits for the server to have taken it. SDL makes the surface again
// after a resize, freeing the old one: the scene moves to the new one before anything is painted.
void SdlHost::draw() {
  // The window's pixels, not its logical size times the scale rounded up: at a fractional scale
  // that can come out a pixel wider or taller than the window.
  const double scale = loop().scale();
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  // A surface SDL has made since the last frame carries no mark of ours, whatever its address.
  const bool fresh = surface != nullptr && surface->userdata != this;
  // A scene goes on to the new size or surface with the texts it shaped and the icons it drew:
  // made anew, it would shape and draw all of them again on every frame of a resize drag.
  const bool same_scale = scene_ && scene_->scale() == scale;
  const bool sized = same_scale && scene_->pixel_width() == pixels_.width &&
                     scene_->pixel_height() == pixels_.height;
  if (const auto memory = paintable_pixels(surface, pixels_); !memory.empty()) {
    if (!same_scale) {
      scene_ = CairoScene::on_memory(memory, surface->pitch, pixels_, scale);
    } else if (!sized || (fresh && on_window_)) {
      scene_->resize(pixels_, memory, surface->pitch);
    } else if (!on_window_) {
      // The first frame, painted meanwhile in an image of its own, keeps what it painted.
      scene_->move_to(memory, surface->pitch);
    }
    on_window_ = true;
  } else if (!same_scale) {
    scene_ = CairoScene::of_pixels(pixels_, scale);
    on_window_ = false;
  } else if (!sized || on_window_) {
    scene_->resize(pixels_);
    on_window_ = false;
  }
  loop().frame(*scene_, *text_, Clock::now());
  if (session_.app.take_title_change())
    SDL_SetWindowTitle(window_.get(), session_.app.window_title().c_str());
  present(surface, fresh);
  exposed_ = false;
  next_frame_ = Clock::now() + kFrameInterval;
}

// Sends what the frame painted to the screen: all of it when the surface is new or the window was
// uncovered. A scene with an image of its own (a surface in another format) has it copied first.
// No GL renderer: it would load a software GL stack for one blit a frame.
void SdlHost::present(SDL_Surface* surface, bool fresh) {
  if (surface == nullptr) {
    base::log::error("zelk_ui", "no window surface", {{"error", SDL_GetError()}});
    return;
  }
  const bool whole = fresh || exposed_;
  const PixelBox shown{0, 0, std::min(surface->w, scene_->pixel_width()),
                       std::min(surface->h, scene_->pixel_height())};
  std::vector<PixelBox> boxes = scene_->take_painted();
  if (whole) boxes = {shown};
  for (PixelBox& box : boxes) box = box.intersect(shown);
  std::erase_if(boxes, [](const PixelBox& box) { return box.is_empty(); });
  if (!on_window_ && !boxes.empty()) {
    const auto pixels = scene_->pixels();
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const int bytes = surface->format->BytesPerPixel;
    for (const PixelBox& box : boxes) {
      SDL_ConvertPixels(box.x1 - box.x0, box.y1 - box.y0, SDL_PIXELFORMAT_ARGB8888,
                        pixels.data() + static_cast<std::ptrdiff_t>(box.y0) * scene_->stride() +
                            static_cast<std::ptrdiff_t>(box.x0) * 4,
                        scene_->stride(), surface->format->format,
                        static_cast<std::uint8_t*>(surface->pixels) +
                            static_cast<std::ptrdiff_t>(box.y0) * surface->pitch +
                            static_cast<std::ptrdiff_t>(box.x0) * bytes,
                        surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }
  surface->userdata = this;
  if (whole) {
    SDL_UpdateWindowSurface(window_.get());
    return;
  }
  if (boxes.empty()) return;
  std::vector<SDL_Rect> rects;
  rects.reserve(boxes.size());
  for (const PixelBox& box : boxes)
    rects.push_back({box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0});
  SDL_UpdateWindowSurfaceRects(window_.get(), rects.data(), static_cast<int>(rects.size()));
}

std::expected<void, std::string> SdlHost::screenshot(const std::filesystem::path& path) {
  // What the window shows: its surface, as the last frame left it.
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (surface == nullptr)
    return std::unexpected(fmt::format("cannot read the window: {}", SDL_GetError()));
  const int w = surface->w, h = surface->h;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
    return std::unexpected(fmt::format("cannot read the window: {}", SDL_GetError()));
  const int converted =
      SDL_ConvertPixels(w, h, surface->format->format, surface->pixels, surface->pitch,
                        SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (converted != 0)
    return std::unexpected(fmt::format("cannot read the window: {}", SDL_GetError()));
  // The surface's padding byte is no alpha: frames are opaque.
  for (auto& p : pixels) p |= 0xff000000u;
  return write_argb32_png(pixels.data(), w, h, w * 4, path);
}

std::expected<void, std::string> SdlHost::write_outputs(bool png) {
  if (png && options_.png) {
    if (auto shot = screenshot(*options_.png); !shot) return shot;
  }
  if (options_.a11y) {
    auto node = accessibility_tree(loop().root());
    return base::write_file_atomically(
        *options_.a11y, (node ? access_tree_json(*node) : std::string("null")) + "\n");
  }
  return {};
}

void SdlHost::handle(const SDL_Event& e) {
  const Instant now = Clock::now();
  switch (e.type) {
    case SDL_QUIT:
      running_ = false;
      break;
    case SDL_SYSWMEVENT:
      // Nothing is left to show; the rest ends as a close does, so what the user wrote is kept.
      if (gone_ && gone_->gone(e)) {
        base::log::info("zelk_ui", "the window was destroyed by another program; closing");
        running_ = false;
      }
      // The desktop's scale (Xft.dpi) may have changed with its resources.
      if (resources_ && resources_->changed(e)) {
        choose_scale(loop().window());
        update_scale();
      }
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) update_scale();
      if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
        choose_scale(loop().window());
        update_scale();
      }
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) exposed_ = true;
      if (auto lost = pointer_.window(e.window)) loop().dispatch(*lost, {}, now);
      break;
    case SDL_MOUSEMOTION: {
      const Point physical{e.motion.x * pointer_ratio_, e.motion.y * pointer_ratio_};
      loop().dispatch(PointerMove{physical}, modifiers_for(SDL_GetModState()), now);
      update_cursor(Point{physical.x / loop().scale(), physical.y / loop().scale()});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      pointer_.button(e.button);
      if (auto button = pointer_button_for(e.button.button)) {
        loop().dispatch(
            PointerButton{*button, e.type == SDL_MOUSEBUTTONDOWN ? ButtonState::Pressed
                                                                 : ButtonState::Released},
            modifiers_for(SDL_GetModState()), now);
      }
      break;
    case SDL_MOUSEWHEEL: {
      const double dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
      loop().dispatch(Scroll{LineDelta{dir * e.wheel.preciseX, dir * e.wheel.preciseY}},
                      modifiers_for(SDL_GetModState()), now);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (auto key = keys_.key(e.key)) loop().dispatch(key->event, key->modifiers, now);
      break;
    case SDL_TEXTINPUT:
      if (auto typed = keys_.text(e.text.text))
        loop().dispatch(typed->event, typed->modifiers, now);
      break;
    default:
      break;
  }
}

void SdlHost::update_cursor(Point logical) {
  const SDL_SystemCursor wanted =
      system_cursor(loop().root().hit_child(logical).value_or(CursorShape::Default));
  if (wanted == current_cursor_) return;
  auto& cursor = cursors_[wanted];
  if (!cursor) cursor.reset(SDL_CreateSystemCursor(wanted));
  if (cursor) SDL_SetCursor(cursor.get());
  current_cursor_ = wanted;
}

void SdlHost::run_command(const launch::ScriptCommand& command) {
  using namespace launch;
  const Instant now = Clock::now();
  if (const auto* ev = std::get_if<ScriptEvent>(&command)) {
    loop().dispatch(ev->event, ev->modifiers, now);
  } else if (const auto* a = std::get_if<ScriptAction>(&command)) {
    loop().perform_semantic_action(a->action, now);
  } else if (const auto* w = std::get_if<ScriptWait>(&command)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(w->milliseconds));
  } else if (const auto* f = std::get_if<ScriptFrames>(&command)) {
    for (std::uint32_t i = 0; i < f->count; ++i) draw();
  } else if (const auto* p = std::get_if<ScriptPng>(&command)) {
    if (auto shot = screenshot(p->path); !shot) {
      base::log::error("zelk_ui", "screenshot failed", {{"error", shot.error()}});
      status_ = 1;
    }
  } else if (const auto* y = std::get_if<ScriptA11y>(&command)) {
    auto node = accessibility_tree(loop().root());
    (void)base::write_file_atomically(
        y->path, (node ? access_tree_json(*node) : std::string("null")) + "\n");
  } else if (const auto* k = std::get_if<ScriptPick>(&command)) {
    session_.app.picker_answers().push(k->path);
  } else if (std::holds_alternative<ScriptQuit>(command)) {
    // A close request like any other: it travels through the event queue.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
}

std::expected<int, std::string> SdlHost::run() {
  log_x_errors_instead_of_exiting();
  const Size logical = loop().window();
  // The command line, the environment or the desktop's resources (a short connection of its own
  // reads them long before the video system is up) tell the scale the window will have, so its
  // first frame is painted once, at that scale. Refusals are told when the window's is chosen.
  launch::ScaleInputs early;
  early.option = options_.scale;
  if (const char* gdk_scale = std::getenv("GDK_SCALE"); gdk_scale != nullptr)
    early.gdk_scale = gdk_scale;
  std::optional<std::string> resources;
  if (!options_.scale && x11_video_driver()) resources = read_display_resources();
  if (resources) early.resources = *resources;
  scale_ = launch::choose_scale(early).scale;
  // Starting the video system is slow too (the input method reads its compose tables): the first
  // frame is painted meanwhile, at the scale already chosen and the pixel size the window will be
  // given. The host touches nothing of the frame loop until the painter is done, whichever way this
  // returns; a window that opens at another size or scale (a screen too small, a backend's own
  // ratio) is painted again.
  first_frame_.paint(
      loop(), PixelSize{whole_units(logical.width, scale_), whole_units(logical.height, scale_)},
      scale_);
  struct JoinFirstFrame {
    FirstFrame& painter;
    ~JoinFirstFrame() { (void)painter.finish(); }
  } const join_first_frame{first_frame_};
  SdlVideo video;
  if (!video.ok)
    return std::unexpected(fmt::format("cannot start the video system: {}", SDL_GetError()));
  // A hangup that came before is still pending and is taken now.
  HangupWatch hangup(hangups_);
  if (auto opened = open(logical); !opened) return std::unexpected(opened.error());
  FirstFrame::Painted painted = first_frame_.finish();
  text_ = std::move(painted.text);
  scene_ = std::move(painted.scene);
  if (!text_) text_ = std::make_unique<PangoTextRenderer>();  // the worker failed; draw() paints
  // A scene made on this thread (at another scale) finds the fonts the first frame opened.
  text_->use_on_this_thread();
  update_scale();

  std::vector<launch::ScriptCommand> script;
  if (options_.script) {
    auto text = base::read_file(*options_.script, launch::kMaxScriptBytes);
    if (!text) return std::unexpected(fmt::format("cannot read the script: {}", text.error()));
    auto parsed = launch::parse_script(*text);
    if (!parsed) return std::unexpected(parsed.error());
    script = std::move(*parsed);
  }
  std::size_t next_command = 0;
  std::uint64_t drawn = 0;
  draw();
  ++drawn;
  // What the first frame's worker freed in an arena of its own goes back to the system.
  malloc_trim(0);
  bool written = false;
  while (running_) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    if (gone_ && gone_->connection_lost()) running_ = false;
    if (!running_) break;
    if (next_command < script.size()) run_command(script[next_command++]);
    const Instant now = Clock::now();
    const bool counting = options_.frames_given && drawn < options_.frames;
    const bool due = counting || exposed_ || (loop().wants_frame() && now >= next_frame_) ||
                     (loop().next_wakeup() && *loop().next_wakeup() <= now);
    if (due) {
      draw();
      ++drawn;
    }
    if (options_.frames_given && next_command >= script.size() && drawn >= options_.frames) {
      if (auto w = write_outputs(true); !w) return std::unexpected(w.error());
      written = true;
      break;
    }
    if (!due && next_command >= script.size()) {
      auto wait = kMaxIdleWait;
      std::optional<Instant> wake = loop().next_wakeup();
      if (loop().wants_frame()) wake = wake ? std::min(*wake, next_frame_) : next_frame_;
      if (wake) {
        wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::max(*wake - Clock::now(), Clock::duration::zero())));
      }
      if (SDL_WaitEventTimeout(&e, static_cast<int>(wait.count())) == 1) handle(e);
    }
  }
  hangup.stop();  // its thread ends while the outputs are written
  // A window closed by its user leaves the tree (and the picture) it showed last, where asked for.
  if (!written) {
    if (auto w = write_outputs(true); !w) {
      base::log::error("zelk_ui", "cannot write the window's outputs", {{"error", w.error()}});
      status_ = 1;
    }
  }
  loop().finish(Clock::now());
  if (gone_ && gone_->connection_lost()) {
    // Every X request does nothing now, but SDL's teardown waits for the server's answer to some
    // (a window's unmapping), which never comes: what SDL holds is left to the process's end.
    (void)window_.release();
    for (auto& cursor : cursors_) (void)cursor.release();
    video.abandon();
    return status_;
  }
  SDL_StopTextInput();
  // The window and its cursors go before the video system they belong to, and the scene that
  // may paint on the window's pixels before the window.
  for (auto& cursor : cursors_) cursor.reset();
  scene_.reset();
  window_.reset();
  return status_;
}

}  // namespace

std::expected<int, std::string> run_sdl(launch::Session& session,
                                        const launch::LaunchOptions& options,
                                        const HangupBlock& hangups, FirstFrame& first_frame) {
  SdlHost host(session, options, hangups, first_frame);
  return host.run();
}

}  // namespace zelk_ui::hosts
