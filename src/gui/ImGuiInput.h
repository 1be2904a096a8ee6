// Feeds the window layer's events into ImGui 1.86's input state: keys indexed by the
// window layer's key codes (ImGui's named keys through KeyMap), modifiers, the pointer in
// display units, wheel and text. It owns no context; pass the io of the current one.
// A press and its release arriving before the same frame are kept apart: the release
// waits one frame, so ImGui sees every click and every key tap. Likewise a move that
// follows a press or release before the same frame waits a frame, so that the button
// acts where it was pressed.
#pragma once

#include <array>
#include <optional>

#include <imgui.h>

#include "window/Event.h"

namespace gui {

class ImGuiInputFeed {
public:
    // Key map and backend flags; once per context.
    static void Configure(ImGuiIO& io);

    // Applies one event (positions divided by dpi_scale). True for the kinds ImGui reads:
    // keys, characters, mouse buttons, moves, wheel, leaving and focus loss.
    bool Feed(ImGuiIO& io, const window::Event& event, float dpi_scale);

    // Releases every key and button ImGui holds (focus lost, or input taken elsewhere).
    void ReleaseAll(ImGuiIO& io);

    // After the frame's events, right before ImGui::NewFrame: applies the releases held
    // back from the last frame.
    void PrepareFrame(ImGuiIO& io);

private:
    // Held inputs of one kind (keys or buttons) whose quick releases wait a frame.
    template <int N>
    struct Held {
        std::array<bool, N> down_since_frame{};
        std::array<bool, N> release_next{};
        std::array<bool, N> release_now{};
        void Set(bool* state, int index, bool down);
        void Prepare(bool* state);
        void Clear(bool* state);
    };
    Held<512> keys_;
    Held<3> buttons_;
    bool button_event_since_frame_ = false;
    std::optional<ImVec2> move_next_;  // a move after a button event, for the frame after next
    std::optional<ImVec2> move_now_;   // applied before the next frame
};

}  // namespace gui
