// The program's window and its event loop: one SDL2 window with an OpenGL 3.3 core
// context, driven through four callbacks (init, frame, event, cleanup) on the calling
// thread. While the loop runs, the callbacks reach the window through `AppWindow`:
// sizes, DPI scale, frame timing, quitting, title, icon, cursors and the clipboard.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "cgmath/Point.h"
#include "window/Event.h"

namespace window {

enum class SystemCursor : std::uint8_t {
    Default,
    Arrow,
    IBeam,
    Crosshair,
    PointingHand,
    ResizeEW,
    ResizeNS,
    ResizeNWSE,
    ResizeNESW,
    ResizeAll,
    NotAllowed,
    Wait,
};

// RGBA8 pixels, rows from the top, width * height * 4 bytes.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> pixels;
};

// What the callbacks may ask of the running window. Implemented by the SDL window and,
// in tests, by fakes.
class AppWindow {
public:
    virtual ~AppWindow() = default;

    // --- sizes and timing
    virtual cgmath::Size<int> FramebufferSize() const = 0;  // physical pixels, at least 1 x 1
    virtual float DpiScale() const = 0;                     // framebuffer pixels per window unit
    virtual double FrameDuration() const = 0;               // seconds between the last two frames
    virtual std::uint64_t FrameCount() const = 0;
    virtual int SampleCount() const = 0;                    // of the window's framebuffer

    // --- quitting
    // As if the user closed the window: a QuitRequested event follows, which its handler
    // may cancel with CancelQuit.
    virtual void RequestQuit() = 0;
    // Inside the handling of QuitRequested: the window stays open.
    virtual void CancelQuit() = 0;
    // Ends the loop after the current callback, without a QuitRequested event.
    virtual void Quit() = 0;

    // --- appearance
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetIcon(const RgbaImage& icon) = 0;
    virtual void SetCursor(SystemCursor cursor) = 0;
    // Hot spot in image pixels. A cursor that cannot be made leaves the current one.
    virtual void SetCustomCursor(const RgbaImage& image, int hot_x, int hot_y) = 0;

    // --- clipboard (UTF-8)
    virtual std::string ClipboardText() const = 0;
    virtual void SetClipboardText(const std::string& text) = 0;

    // --- keyboard layout
    // The character the current layout gives the physical key that the US layout calls
    // `key_code`, unshifted (Unicode code point); 0 when it gives none.
    virtual std::uint32_t LayoutCharacter(int key_code) const = 0;
};

struct AppDesc {
    int width = 960;   // window units
    int height = 640;
    int sample_count = 4;  // falls back to 1 (logged) when the display has no multisampling
    bool high_dpi = true;
    std::string title = "Zeltrav";
};

struct AppCallbacks {
    std::function<void(AppWindow&)> init;  // the context is current; the window is shown
    std::function<void()> frame;           // once per displayed frame; buffers swapped after it
    std::function<void(const Event&)> event;
    std::function<void()> cleanup;         // once, after the last frame; the context is still current
};

// Opens the window, runs init, then frames and events until the window quits, then
// cleanup; returns after the window is gone. Fails (no callback called) when no window
// with an OpenGL 3.3 core context can be made.
std::expected<void, std::string> RunApp(const AppDesc& desc, const AppCallbacks& callbacks);

}  // namespace window
