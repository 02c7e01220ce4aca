// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_window.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/arrival_signal.h"
#include "platform/failure.h"
#include "platform/sdl/pc_keys.h"

namespace waveloom {
namespace {

using std::chrono::microseconds;
using SteadyClock = std::chrono::steady_clock;

// The longest sleep of a waiting program: sources that tell no one when they
// have bytes (a controller in software, which follows the clock when asked)
// are looked at this often.
constexpr microseconds longest_wait{200'000};
// Looking at the window's events costs far more than a sleep; a few
// milliseconds between looks are too short for anyone to notice.
constexpr microseconds event_interval{8000};

constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t white = 0xFFFFFFFF;
// The 320-dot mode's palette: black, cyan, magenta, white.
constexpr std::array<std::uint32_t, 4> palette_320 = {black, 0xFF55FFFF, 0xFFFF55FF,
                                                      white};

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// The largest whole multiple of the logical size that fits on the display,
// leaving room for the window's frame.
int initial_scale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
    return 1;
  constexpr int frame_allowance = 64;
  const int scale = std::min(usable.w / SdlWindow::logical_width,
                             (usable.h - frame_allowance) / SdlWindow::logical_height);
  return std::max(scale, 1);
}

// Whether the renderer's OpenGL draws on the processor (no graphics card, as
// under Xvfb): it then wakes a thread a core at every frame, and SDL's own
// software renderer does the same work with none.
bool drawn_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 ||
      std::string(info.name).rfind("opengl", 0) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned name);
  constexpr unsigned gl_renderer = 0x1F01;
  const auto get_string =
      reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const auto* name = get_string ? get_string(gl_renderer) : nullptr;
  if (!name)
    return false;
  const std::string gl = reinterpret_cast<const char*>(name);
  for (const char* software : {"llvmpipe", "softpipe", "Software"}) {
    if (gl.find(software) != std::string::npos)
      return true;
  }
  return false;
}

microseconds refresh_interval_of(SDL_Window* window) {
  SDL_DisplayMode mode;
  int hz = 60;
  if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  return microseconds(1'000'000 / hz);
}

// Each row of the raster becomes one texture row; the renderer doubles the
// rows. The 320-dot mode's dots are doubled here.
void convert(const CgaAdapter& screen, void* pixels, int pitch) {
  const bool four_colours = screen.mode() == ScreenMode::g320;
  for (int y = 0; y < CgaAdapter::raster_height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(pixels) + y * pitch);
    if (four_colours) {
      for (int x = 0; x < 320; ++x) {
        row[2 * x] = row[2 * x + 1] = palette_320[screen.dot(x, y)];
      }
    } else {
      for (int x = 0; x < CgaAdapter::raster_width; ++x) {
        row[x] = screen.dot(x, y) ? white : black;
      }
    }
  }
}

}  // namespace

SdlWindow::Video::Video() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    fail("cannot open the display");
  // When no screen can be reached, SDL falls back to drivers that show
  // nothing; the program would then wait unseen. They are taken only by name.
  const std::string driver = SDL_GetCurrentVideoDriver();
  if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("cannot open the display; use --video=headless");
  }
}

SdlWindow::SdlWindow(const CgaAdapter& screen, std::int64_t count_us,
                     ArrivalSignal& arrivals)
    : screen_(screen), count_(count_us), arrivals_(arrivals) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  const int scale = initial_scale();
  window_.reset(SDL_CreateWindow("WaveLoom Fax", SDL_WINDOWPOS_CENTERED,
                                 SDL_WINDOWPOS_CENTERED, logical_width * scale,
                                 logical_height * scale, SDL_WINDOW_RESIZABLE));
  if (!window_)
    fail("cannot open a window");
  SDL_SetWindowMinimumSize(window_.get(), logical_width, logical_height);
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (renderer_ && drawn_in_software(renderer_.get())) {
    renderer_.reset();
    // Nor should the window's own frame go through OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  }
  if (!renderer_)
    fail("cannot draw in the window");
  SDL_RenderSetLogicalSize(renderer_.get(), logical_width, logical_height);
  SDL_RenderSetIntegerScale(renderer_.get(), SDL_TRUE);
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, CgaAdapter::raster_width,
                                   CgaAdapter::raster_height));
  if (!texture_)
    fail("cannot draw in the window");
  refresh_interval_ = refresh_interval_of(window_.get());
  // The mouse plays no part; its motion would only wake the idle waits.
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  SDL_StartTextInput();
  wake_event_ = SDL_RegisterEvents(1);
  arrivals_.set_waker([this] {
    if (wake_event_ != static_cast<Uint32>(-1) && wake_wanted_.exchange(false)) {
      SDL_Event wake{};
      wake.type = wake_event_;
      SDL_PushEvent(&wake);
    }
  });
}

SdlWindow::~SdlWindow() {
  arrivals_.set_waker({});
}

Bytes SdlWindow::poll() {
  if (keys_.empty())
    wait_for_input();
  if (keys_.empty())
    return {};
  Bytes key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void SdlWindow::wait_for_input() {
  const std::uint64_t done = activity_ ? activity_->count() : screen_.revision();
  const std::uint64_t arrived = arrivals_.arrivals();
  const bool busy = std::exchange(paused_, false) || done != activity_seen_ ||
                    arrived != arrivals_seen_;
  activity_seen_ = done;
  arrivals_seen_ = arrived;
  if (busy) {
    if (SteadyClock::now() >= next_events_)
      pump(microseconds::zero());
    return;
  }
  if (chore_)
    chore_();
  // Wanted before the last look at the count, so that bytes arriving between
  // the look and the wait still end it.
  wake_wanted_ = true;
  if (arrivals_.arrivals() == arrived)
    pump(longest_wait);
  wake_wanted_ = false;
}

std::int64_t SdlWindow::now_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() -
                                                               started_)
      .count();
}

void SdlWindow::pause(int counts) {
  paused_ = true;
  if (counts <= 0)
    return;
  const Moment end = SteadyClock::now() + counts * count_;
  for (Moment now = SteadyClock::now(); now < end; now = SteadyClock::now()) {
    pump(std::chrono::duration_cast<microseconds>(end - now));
  }
}

SdlWindow::Frame SdlWindow::presented_frame() {
  Frame frame;
  SDL_GetRendererOutputSize(renderer_.get(), &frame.width, &frame.height);
  frame.pixels.resize(static_cast<std::size_t>(frame.width * frame.height));
  draw();
  // The whole output, in window pixels, not the logical area.
  SDL_RenderSetLogicalSize(renderer_.get(), 0, 0);
  SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_ARGB8888,
                       frame.pixels.data(), frame.width * 4);
  SDL_RenderSetLogicalSize(renderer_.get(), logical_width, logical_height);
  return frame;
}

void SdlWindow::pump(microseconds wait_at_most) {
  next_events_ = SteadyClock::now() + event_interval;
  present_if_changed();
  if (wait_at_most > microseconds::zero() && frame_pending()) {
    // Wake up in time to show the pending change.
    wait_at_most =
        std::min(wait_at_most,
                 std::max(microseconds(1000), std::chrono::duration_cast<microseconds>(
                                                  next_present_ - SteadyClock::now())));
  }
  // Whole milliseconds, rounded up, so a short wait still sleeps.
  const int wait_ms = static_cast<int>((wait_at_most.count() + 999) / 1000);
  SDL_Event event;
  if (wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) : SDL_PollEvent(&event)) {
    do {
      handle(event);
    } while (SDL_PollEvent(&event));
  }
  present_if_changed();
}

void SdlWindow::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      throw HostInterrupt{0};
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        exposed_ = true;
      }
      break;
    case SDL_KEYDOWN:
      handle_key_down(event.key);
      break;
    case SDL_TEXTINPUT:
      // Alt and Ctrl combinations are keys of their own, not typed text.
      if (last_key_modifiers_ & (KMOD_CTRL | KMOD_LALT))
        break;
      for (char c : pc_text(event.text.text))
        keys_.emplace_back(1, c);
      break;
    default:
      break;
  }
}

void SdlWindow::handle_key_down(const SDL_KeyboardEvent& key) {
  last_key_modifiers_ = key.keysym.mod;
  const bool enter = key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER;
  if (enter && (key.keysym.mod & KMOD_ALT)) {
    if (!key.repeat) {
      toggle_full_screen();
    }
    return;
  }
  Bytes code = pc_key(key.keysym.sym, key.keysym.mod);
  if (!code.empty())
    keys_.push_back(std::move(code));
}

void SdlWindow::toggle_full_screen() {
  SDL_Window* window = window_.get();
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
    SDL_GetWindowSize(window, &windowed_width_, &windowed_height_);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window, 0);
    // Without a window manager nothing gives the window its size back, and
    // the screen would stay scaled for the full one, cropped.
    SDL_SetWindowSize(window, windowed_width_, windowed_height_);
    SDL_RenderSetLogicalSize(renderer_.get(), logical_width, logical_height);
  }
  exposed_ = true;
}

bool SdlWindow::frame_pending() const {
  return !presented_ || screen_.revision() != presented_revision_ || exposed_;
}

void SdlWindow::present_if_changed() {
  if (frame_pending() && SteadyClock::now() >= next_present_)
    present();
}

void SdlWindow::present() {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
    convert(screen_, pixels, pitch);
    SDL_UnlockTexture(texture_.get());
  }
  draw();
  SDL_RenderPresent(renderer_.get());
  presented_ = true;
  presented_revision_ = screen_.revision();
  exposed_ = false;
  next_present_ = SteadyClock::now() + refresh_interval_;
}

void SdlWindow::draw() {
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
}

}  // namespace waveloom
