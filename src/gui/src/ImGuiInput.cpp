/*
 * Turns window events into the input state ImGui reads. Feed takes events as they arrive and
 * writes them to ImGuiIO, and PrepareFrame, meant to run once before each ImGui frame, moves on
 * whatever had to wait. A press and release between two frames, or a move right after a click,
 * would be lost or misplaced if written at once, so the Held tables and two pending positions
 * spread them over the following frames. Configure ties ImGui's named keys to the codes Feed
 * stores.
 */
#include "gui/ImGuiInput.h"

#include <utility>

namespace gui {
namespace {

// ImGui's named keys and the window layer's codes for them.
constexpr std::pair<ImGuiKey_, int> kKeyMap[] = {
    {ImGuiKey_Tab, window::key::kTab},
    {ImGuiKey_LeftArrow, window::key::kLeft},
    {ImGuiKey_RightArrow, window::key::kRight},
    {ImGuiKey_UpArrow, window::key::kUp},
    {ImGuiKey_DownArrow, window::key::kDown},
    {ImGuiKey_PageUp, window::key::kPageUp},
    {ImGuiKey_PageDown, window::key::kPageDown},
    {ImGuiKey_Home, window::key::kHome},
    {ImGuiKey_End, window::key::kEnd},
    {ImGuiKey_Insert, window::key::kInsert},
    {ImGuiKey_Delete, window::key::kDelete},
    {ImGuiKey_Backspace, window::key::kBackspace},
    {ImGuiKey_Space, window::key::kSpace},
    {ImGuiKey_Enter, window::key::kEnter},
    {ImGuiKey_Escape, window::key::kEscape},
    {ImGuiKey_KeyPadEnter, window::key::kKpEnter},
    {ImGuiKey_A, window::key::kA},
    {ImGuiKey_C, window::key::kA + 2},
    {ImGuiKey_V, window::key::kA + 21},
    {ImGuiKey_X, window::key::kA + 23},
    {ImGuiKey_Y, window::key::kA + 24},
    {ImGuiKey_Z, window::key::kZ},
};

// Gives ImGui's button order: 0 left, 1 right, 2 middle. Other buttons give -1, which Held::Set
// ignores.
int ButtonIndex(window::MouseButton button) {
    switch (button) {
        case window::MouseButton::Left: return 0;
        case window::MouseButton::Right: return 1;
        case window::MouseButton::Middle: return 2;
        default: return -1;
    }
}

void SetModifiers(ImGuiIO& io, std::uint32_t modifiers) {
    io.KeyShift = (modifiers & window::kModShift) != 0;
    io.KeyCtrl = (modifiers & window::kModControl) != 0;
    io.KeyAlt = (modifiers & window::kModAlt) != 0;
    io.KeySuper = (modifiers & window::kModSuper) != 0;
}

// A modifier key's own event: the window layer's bits may or may not include the key
// itself, so the key decides its modifier.
void ApplyModifierKey(ImGuiIO& io, int key, bool down) {
    switch (key) {
        case window::key::kLeftShift:
        case window::key::kRightShift: io.KeyShift = down; break;
        case window::key::kLeftControl:
        case window::key::kRightControl: io.KeyCtrl = down; break;
        case window::key::kLeftAlt:
        case window::key::kRightAlt: io.KeyAlt = down; break;
        case window::key::kLeftSuper:
        case window::key::kRightSuper: io.KeySuper = down; break;
        default: break;
    }
}

}  // namespace

void ImGuiInputFeed::Configure(ImGuiIO& io) {
    // KeyMap holds indices into KeysDown, and Feed indexes KeysDown by the window layer's key
    // code, so both must use the same codes.
    for (const auto& [imgui_key, code] : kKeyMap) io.KeyMap[imgui_key] = code;
    // The vertex offset flag lets ImGui emit commands with a non-zero VtxOffset;
    // ImGuiRenderer::Render adds that offset when it binds the vertices.
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors | ImGuiBackendFlags_RendererHasVtxOffset;
}

template <int N>
void ImGuiInputFeed::Held<N>::Set(bool* state, int index, bool down) {
    if (index < 0 || index >= N) return;
    if (down) {
        state[index] = true;
        down_since_frame[index] = true;
        // A new press cancels any pending release, or Prepare would let go of a key that is down
        // again.
        release_next[index] = release_now[index] = false;
    } else if (down_since_frame[index]) {
        release_next[index] = true;  // pressed and released before one frame: hold it for that frame
    } else {
        state[index] = false;
    }
}

// A tap seen before frame 1 moves from release_next to release_now here, so frame 1 still sees the
// key down; the call before frame 2 clears it. The release must be applied before the flags shift,
// or the tap would vanish before frame 1.
template <int N>
void ImGuiInputFeed::Held<N>::Prepare(bool* state) {
    for (int i = 0; i < N; ++i) {
        if (release_now[i]) state[i] = false;
        release_now[i] = release_next[i];
        release_next[i] = down_since_frame[i] = false;
    }
}

template <int N>
void ImGuiInputFeed::Held<N>::Clear(bool* state) {
    for (int i = 0; i < N; ++i) state[i] = down_since_frame[i] = release_next[i] = release_now[i] = false;
}

// Returns whether the event type is one handled here, not whether ImGui wants the input.
bool ImGuiInputFeed::Feed(ImGuiIO& io, const window::Event& event, float dpi_scale) {
    // Events come in pixels and ImGui works in display units: at a scale of 2, pixel 300 becomes
    // 150. A zero or negative scale counts as 1.
    const float scale = dpi_scale > 0 ? 1.0f / dpi_scale : 1.0f;
    using window::EventType;
    switch (event.type) {
        case EventType::KeyDown:
        case EventType::KeyUp: {
            const bool down = event.type == EventType::KeyDown;
            SetModifiers(io, event.modifiers);
            // Must follow SetModifiers, whose bits it corrects for the key that changed.
            ApplyModifierKey(io, event.key_code, down);
            keys_.Set(io.KeysDown, event.key_code, down);
            return true;
        }
        case EventType::Char:
            // Control characters are keys, not text; Ctrl or Alt chords type nothing.
            if (event.char_code < 32 || event.char_code == 127) return true;
            if ((event.modifiers & (window::kModControl | window::kModAlt | window::kModSuper)) != 0) return true;
            io.AddInputCharacter(event.char_code);
            return true;
        case EventType::MouseDown:
        case EventType::MouseUp:
            SetModifiers(io, event.modifiers);
            io.MousePos = ImVec2(event.mouse_x * scale, event.mouse_y * scale);
            button_event_since_frame_ = true;
            // The button event carries its own newer position, so older waiting moves must not
            // overwrite it.
            move_next_.reset();
            move_now_.reset();
            buttons_.Set(io.MouseDown, ButtonIndex(event.mouse_button), event.type == EventType::MouseDown);
            return true;
        case EventType::MouseMove: {
            const ImVec2 position(event.mouse_x * scale, event.mouse_y * scale);
            // After a button event the frame must see the click where it happened, so a later move
            // waits; a further move replaces it.
            if (button_event_since_frame_) {
                move_next_ = position;
            } else {
                io.MousePos = position;
                move_now_.reset();
            }
            return true;
        }
        case EventType::MouseScroll:
            // Added up, since several scroll events can arrive within one frame.
            io.MouseWheel += event.scroll_y;
            io.MouseWheelH += event.scroll_x;
            return true;
        case EventType::MouseLeave:
            io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
            return true;
        case EventType::Unfocused:
        case EventType::Suspended:
            ReleaseAll(io);
            return true;
        default:
            return false;
    }
}

// Without focus the key and button releases may never arrive, so everything held is let go at
// once, pending releases included.
void ImGuiInputFeed::ReleaseAll(ImGuiIO& io) {
    keys_.Clear(io.KeysDown);
    buttons_.Clear(io.MouseDown);
    io.KeyShift = io.KeyCtrl = io.KeyAlt = io.KeySuper = false;
}

void ImGuiInputFeed::PrepareFrame(ImGuiIO& io) {
    keys_.Prepare(io.KeysDown);
    buttons_.Prepare(io.MouseDown);
    // A move waiting since a click is applied one frame after it: the first call shifts it to
    // move_now_, the second writes it.
    if (move_now_) io.MousePos = *move_now_;
    move_now_ = move_next_;
    move_next_.reset();
    button_event_since_frame_ = false;
}

}  // namespace gui
