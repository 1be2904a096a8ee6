// An OpenGL 3.3 core context with what it draws on: an SDL2 window (shown or hidden) or,
// without a display, an EGL surfaceless context that draws only into off-screen targets.
// Owns the context; the graphics layer (gfx) is set up on top of it by the caller.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "cgmath/Point.h"

struct SDL_Window;

namespace window {

enum class GlSurface {
    Auto,             // an SDL window when a display can be opened, else EGL surfaceless
    SdlWindow,        // an SDL2 window with a default framebuffer
    EglSurfaceless,   // no window, no default framebuffer: off-screen targets only
};

struct GlContextDesc {
    GlSurface surface = GlSurface::Auto;
    const char* title = "Zeltrav";
    int width = 64;             // window size in screen units (SDL window only)
    int height = 64;
    bool visible = false;       // show the window; hidden windows still have a framebuffer
    bool high_dpi = false;      // framebuffer in physical pixels on high-DPI displays
    int sample_count = 1;       // of the window's default framebuffer; 1 = no MSAA
    bool vsync = false;
};

class GlContext {
public:
    // Creates the context and makes it current on the calling thread. The error names
    // every way that was tried and why each failed.
    static std::expected<GlContext, std::string> Create(const GlContextDesc& desc);

    GlContext(GlContext&&) noexcept;
    GlContext& operator=(GlContext&&) noexcept;
    ~GlContext();  // destroys the context (and window); shut the graphics layer down first

    GlSurface Surface() const;              // SdlWindow or EglSurfaceless, never Auto
    SDL_Window* Window() const;             // null for EGL surfaceless
    cgmath::Size<int> FramebufferSize() const;  // {0, 0} without a window
    void MakeCurrent() const;
    void Present() const;                   // swaps the window's buffers; nothing without a window

    struct Data;  // opaque; defined with the implementation

private:
    explicit GlContext(std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
};

}  // namespace window
