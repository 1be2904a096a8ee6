// Creation of an OpenGL 3.3 core context: through an SDL2 window, or EGL surfaceless.
#include "window/GlContext.h"

#include <string_view>
#include <utility>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>
#include <fmt/format.h>

namespace window {
namespace {

// Both creation paths request this version and the failure message quotes it, so a change here
// reaches all three.
constexpr int kGlMajor = 3;
constexpr int kGlMinor = 3;

// Looks for a whole space-separated word, since a plain substring search would also accept a
// longer extension name that merely contains the wanted one. A null list, which eglQueryString
// returns on failure, counts as not containing the word.
bool HasWord(const char* list, std::string_view word) {
    if (list == nullptr) return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const std::size_t end = rest.find(' ');
        // At the last word `end` is npos, and substr then takes all that remains, so a list
        // without a trailing space still has its last entry compared.
        if (rest.substr(0, end) == word) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

// EGL displays are per process; the default surfaceless display is terminated when the
// last context on it goes.
int g_egl_contexts = 0;

}  // namespace

// Owns the native handles of one context. The creation functions fill it step by step, and the
// destructor tests each handle, so an attempt that fails halfway is undone by simply dropping the
// object. Copying is deleted because two owners would release the same handles twice.
struct GlContext::Data {
    GlSurface surface = GlSurface::Auto;
    SDL_Window* window = nullptr;
    SDL_GLContext sdl_context = nullptr;
    // Set once SDL_InitSubSystem has succeeded. SDL counts initialisations per subsystem, so the
    // destructor must quit exactly once for each success.
    bool sdl_video = false;
    EGLDisplay egl_display = EGL_NO_DISPLAY;
    EGLContext egl_context = EGL_NO_CONTEXT;

    Data() = default;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    // Releases in reverse order of creation: the SDL context before its window, and the window
    // before the video subsystem.
    ~Data() {
        if (sdl_context != nullptr) SDL_GL_DeleteContext(sdl_context);
        if (window != nullptr) SDL_DestroyWindow(window);
        if (sdl_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (egl_context != EGL_NO_CONTEXT) {
            // EGL puts off destroying a context while it is current, so it is unbound first.
            eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(egl_display, egl_context);
            // Terminating affects the whole display, which other contexts may still be using, so
            // it waits for the count to reach zero.
            if (--g_egl_contexts == 0) eglTerminate(egl_display);
        }
    }
};

namespace {

std::expected<void, std::string> CreateSdlWindow(const GlContextDesc& desc, GlContext::Data& data);
std::expected<void, std::string> CreateEglSurfaceless(GlContext::Data& data);

}  // namespace

// Auto tries the SDL window first and falls back to EGL, while an explicit surface gets one
// attempt. Each attempt has its own Data, scoped to its block, so a failed window attempt is fully
// torn down before EGL starts. If both fail, the reasons are joined, as in "SDL window: no window:
// ...; EGL surfaceless: no display (...)".
std::expected<GlContext, std::string> GlContext::Create(const GlContextDesc& desc) {
    std::string tried;
    if (desc.surface == GlSurface::Auto || desc.surface == GlSurface::SdlWindow) {
        auto data = std::make_unique<Data>();
        auto made = CreateSdlWindow(desc, *data);
        if (made) return GlContext(std::move(data));
        tried = "SDL window: " + made.error();
    }
    if (desc.surface == GlSurface::Auto || desc.surface == GlSurface::EglSurfaceless) {
        auto data = std::make_unique<Data>();
        auto made = CreateEglSurfaceless(*data);
        if (made) return GlContext(std::move(data));
        tried += (tried.empty() ? "" : "; ") + std::string("EGL surfaceless: ") + made.error();
    }
    return std::unexpected(fmt::format("could not create an OpenGL {}.{} core context ({})", kGlMajor, kGlMinor, tried));
}

namespace {

// On an early return, whatever was already stored in `data` stays there for its destructor to
// release.
std::expected<void, std::string> CreateSdlWindow(const GlContextDesc& desc, GlContext::Data& data) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::unexpected(std::string(SDL_GetError()));
    data.sdl_video = true;
    // GL attributes are global to SDL and are read when the window and context are created. They
    // are therefore reset, to clear leftovers from earlier callers, and set before
    // SDL_CreateWindow.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGlMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGlMinor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // A sample count of 0 or 1 turns multisampling off, and 4 asks for one multisample buffer with
    // 4 samples.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, desc.sample_count > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, desc.sample_count > 1 ? desc.sample_count : 0);
    Uint32 flags = SDL_WINDOW_OPENGL | (desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (desc.high_dpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    data.window = SDL_CreateWindow(desc.title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, desc.width,
                                   desc.height, flags);
    if (data.window == nullptr) return std::unexpected(fmt::format("no window: {}", SDL_GetError()));
    data.sdl_context = SDL_GL_CreateContext(data.window);
    if (data.sdl_context == nullptr) return std::unexpected(fmt::format("no context: {}", SDL_GetError()));
    if (SDL_GL_MakeCurrent(data.window, data.sdl_context) != 0) {
        return std::unexpected(fmt::format("context not current: {}", SDL_GetError()));
    }
    // The swap interval belongs to the current context, so this must follow SDL_GL_MakeCurrent.
    // The result is ignored: a driver that refuses the setting does not make creation fail.
    SDL_GL_SetSwapInterval(desc.vsync ? 1 : 0);
    data.surface = GlSurface::SdlWindow;
    return {};
}

std::expected<void, std::string> CreateEglSurfaceless(GlContext::Data& data) {
    // Client extensions are queried without a display, because they tell whether a surfaceless
    // display can be asked for at all.
    const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasWord(client_extensions, "EGL_MESA_platform_surfaceless")) {
        return std::unexpected(std::string("the EGL client has no surfaceless platform"));
    }
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr) return std::unexpected(std::string("eglGetPlatformDisplayEXT is missing"));
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    // The short circuit keeps eglInitialize away from a missing display. Initialising a display
    // that is already initialised is allowed, which is what happens for a second context.
    if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) {
        return std::unexpected(fmt::format("no display (EGL error 0x{:x})", eglGetError()));
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // The first extension permits making a context current without surfaces, the second permits
    // EGL_NO_CONFIG_KHR below.
    if (!HasWord(extensions, "EGL_KHR_surfaceless_context") || !HasWord(extensions, "EGL_KHR_no_config_context")) {
        // `data` does not hold the display yet, so its destructor would not clean up here. The
        // display is terminated unless an existing context still needs it.
        if (g_egl_contexts == 0) eglTerminate(display);
        return std::unexpected(std::string("the display cannot make configless surfaceless contexts"));
    }
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, kGlMajor,
        EGL_CONTEXT_MINOR_VERSION, kGlMinor,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE,
    };
    EGLContext context = EGL_NO_CONTEXT;
    // EGL's default client API is OpenGL ES, so desktop OpenGL has to be bound before the context
    // is created.
    if (eglBindAPI(EGL_OPENGL_API) == EGL_TRUE) {
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    }
    if (context == EGL_NO_CONTEXT) {
        // Read before eglTerminate, because eglGetError reports on the most recent EGL call.
        const EGLint error = eglGetError();
        if (g_egl_contexts == 0) eglTerminate(display);
        return std::unexpected(fmt::format("no context (EGL error 0x{:x})", error));
    }
    data.egl_display = display;
    data.egl_context = context;
    // Counted as soon as `data` owns the context, before the call below can fail, because the
    // destructor decrements the count for each context it destroys.
    ++g_egl_contexts;
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        return std::unexpected(fmt::format("context not current (EGL error 0x{:x})", eglGetError()));
    }
    data.surface = GlSurface::EglSurfaceless;
    return {};
}

}  // namespace

GlContext::GlContext(std::unique_ptr<Data> data) : data_(std::move(data)) {}
// The moves and the destructor are defaulted here, where Data is complete, as deleting it
// requires. A moved-from object holds no data and the methods below dereference data_ unchecked,
// so it may only be destroyed or assigned to.
GlContext::GlContext(GlContext&&) noexcept = default;
GlContext& GlContext::operator=(GlContext&&) noexcept = default;
GlContext::~GlContext() = default;

GlSurface GlContext::Surface() const { return data_->surface; }

// Null for a surfaceless context.
SDL_Window* GlContext::Window() const { return data_->window; }

// Gives the size in pixels, which can exceed the window size when high DPI is allowed. Without a
// window the default-constructed size is returned.
cgmath::Size<int> GlContext::FramebufferSize() const {
    cgmath::Size<int> size;
    if (data_->window != nullptr) SDL_GL_GetDrawableSize(data_->window, &size.width, &size.height);
    return size;
}

// The presence of a window tells the two backends apart.
void GlContext::MakeCurrent() const {
    if (data_->window != nullptr) {
        SDL_GL_MakeCurrent(data_->window, data_->sdl_context);
    } else {
        eglMakeCurrent(data_->egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, data_->egl_context);
    }
}

// Does nothing for a surfaceless context, which has no buffers to swap.
void GlContext::Present() const {
    if (data_->window != nullptr) SDL_GL_SwapWindow(data_->window);
}

}  // namespace window
