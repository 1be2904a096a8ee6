// The SDL2 event loop behind `RunApp`: SDL events become window events in framebuffer
// pixels, quit requests can be cancelled by the event handler, and frames are paced.
#include "window/AppWindow.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "SdlKeys.h"
#include "window/GlContext.h"

namespace window {
namespace {

// Without vertical sync (as under Xvfb) frames would follow each other as fast as the
// GPU allows; this keeps an idle window from taking a whole core.
constexpr auto kShortestFrame = std::chrono::microseconds(6944);  // 144 frames per second

// A row's position here is also its slot in system_cursors_, so Default and Arrow hold separate
// handles though they look the same.
constexpr std::array<std::pair<SystemCursor, SDL_SystemCursor>, 12> kSystemCursors{{
    {SystemCursor::Default, SDL_SYSTEM_CURSOR_ARROW},
    {SystemCursor::Arrow, SDL_SYSTEM_CURSOR_ARROW},
    {SystemCursor::IBeam, SDL_SYSTEM_CURSOR_IBEAM},
    {SystemCursor::Crosshair, SDL_SYSTEM_CURSOR_CROSSHAIR},
    {SystemCursor::PointingHand, SDL_SYSTEM_CURSOR_HAND},
    {SystemCursor::ResizeEW, SDL_SYSTEM_CURSOR_SIZEWE},
    {SystemCursor::ResizeNS, SDL_SYSTEM_CURSOR_SIZENS},
    {SystemCursor::ResizeNWSE, SDL_SYSTEM_CURSOR_SIZENWSE},
    {SystemCursor::ResizeNESW, SDL_SYSTEM_CURSOR_SIZENESW},
    {SystemCursor::ResizeAll, SDL_SYSTEM_CURSOR_SIZEALL},
    {SystemCursor::NotAllowed, SDL_SYSTEM_CURSOR_NO},
    {SystemCursor::Wait, SDL_SYSTEM_CURSOR_WAIT},
}};

// Extra buttons are not dropped: they still give MouseDown and MouseUp events, carrying
// MouseButton::Invalid.
int ButtonIndex(Uint8 sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return static_cast<int>(MouseButton::Left);
        case SDL_BUTTON_RIGHT: return static_cast<int>(MouseButton::Right);
        case SDL_BUTTON_MIDDLE: return static_cast<int>(MouseButton::Middle);
        default: return static_cast<int>(MouseButton::Invalid);
    }
}

// Code points of UTF-8 text; malformed bytes are skipped.
std::vector<std::uint32_t> CodePoints(const char* text) {
    std::vector<std::uint32_t> points;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; bytes[i] != 0;) {
        const unsigned char lead = bytes[i];
        // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot
        // start one, such as a stray continuation byte.
        int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0) {
            ++i;
            continue;
        }
        // The shift leaves only the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. C3 A9 thus starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        int k = 1;
        // The terminating zero is not a continuation byte, so a sequence cut off at the end stops
        // here before reading past the text.
        for (; k < length && (bytes[i + k] & 0xC0) == 0x80; ++k) code = (code << 6) | (bytes[i + k] & 0x3F);
        if (k == length) points.push_back(code);
        // Moves on by the bytes actually consumed, so the byte that broke a sequence is examined
        // again as a possible lead byte.
        i += static_cast<std::size_t>(k);
    }
    return points;
}

// Owns the context and the cursors. The quit calls only set flags, which Step and Deliver act on,
// so a callback may call them at any point without the event handler being entered again from
// inside.
class SdlAppWindow final : public AppWindow {
public:
    SdlAppWindow(GlContext context, int sample_count) : context_(std::move(context)), sample_count_(sample_count) {}
    ~SdlAppWindow() override {
        // The cursors are freed in the destructor body, before the context_ member takes the
        // window down with it.
        if (custom_cursor_ != nullptr) SDL_FreeCursor(custom_cursor_);
        for (SDL_Cursor* cursor : system_cursors_) {
            if (cursor != nullptr) SDL_FreeCursor(cursor);
        }
    }
    SdlAppWindow(const SdlAppWindow&) = delete;
    SdlAppWindow& operator=(const SdlAppWindow&) = delete;

    cgmath::Size<int> FramebufferSize() const override {
        const auto size = context_.FramebufferSize();
        // A window can report a zero size; the lower bound lets callers divide by either
        // dimension.
        return {std::max(size.width, 1), std::max(size.height, 1)};
    }
    float DpiScale() const override {
        int window_width = 0;
        int window_height = 0;
        SDL_GetWindowSize(context_.Window(), &window_width, &window_height);
        // Avoids a division by zero. Otherwise 1600 framebuffer pixels over 800 window units give
        // 2.0.
        if (window_width <= 0) return 1.0f;
        return static_cast<float>(context_.FramebufferSize().width) / static_cast<float>(window_width);
    }
    double FrameDuration() const override { return frame_duration_; }
    std::uint64_t FrameCount() const override { return frame_count_; }
    int SampleCount() const override { return sample_count_; }

    // Step turns this into an event after draining the SDL queue. A request made during a frame is
    // therefore answered in the next pass.
    void RequestQuit() override { quit_requested_ = true; }
    // Counts only while QuitRequested is being handled, because Deliver clears the flag just
    // before calling the handler.
    void CancelQuit() override { quit_cancelled_ = true; }
    void Quit() override { quit_ordered_ = true; }

    void SetTitle(const std::string& title) override { SDL_SetWindowTitle(context_.Window(), title.c_str()); }
    void SetIcon(const RgbaImage& icon) override {
        SDL_Surface* surface = WrapPixels(icon);
        if (surface == nullptr) return;
        SDL_SetWindowIcon(context_.Window(), surface);
        // SDL keeps its own copy of the icon, so neither the surface nor the caller's pixels are
        // needed afterwards.
        SDL_FreeSurface(surface);
    }
    void SetCursor(SystemCursor cursor) override {
        for (std::size_t i = 0; i < kSystemCursors.size(); ++i) {
            if (kSystemCursors[i].first != cursor) continue;
            // Cursors are made on first use and kept until destruction. A failed creation leaves
            // the slot null, so the current cursor stays and the next call tries again.
            if (system_cursors_[i] == nullptr) system_cursors_[i] = SDL_CreateSystemCursor(kSystemCursors[i].second);
            if (system_cursors_[i] != nullptr) SDL_SetCursor(system_cursors_[i]);
            return;
        }
    }
    void SetCustomCursor(const RgbaImage& image, int hot_x, int hot_y) override {
        SDL_Surface* surface = WrapPixels(image);
        if (surface == nullptr) return;
        SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hot_x, hot_y);
        SDL_FreeSurface(surface);
        if (cursor == nullptr) return;
        SDL_SetCursor(cursor);
        // The old cursor is freed only after the new one is active, because freeing the active
        // cursor makes SDL fall back to its default.
        if (custom_cursor_ != nullptr) SDL_FreeCursor(custom_cursor_);
        custom_cursor_ = cursor;
    }

    std::string ClipboardText() const override {
        char* text = SDL_GetClipboardText();
        std::string copy = text != nullptr ? text : "";
        // SDL allocates the returned text, so it must go back through SDL_free once copied.
        SDL_free(text);
        return copy;
    }
    void SetClipboardText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }

    std::uint32_t LayoutCharacter(int key_code) const override {
        // The key code stands for a position on the US layout, so it goes through the scan code to
        // reach the current layout: 65 gives 'q' (113) on a French AZERTY keyboard.
        const auto scancode = detail::ScancodeForKeyCode(key_code);
        if (!scancode) return 0;
        const SDL_Keycode layout_key = SDL_GetKeyFromScancode(*scancode);
        // Keys that produce a character are named by it; the others carry the scan-code mask.
        if (layout_key <= 0 || (layout_key & SDLK_SCANCODE_MASK) != 0) return 0;
        return static_cast<std::uint32_t>(layout_key);
    }

    // One pass of the loop: events, then a frame. False once the window has quit.
    bool Step(const AppCallbacks& callbacks);

private:
    static SDL_Surface* WrapPixels(const RgbaImage& image) {
        // The factors are widened before multiplying so that large dimensions cannot overflow int.
        // A span that is too short yields null, which callers treat as nothing to do.
        if (image.width <= 0 || image.height <= 0 ||
            image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
            return nullptr;
        }
        // The surface borrows the pixels, so they must outlive it; the const_cast is there only
        // because SDL takes a mutable pointer. ABGR8888 names the channels from the highest bits
        // down, which on a little-endian machine puts the bytes in memory as R, G, B, A.
        return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.pixels.data()), image.width,
                                                  image.height, 32, image.width * 4, SDL_PIXELFORMAT_ABGR8888);
    }

    Event Blank(EventType type) const;
    std::vector<Event> Translate(const SDL_Event& sdl_event) const;
    void Deliver(const AppCallbacks& callbacks, const Event& event);

    GlContext context_;
    int sample_count_ = 1;
    std::uint64_t frame_count_ = 0;
    double frame_duration_ = 0.0;
    // Start of the previous frame; empty until the first one, which therefore has nothing to be
    // paced against.
    std::optional<std::chrono::steady_clock::time_point> last_frame_;
    bool quit_requested_ = false;
    bool quit_cancelled_ = false;
    bool quit_ordered_ = false;
    std::array<SDL_Cursor*, kSystemCursors.size()> system_cursors_{};
    SDL_Cursor* custom_cursor_ = nullptr;
};

// Fills the fields common to all events from the state at translation time. The pointer may
// already have moved on from where a queued event happened, so Translate overwrites the position
// for button and motion events.
Event SdlAppWindow::Blank(EventType type) const {
    Event event;
    event.frame_count = frame_count_;
    event.type = type;
    SDL_GetWindowSize(context_.Window(), &event.window_width, &event.window_height);
    const auto framebuffer = FramebufferSize();
    event.framebuffer_width = framebuffer.width;
    event.framebuffer_height = framebuffer.height;
    int x = 0;
    int y = 0;
    const Uint32 buttons = SDL_GetMouseState(&x, &y);
    event.modifiers = detail::ModifierBits(static_cast<Uint16>(SDL_GetModState()), buttons);
    const float scale = DpiScale();
    event.mouse_x = static_cast<float>(x) * scale;
    event.mouse_y = static_cast<float>(y) * scale;
    return event;
}

// Returns a list because one SDL event can yield several window events (text input) or none (kinds
// the application does not use).
std::vector<Event> SdlAppWindow::Translate(const SDL_Event& sdl_event) const {
    const float scale = DpiScale();
    switch (sdl_event.type) {
        case SDL_QUIT: return {Blank(EventType::QuitRequested)};
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Event event = Blank(sdl_event.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp);
            event.key_code = detail::KeyCodeForScancode(sdl_event.key.keysym.scancode);
            event.key_repeat = sdl_event.key.repeat != 0;
            // Takes the four keyboard bits from the key event itself, as the live state may have
            // changed since, and keeps the mouse button bits from Blank. With 0x101 from Blank and
            // Control in the event, the result is 0x102.
            event.modifiers = (event.modifiers & ~0xFu) | (detail::ModifierBits(sdl_event.key.keysym.mod, 0) & 0xFu);
            return {event};
        }
        case SDL_TEXTINPUT: {
            std::vector<Event> events;
            // An input method can commit several characters at once; each becomes its own Char
            // event.
            for (std::uint32_t code : CodePoints(sdl_event.text.text)) {
                Event event = Blank(EventType::Char);
                event.char_code = code;
                events.push_back(event);
            }
            return events;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            Event event = Blank(sdl_event.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp);
            event.mouse_button = static_cast<MouseButton>(ButtonIndex(sdl_event.button.button));
            event.mouse_x = static_cast<float>(sdl_event.button.x) * scale;
            event.mouse_y = static_cast<float>(sdl_event.button.y) * scale;
            return {event};
        }
        case SDL_MOUSEMOTION: {
            Event event = Blank(EventType::MouseMove);
            event.mouse_x = static_cast<float>(sdl_event.motion.x) * scale;
            event.mouse_y = static_cast<float>(sdl_event.motion.y) * scale;
            event.mouse_dx = static_cast<float>(sdl_event.motion.xrel) * scale;
            event.mouse_dy = static_cast<float>(sdl_event.motion.yrel) * scale;
            return {event};
        }
        case SDL_MOUSEWHEEL: {
            Event event = Blank(EventType::MouseScroll);
            // With natural scrolling SDL reports the direction as flipped; negating restores
            // positive y as up. The amounts are wheel steps, not positions, so the DPI scale is
            // not applied.
            const float flip = sdl_event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            event.scroll_x = sdl_event.wheel.preciseX * flip;
            event.scroll_y = sdl_event.wheel.preciseY * flip;
            return {event};
        }
        case SDL_DROPFILE: {
            // SDL hands ownership of the path to whoever receives the event, so it is freed here;
            // Event itself has no field for it.
            SDL_free(sdl_event.drop.file);
            return {Blank(EventType::FilesDropped)};
        }
        case SDL_WINDOWEVENT:
            switch (sdl_event.window.event) {
                // SDL sends this for every size change, including those made by the program,
                // whereas SDL_WINDOWEVENT_RESIZED covers only outside ones.
                case SDL_WINDOWEVENT_SIZE_CHANGED: return {Blank(EventType::Resized)};
                case SDL_WINDOWEVENT_MINIMIZED: return {Blank(EventType::Iconified)};
                case SDL_WINDOWEVENT_RESTORED: return {Blank(EventType::Restored)};
                case SDL_WINDOWEVENT_FOCUS_GAINED: return {Blank(EventType::Focused)};
                case SDL_WINDOWEVENT_FOCUS_LOST: return {Blank(EventType::Unfocused)};
                case SDL_WINDOWEVENT_ENTER: return {Blank(EventType::MouseEnter)};
                case SDL_WINDOWEVENT_LEAVE: return {Blank(EventType::MouseLeave)};
                default: return {};
            }
        default: return {};
    }
}

void SdlAppWindow::Deliver(const AppCallbacks& callbacks, const Event& event) {
    if (event.type != EventType::QuitRequested) {
        callbacks.event(event);
        return;
    }
    // Cleared first, so that a CancelQuit from an earlier moment cannot veto this request. Unless
    // the handler cancels, the request becomes an order to quit.
    quit_cancelled_ = false;
    callbacks.event(event);
    if (!quit_cancelled_) quit_ordered_ = true;
}

bool SdlAppWindow::Step(const AppCallbacks& callbacks) {
    SDL_Event sdl_event;
    // Once quitting is ordered, the events still in the queue are left undelivered.
    while (!quit_ordered_ && SDL_PollEvent(&sdl_event) != 0) {
        for (const Event& event : Translate(sdl_event)) {
            Deliver(callbacks, event);
            if (quit_ordered_) break;
        }
    }
    if (!quit_ordered_ && quit_requested_) {
        // Reset before delivery, so a cancelled request is not repeated in the next pass, while a
        // new RequestQuit from the handler survives.
        quit_requested_ = false;
        Deliver(callbacks, Blank(EventType::QuitRequested));
    }
    if (quit_ordered_) return false;

    const auto now = std::chrono::steady_clock::now();
    if (last_frame_) {
        const auto elapsed = now - *last_frame_;
        // The time since the last frame started includes that frame's own work: after 2000 µs the
        // wait is 4944 µs. When vertical sync already holds frames to 60 per second, about 16.7 ms
        // have passed and there is no sleep.
        if (elapsed < kShortestFrame) std::this_thread::sleep_for(kShortestFrame - elapsed);
    }
    // The clock is read again so that the reported duration includes the sleep. The first frame
    // has no predecessor and reports 1/60 s.
    const auto start = std::chrono::steady_clock::now();
    frame_duration_ = last_frame_ ? std::chrono::duration<double>(start - *last_frame_).count() : 1.0 / 60.0;
    last_frame_ = start;
    callbacks.frame();
    context_.Present();
    // Raised after the swap, so events carry the number of frames already presented, starting at
    // 0.
    ++frame_count_;
    // A Quit from inside the frame callback still lets that frame be presented before the loop
    // ends.
    return !quit_ordered_;
}

}  // namespace

std::expected<void, std::string> RunApp(const AppDesc& desc, const AppCallbacks& callbacks) {
    GlContextDesc context_desc;
    context_desc.surface = GlSurface::SdlWindow;
    // Only a pointer is stored; desc must stay alive through both Create calls, which a reference
    // parameter of this function does.
    context_desc.title = desc.title.c_str();
    context_desc.width = desc.width;
    context_desc.height = desc.height;
    context_desc.visible = true;
    context_desc.high_dpi = desc.high_dpi;
    context_desc.sample_count = desc.sample_count;
    context_desc.vsync = true;
    auto context = GlContext::Create(context_desc);
    int sample_count = desc.sample_count;
    // Any failure with multisampling leads to one retry without it. The lowered sample_count is
    // what SampleCount then reports, and if the retry fails too, its error is the one returned.
    if (!context && desc.sample_count > 1) {
        spdlog::warn("The display offers no {}x multisampling; drawing with 1 sample ({})", desc.sample_count,
                     context.error());
        context_desc.sample_count = 1;
        sample_count = 1;
        context = GlContext::Create(context_desc);
    }
    if (!context) return std::unexpected(context.error());

    // The window object spans init, the loop and cleanup, so the reference given to init stays
    // valid until cleanup returns. The context and window are destroyed only when this function
    // exits.
    SdlAppWindow app_window(std::move(*context), sample_count);
    callbacks.init(app_window);
    // If init calls Quit, the first Step returns false at once and cleanup follows without any
    // event or frame.
    while (app_window.Step(callbacks)) {
    }
    callbacks.cleanup();
    return {};
}

}  // namespace window
