/*
 * Runs ImGui with no window or GPU, so that tests can script input and ask what a frame drew.
 * Input calls only queue window events; RunFrame feeds them to ImGui, starts the frame, runs the
 * drawing callback and renders. While the callback runs, the linker wrappers append each added
 * item to the recording, which then replaces the list the label lookups search. A lookup therefore
 * describes the last finished frame, and at least one frame must run before it. The recording
 * pointer is a file-wide global, so only one harness may be inside a frame at a time.
 */
#include "GuiTestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gui/Fonts.h"
#include "gui/Style.h"

namespace gui::testing {
namespace {

// The harness whose frame is running; items are recorded into it.
GuiTestHarness* g_running = nullptr;
// Null except while RunFrame draws and renders. Both wrappers test it, so ImGui calls made outside
// that span leave no records.
std::vector<ItemRecord>* g_recording = nullptr;
int g_layout_passes = 0;  // extra passes of the running frame

// Returns a pointer into the harness's own string, which stays valid only until the clipboard text
// next changes.
const char* GetClipboard(void* user_data) { return static_cast<GuiTestHarness*>(user_data)->clipboard.c_str(); }
void SetClipboard(void* user_data, const char* text) { static_cast<GuiTestHarness*>(user_data)->clipboard = text; }

// ImGui names a child window after its parent and a slash. "Panel" thus matches "Panel" and
// "Panel/list_1", but not "Panel2", which has no slash at that position. An empty filter accepts
// every window.
bool InWindow(const ItemRecord& item, std::string_view window) {
    if (window.empty()) return true;
    if (item.window == window) return true;
    return item.window.size() > window.size() && item.window.starts_with(window) && item.window[window.size()] == '/';
}

}  // namespace
}  // namespace gui::testing

// Test programs link with --wrap for ImGui::ItemAdd: every call from the widgets (and from
// our own code) comes here first, so the harness learns each item's id and rectangle
// although Debian's library is built without ImGui's test-engine hooks.
extern "C" bool __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* nav_bb,
                                                          ImGuiItemFlags extra_flags);
// The name is the mangled ImGui::ItemAdd with exactly these parameter types. If the library's
// signature changes, both declarations and the linker option must change with it.
extern "C" bool __wrap__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* nav_bb,
                                                          ImGuiItemFlags extra_flags) {
    // The real call runs first and its answer is returned unchanged, so recording does not alter
    // the widgets. Clipped items are recorded too, with visible false.
    const bool visible = __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(bb, id, nav_bb, extra_flags);
    if (gui::testing::g_recording != nullptr) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // The two top id stack entries are saved because the stack is gone once the frame ends.
        // For a button inside PushID(7), seed is the id pushed for 7 and parent_seed is the
        // window's own id. Disabled combines the surrounding item flags with those the widget
        // passed itself.
        gui::testing::g_recording->push_back({.id = id,
                                              .seed = window->IDStack.empty() ? 0 : window->IDStack.back(),
                                              .parent_seed = window->IDStack.Size < 2 ? 0 : window->IDStack[window->IDStack.Size - 2],
                                              .rect = bb,
                                              .window = window->Name,
                                              .visible = visible,
                                              .disabled = ((GImGui->CurrentItemFlags | extra_flags) &
                                                           ImGuiItemFlags_Disabled) != 0});
    }
    return visible;
}

// A NewFrame inside a running frame is the interface's next layout pass: only the items of
// the pass it presents are kept.
extern "C" void __real__ZN5ImGui8NewFrameEv();
// RunFrame's own NewFrame runs with g_recording null, so only further calls made by the drawing
// callback are counted and clear the list.
extern "C" void __wrap__ZN5ImGui8NewFrameEv() {
    __real__ZN5ImGui8NewFrameEv();
    if (gui::testing::g_recording != nullptr) {
        gui::testing::g_recording->clear();
        ++gui::testing::g_layout_passes;
    }
}

namespace gui::testing {

GuiTestHarness::GuiTestHarness(const HarnessOptions& options) : options_(options) {
    // Read before CreateContext, which makes the new context current when there was none.
    previous_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Null file names keep ImGui from loading or saving window settings, so one test's layout
    // cannot reach another.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.GetClipboardTextFn = GetClipboard;
    io.SetClipboardTextFn = SetClipboard;
    io.ClipboardUserData = this;
    ImGuiInputFeed::Configure(io);
    ApplyStyle();
    LoadFonts(io, options_.dpi_scale);
    // The font atlas is never uploaded, so the id only has to be a non-zero marker; no renderer
    // resolves it.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
}

// The previous context must still exist here, so nested harnesses have to be destroyed in reverse
// order of creation.
GuiTestHarness::~GuiTestHarness() {
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_ != context_ ? previous_ : nullptr);
}

ImGuiIO& GuiTestHarness::Io() const {
    ImGui::SetCurrentContext(context_);
    return ImGui::GetIO();
}

// ---- scripted input ---------------------------------------------------------------------

void GuiTestHarness::Feed(const window::Event& event) { pending_.push_back(event); }

// The pointer is kept in display units but events carry framebuffer pixels: at a DPI scale of 2,
// (100, 50) is sent as (200, 100). Held modifiers are merged with those of the call.
window::Event GuiTestHarness::PointerEvent(window::EventType type, int button, std::uint32_t modifiers) const {
    window::Event event;
    event.type = type;
    event.modifiers = modifiers | modifiers_;
    event.mouse_button = static_cast<window::MouseButton>(button);
    event.mouse_x = pointer_.x * options_.dpi_scale;
    event.mouse_y = pointer_.y * options_.dpi_scale;
    return event;
}

// The position is remembered because later presses, releases and scrolls are sent from it.
void GuiTestHarness::MovePointer(ImVec2 position) {
    pointer_ = position;
    Feed(PointerEvent(window::EventType::MouseMove, 0, 0));
}

void GuiTestHarness::PressButton(int button, std::uint32_t modifiers) {
    Feed(PointerEvent(window::EventType::MouseDown, button, modifiers));
}

void GuiTestHarness::ReleaseButton(int button, std::uint32_t modifiers) {
    Feed(PointerEvent(window::EventType::MouseUp, button, modifiers));
}

// Queues no event. Events already queued keep the modifiers they were stamped with; later ones get
// the new set.
void GuiTestHarness::SetModifiers(std::uint32_t modifiers) {
    modifiers_ = modifiers;
    restore_modifiers_ = true;
}

void GuiTestHarness::PressKey(int key_code, std::uint32_t modifiers) { Feed(KeyEvent(true, key_code, modifiers)); }

void GuiTestHarness::ReleaseKey(int key_code, std::uint32_t modifiers) { Feed(KeyEvent(false, key_code, modifiers)); }

window::Event GuiTestHarness::KeyEvent(bool down, int key_code, std::uint32_t modifiers) const {
    window::Event event;
    event.type = down ? window::EventType::KeyDown : window::EventType::KeyUp;
    event.key_code = key_code;
    event.modifiers = modifiers | modifiers_;
    return event;
}

void GuiTestHarness::TapKey(int key_code, std::uint32_t modifiers) {
    PressKey(key_code, modifiers);
    ReleaseKey(key_code, modifiers);
}

void GuiTestHarness::TypeText(std::string_view utf8) {
    // Decoded here so that each character is one event, as the window layer sends them.
    const std::string text(utf8);
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        unsigned int c = 0;
        const int length = ImTextCharFromUtf8(&c, p, end);
        // A length of zero would leave p in place and loop forever. "Wände" is six bytes and gives
        // five events.
        if (length <= 0) break;
        p += length;
        window::Event event;
        event.type = window::EventType::Char;
        event.char_code = c;
        event.modifiers = modifiers_ & window::kModShift;
        Feed(event);
    }
}

void GuiTestHarness::Scroll(float dy) {
    window::Event event = PointerEvent(window::EventType::MouseScroll, 0, 0);
    event.scroll_y = dy;
    Feed(event);
}

void GuiTestHarness::AdvanceTime(double seconds) { next_frame_seconds_ = seconds; }

// ---- frames -------------------------------------------------------------------------------

void GuiTestHarness::ApplyPendingInput() {
    ImGuiIO& io = ImGui::GetIO();
    const bool had_events = !pending_.empty();
    for (const window::Event& event : pending_) feed_.Feed(io, event, options_.dpi_scale);
    pending_.clear();
    feed_.PrepareFrame(io);
    // After a tapped chord without SetModifiers, the event frame keeps the chord's modifiers and
    // the next, eventless frame returns to the held set. After SetModifiers the held set is
    // written even in frames with events, and the flag stays up until a frame has none.
    if (restore_modifiers_ || !had_events) {
        // Held modifiers come back after a tap with other modifiers, as a keyboard's would.
        io.KeyShift = (modifiers_ & window::kModShift) != 0;
        io.KeyCtrl = (modifiers_ & window::kModControl) != 0;
        io.KeyAlt = (modifiers_ & window::kModAlt) != 0;
        io.KeySuper = (modifiers_ & window::kModSuper) != 0;
        restore_modifiers_ = had_events;
    }
}

void GuiTestHarness::RunFrame(const DrawFn& draw) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = options_.display_size;
    io.DisplayFramebufferScale = ImVec2(options_.dpi_scale, options_.dpi_scale);
    io.DeltaTime = static_cast<float>(next_frame_seconds_.value_or(options_.frame_seconds));
    next_frame_seconds_.reset();
    // Must come before NewFrame, which reads the input state from io.
    ApplyPendingInput();

    recording_.clear();
    g_running = this;
    g_recording = nullptr;
    ImGui::NewFrame();
    g_recording = &recording_;
    g_layout_passes = 0;
    if (draw) draw();
    layout_passes_ = 1 + g_layout_passes;
    ImGui::Render();
    g_recording = nullptr;
    g_running = nullptr;
    // Swapped only after rendering, so a lookup made inside the drawing callback still sees the
    // previous frame.
    items_.swap(recording_);
    ++frame_count_;
}

void GuiTestHarness::RunFrames(int count, const DrawFn& draw) {
    for (int i = 0; i < count; ++i) RunFrame(draw);
}

// The pointer gets a frame of its own first, so the item is already hovered when the press
// arrives. Press and release are queued together and take effect in successive frames.
void GuiTestHarness::Click(ImVec2 position, const DrawFn& draw, int button, std::uint32_t modifiers) {
    MovePointer(position);
    RunFrame(draw);
    PressButton(button, modifiers);
    ReleaseButton(button, modifiers);
    RunFrames(2, draw);
}

// At the default 1/60 s the two presses are two frames, about 0.03 s, apart, well inside ImGui's
// default double-click time of 0.30 s. Much longer frames would make them two single clicks.
void GuiTestHarness::DoubleClick(ImVec2 position, const DrawFn& draw, std::uint32_t modifiers) {
    MovePointer(position);
    RunFrame(draw);
    for (int i = 0; i < 2; ++i) {
        PressButton(0, modifiers);
        ReleaseButton(0, modifiers);
        RunFrames(2, draw);
    }
}

// ---- what the last frame drew ---------------------------------------------------------

std::vector<ItemRecord> GuiTestHarness::Items(std::string_view label, std::string_view window) const {
    std::vector<ItemRecord> found;
    for (const ItemRecord& item : items_) {
        if (item.id == 0 || !InWindow(item, window)) continue;
        // Menus and menu items push their label and add an item with an empty label.
        const bool own = ImHashStr(label.data(), label.size(), item.seed) == item.id;
        // For a menu item "Save", seed is "Save" hashed from parent_seed, and id is the empty
        // label hashed from seed. Checking both keeps other items in the same scope from matching.
        const bool pushed = ImHashStr(label.data(), label.size(), item.parent_seed) == item.seed &&
                            ImHashStr("", 0, item.seed) == item.id;
        if (own || pushed) found.push_back(item);
    }
    return found;
}

std::optional<ImRect> GuiTestHarness::ItemRect(std::string_view label, std::string_view window) const {
    const std::vector<ItemRecord> found = Items(label, window);
    if (found.empty()) return std::nullopt;
    return found.front().rect;
}

ImVec2 GuiTestHarness::ItemCenter(std::string_view label, std::string_view window) const {
    const std::optional<ImRect> rect = ItemRect(label, window);
    EXPECT_TRUE(rect.has_value()) << "no item \"" << label << "\" in the last frame";
    // The expectation does not stop the test, so a point outside the display is returned and a
    // following click hits nothing.
    return rect ? rect->GetCenter() : ImVec2(-1, -1);
}

ImGuiWindow* GuiTestHarness::FindWindow(std::string_view name) const {
    ImGui::SetCurrentContext(context_);
    return ImGui::FindWindowByName(std::string(name).c_str());
}

// ImGui keeps a window's record after it closes, so finding it is not enough; Active tells whether
// it was submitted.
bool GuiTestHarness::WindowActive(std::string_view name) const {
    const ImGuiWindow* window = FindWindow(name);
    return window != nullptr && window->Active;
}

const ImDrawData* GuiTestHarness::DrawData() const {
    ImGui::SetCurrentContext(context_);
    return ImGui::GetDrawData();
}

bool GuiTestHarness::DrawsColor(ImU32 color, const ImRect& where) const {
    const ImDrawData* data = DrawData();
    if (data == nullptr) return false;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        // Compares vertices, not pixels: a rectangle that covers the area but has its corners
        // outside it is not found.
        const bool found = std::any_of(list->VtxBuffer.begin(), list->VtxBuffer.end(), [&](const ImDrawVert& v) {
            return v.col == color && where.Contains(v.pos);
        });
        if (found) return true;
    }
    return false;
}

void InPanelWindow(const char* label, ImVec2 size, const std::function<void()>& contents) {
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    if (ImGui::Begin(label)) contents();
    // ImGui requires End even when Begin returned false.
    ImGui::End();
}

}  // namespace gui::testing
