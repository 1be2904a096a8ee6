// Headless ImGui for interface tests: a context of its own with the program's style and
// fonts (baked at the harness's DPI scale) and no GPU. Input is scripted as window events (the same
// feed the program uses) and applied at the next frame; a frame runs a drawing callback
// and keeps its draw data and the rectangle of every item the widgets added.
//
//   GuiTestHarness h;                     // 1280 x 800 display units, DPI scale 1
//   h.RunFrame(draw);                     // lay out once
//   h.Click(h.ItemCenter("Save"), draw);  // move, press and release: three frames
//   EXPECT_TRUE(h.ItemRect("Save"));
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "gui/ImGuiInput.h"
#include "window/Event.h"

namespace gui::testing {

struct HarnessOptions {
    ImVec2 display_size{1280, 800};  // display units
    float dpi_scale = 1.0f;          // framebuffer pixels per display unit
    double frame_seconds = 1.0 / 60.0;
};

// One item added during the last frame (separators and other items without an id too).
struct ItemRecord {
    ImGuiID id = 0;
    ImGuiID seed = 0;  // the id stack's top when it was added: label ids hash from it
    ImGuiID parent_seed = 0;  // the entry below it (menus push their label first)
    ImRect rect;
    std::string window;  // name of the window it was added in
    bool visible = false;  // ItemAdd's answer (false when clipped)
    bool disabled = false;  // drawn disabled (not interactive)
};

class GuiTestHarness {
public:
    explicit GuiTestHarness(const HarnessOptions& options = {});
    ~GuiTestHarness();  // destroys the context, makes the previous one current again
    GuiTestHarness(const GuiTestHarness&) = delete;
    GuiTestHarness& operator=(const GuiTestHarness&) = delete;

    ImGuiContext* Context() const { return context_; }
    ImGuiIO& Io() const;
    float DpiScale() const { return options_.dpi_scale; }
    ImVec2 DisplaySize() const { return options_.display_size; }
    void SetDisplaySize(ImVec2 size) { options_.display_size = size; }

    // --- scripted input (applied at the next frame, in order; positions in display units)
    void Feed(const window::Event& event);  // any window event, positions in framebuffer pixels
    void MovePointer(ImVec2 position);
    void PressButton(int button = 0, std::uint32_t modifiers = 0);  // 0 left, 1 right, 2 middle
    void ReleaseButton(int button = 0, std::uint32_t modifiers = 0);
    // Held modifiers (window::kMod* bits) for the following events and frames.
    void SetModifiers(std::uint32_t modifiers);
    void PressKey(int key_code, std::uint32_t modifiers = 0);  // window::key codes
    void ReleaseKey(int key_code, std::uint32_t modifiers = 0);
    // Press and release before the next frame: down during it, up in the one after.
    void TapKey(int key_code, std::uint32_t modifiers = 0);
    void TypeText(std::string_view utf8);
    void Scroll(float dy);
    // Seconds the next frame advances (hover delays); back to the default afterwards.
    void AdvanceTime(double seconds);

    // --- frames
    using DrawFn = std::function<void()>;
    // NewFrame, draw, Render. The draw data stays readable until the next frame.
    void RunFrame(const DrawFn& draw);
    void RunFrames(int count, const DrawFn& draw);
    // Moves there (one frame), presses and releases (two frames).
    void Click(ImVec2 position, const DrawFn& draw, int button = 0, std::uint32_t modifiers = 0);
    void DoubleClick(ImVec2 position, const DrawFn& draw, std::uint32_t modifiers = 0);
    std::uint64_t FrameCount() const { return frame_count_; }
    // Passes the last frame was laid out in (more than one when the interface laid out
    // something new before presenting it).
    int LayoutPasses() const { return layout_passes_; }

    // --- what the last frame drew
    // The first item whose id is `label` hashed in its own id scope ("Save", "##name",
    // "Title###id"); `window` narrows to one window (and its child windows).
    std::optional<ImRect> ItemRect(std::string_view label, std::string_view window = {}) const;
    ImVec2 ItemCenter(std::string_view label, std::string_view window = {}) const;  // fails the test when missing
    std::vector<ItemRecord> Items(std::string_view label, std::string_view window = {}) const;
    const std::vector<ItemRecord>& AllItems() const { return items_; }
    // A window by name (also popups and modals: their window is named by their title).
    ImGuiWindow* FindWindow(std::string_view name) const;
    bool WindowActive(std::string_view name) const;  // submitted during the last frame
    const ImDrawData* DrawData() const;
    // True when a vertex of the last frame's draw data has this colour inside `where`.
    bool DrawsColor(ImU32 color, const ImRect& where) const;
    // The clipboard the context reads and writes.
    std::string clipboard;

private:
    void ApplyPendingInput();
    window::Event PointerEvent(window::EventType type, int button, std::uint32_t modifiers) const;
    window::Event KeyEvent(bool down, int key_code, std::uint32_t modifiers) const;

    HarnessOptions options_;
    ImGuiContext* context_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    ImGuiInputFeed feed_;
    std::vector<window::Event> pending_;
    ImVec2 pointer_{-FLT_MAX, -FLT_MAX};
    std::uint32_t modifiers_ = 0;
    bool restore_modifiers_ = false;
    std::optional<double> next_frame_seconds_;
    std::uint64_t frame_count_ = 0;
    int layout_passes_ = 1;
    std::vector<ItemRecord> items_;
    std::vector<ItemRecord> recording_;
};

// A panel's contents in a window of its own, `size` at the display's top-left corner, as
// the panel layout hosts them in the program.
void InPanelWindow(const char* label, ImVec2 size, const std::function<void()>& contents);

}  // namespace gui::testing
