// The interface object.
//
// Sections: life cycle; events and the agent banner's hit test; input capture; frames
// and drawing; cursors; the rest.
#include "gui/Gui.h"

#include <algorithm>
#include <string>

#include <spdlog/spdlog.h>

#include "gui/AgentBanner.h"
#include "gui/ContextMenu.h"
#include "gui/DiagnosticsWindow.h"
#include "gui/Fonts.h"
#include "gui/GuiImpl.h"
#include "gui/LayoutSettling.h"
#include "gui/MainWindow.h"
#include "gui/ModelSettingsWindow.h"
#include "gui/PropertiesPanel.h"
#include "gui/StatusBar.h"
#include "gui/ToolBar.h"
#include "gui/Style.h"

namespace gui {

// ---- life cycle -----------------------------------------------------------------------------

Gui::Gui(GuiOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = options; }

Gui::~Gui() {
    // GPU objects are gone with Shutdown; a context still here is only memory.
    if (impl_->initialized && impl_->owns_context) ImGui::DestroyContext(impl_->context);
}

Gui::Impl& Gui::State() { return *impl_; }
const Gui::Impl& Gui::State() const { return *impl_; }

namespace {

const char* GetClipboard(void* user_data) {
    auto& gui = *static_cast<Gui::Impl*>(user_data);
    // ImGui copies the text before it asks again.
    gui.clipboard_text = gui.window != nullptr ? gui.window->ClipboardText() : std::string();
    return gui.clipboard_text.c_str();
}

void SetClipboard(void* user_data, const char* text) {
    auto& gui = *static_cast<Gui::Impl*>(user_data);
    if (gui.window != nullptr) gui.window->SetClipboardText(text);
}

void MakeCurrent(const Gui::Impl& gui) {
    if (gui.context != nullptr && ImGui::GetCurrentContext() != gui.context) ImGui::SetCurrentContext(gui.context);
}

}  // namespace

void Gui::Initialize(int sample_count, const GuiFeatures& features, const std::filesystem::path& layout_file,
                     window::AppWindow& window) {
    Impl& gui = *impl_;
    gui.features = features;
    if (gui.initialized) return;
    gui.window = &window;
    const std::u8string utf8 = layout_file.u8string();
    gui.layout_file.assign(utf8.begin(), utf8.end());
    if (gui.options.context != nullptr) {
        gui.context = gui.options.context;
        gui.owns_context = false;
    } else {
        gui.context = ImGui::CreateContext();
        gui.owns_context = true;
    }
    ImGui::SetCurrentContext(gui.context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = gui.layout_file.empty() ? nullptr : gui.layout_file.c_str();
    io.LogFilename = nullptr;
    io.ClipboardUserData = &gui;
    io.GetClipboardTextFn = GetClipboard;
    io.SetClipboardTextFn = SetClipboard;
    ImGuiInputFeed::Configure(io);
    gui.layout.RegisterSettingsHandler();
    gui.file_picker.RegisterSettingsHandler();
    gui.script_editor.RegisterSettingsHandler();
    ApplyStyle();
    gui.dpi_scale = window.DpiScale() > 0 ? window.DpiScale() : 1;
    if (FontsDpiScale(io) != gui.dpi_scale) LoadFonts(io, gui.dpi_scale);
    if (gui.owns_context) {
        gui.graphics = gui.renderer.Setup(sample_count);
        if (gui.graphics) gui.renderer.UploadFonts(io);
    }
    gui.initialized = true;
}

void Gui::Shutdown() {
    Impl& gui = *impl_;
    if (!gui.initialized) return;
    MakeCurrent(gui);
    gui.tool_icons.Release();
    gui.file_picker.Close();
    if (gui.feedback) gui.feedback->ReleaseTexture();
    gui.renderer.Shutdown();
    gui.graphics = false;
    if (gui.owns_context) {
        if (gui.frame_begun) ImGui::EndFrame();
        ImGui::DestroyContext(gui.context);  // writes the layout file
    }
    gui.context = nullptr;
    gui.frame_begun = false;
    gui.initialized = false;
}

// ---- events and the agent banner's hit test ---------------------------------------------------

namespace {

bool IsMouseEvent(window::EventType type) {
    const auto value = static_cast<std::uint32_t>(type);
    return value >= 4 && value <= 9;
}

bool IsUserInputEvent(window::EventType type) {
    const auto value = static_cast<std::uint32_t>(type);
    return (value >= 1 && value <= 9) || type == window::EventType::Unfocused || type == window::EventType::Suspended;
}

// The banner over the viewport the last frame laid out; before the first frame, over the
// whole width the events carry.
AgentBannerRects BannerRects(const Gui::Impl& gui) {
    if (gui.viewport_area.GetWidth() > 0) return AgentBannerLayout(gui.viewport_area);
    const float width = gui.event_width / gui.dpi_scale;
    return AgentBannerLayout(ImRect(0, 0, width, FLT_MAX));
}

// Whether `point` (display units) is on the visible part of `rect` of the banner.
bool OnBanner(const ImRect& rect, ImVec2 point) { return InsideHalfOpen(rect, point) && !AgentBannerCoveredAt(point); }

}  // namespace

EventResult Gui::HandleEvent(const window::Event& event, bool synthetic, const AgentControlState& agent) {
    Impl& gui = *impl_;
    EventResult result;
    auto pass_on = [&] {
        if (!gui.initialized) return;
        MakeCurrent(gui);
        gui.input.Feed(ImGui::GetIO(), event, gui.dpi_scale);
    };
    const auto type_value = static_cast<std::uint32_t>(event.type);

    if (gui.loading) {
        pass_on();
        result.consumed = type_value >= 1 && type_value <= 9;
        return result;
    }

    if (agent.mcp_present && IsMouseEvent(event.type)) {
        const ImVec2 point(event.mouse_x / gui.dpi_scale, event.mouse_y / gui.dpi_scale);
        if (!synthetic) {
            if (event.type == window::EventType::MouseLeave) {
                gui.pointer_in_window = false;
                gui.banner_button_pressed = false;
            } else {
                gui.last_pointer_position = {event.mouse_x, event.mouse_y};
                gui.pointer_in_window = true;
            }
        }
        if (event.framebuffer_width > 0) gui.event_width = static_cast<float>(event.framebuffer_width);
        if (gui.initialized) MakeCurrent(gui);
        const AgentBannerRects rects = BannerRects(gui);
        const bool over_banner = OnBanner(rects.banner, point);
        const bool over_button = OnBanner(rects.button, point);
        const bool left = event.mouse_button == window::MouseButton::Left;
        if (synthetic) {
            result.consumed = over_banner;
        } else if (event.type == window::EventType::MouseDown && left) {
            gui.banner_button_pressed = over_button;
            result.consumed = over_banner;
        } else if (event.type == window::EventType::MouseUp && left) {
            result.consumed = over_banner || gui.banner_button_pressed;
            if (gui.banner_button_pressed && over_button) result.control_request = agent.user_has_control ? 2 : 1;
            gui.banner_button_pressed = false;
        } else {
            result.consumed = over_banner;
        }
        if (result.consumed) return result;
    }

    if (agent.mcp_present && !agent.user_has_control && !synthetic && IsUserInputEvent(event.type)) {
        // The user's input waits while the agent drives; a focus loss still reaches ImGui so
        // that it lets go of held keys and buttons.
        if (event.type == window::EventType::Unfocused || event.type == window::EventType::Suspended) pass_on();
        result.consumed = true;
        return result;
    }

    pass_on();
    return result;
}

// ---- input capture ------------------------------------------------------------------------------

namespace {

bool ModalOpen(const ImGuiContext& g) {
    return std::any_of(g.OpenPopupStack.begin(), g.OpenPopupStack.end(), [](const ImGuiPopupData& popup) {
        return popup.Window != nullptr && (popup.Window->Flags & ImGuiWindowFlags_Modal) != 0;
    });
}

// A widget being used (a text field, a drag) or an open modal claims the keyboard, as does
// an explicit claim made during the frame; navigation focus alone never does.
bool WantsKeyboard(const ImGuiContext& g) {
    if (g.WantCaptureKeyboardNextFrame != -1) return g.WantCaptureKeyboardNextFrame != 0;
    return g.ActiveId != 0 || ModalOpen(g);
}

// Whether the pointer is over a window of the interface now. Events of one frame reach the
// interface before ImGui has seen them, so a move and a press in the same frame (an agent's
// input, a quick user) are judged by where the pointer is, not by the last frame's hover.
bool PointerOverInterface(const ImGuiContext& g) {
    const ImVec2 pointer = g.IO.MousePos;
    if (!ImGui::IsMousePosValid(&pointer)) return false;
    return std::any_of(g.Windows.begin(), g.Windows.end(), [&](const ImGuiWindow* window) {
        return window->Active && !window->Hidden && (window->Flags & ImGuiWindowFlags_NoMouseInputs) == 0 &&
               (window->Flags & ImGuiWindowFlags_ChildWindow) == 0 && !window->IsFallbackWindow &&
               window->Rect().Contains(pointer);
    });
}

// ImGui's own claim while a button it saw pressed is held. A press it has not seen yet
// belongs to it where the pointer is over one of its windows or while a popup is open
// (a click outside closes the popup); its claim from the last frame may be stale for it.
// Without a button: its claim or the pointer over one of its windows.
bool WantsMouse(const ImGuiContext& g) {
    const ImGuiIO& io = g.IO;
    bool held_seen = false, fresh_press = false;
    for (int button = 0; button < 3; ++button) {
        if (!io.MouseDown[button]) continue;
        (io.MouseDownDuration[button] >= 0 ? held_seen : fresh_press) = true;
    }
    if (held_seen) return io.WantCaptureMouse;
    if (fresh_press) return PointerOverInterface(g) || !g.OpenPopupStack.empty();
    return io.WantCaptureMouse || PointerOverInterface(g);
}

}  // namespace

CaptureFlags Gui::InputCapture() const {
    const Impl& gui = *impl_;
    if (!gui.initialized) return {};
    MakeCurrent(gui);
    if (gui.file_picker.IsOpen()) return {true, true};
    const ImGuiContext& g = *gui.context;
    return {WantsMouse(g), WantsKeyboard(g)};
}

// ---- frames and drawing ------------------------------------------------------------------------

void Gui::BeginFrame(cgmath::Size<int> framebuffer, double frame_duration, float dpi_scale) {
    Impl& gui = *impl_;
    if (!gui.initialized || !gui.owns_context) return;
    MakeCurrent(gui);
    ImGuiIO& io = ImGui::GetIO();
    if (gui.frame_begun) ImGui::EndFrame();  // a frame that was never rendered
    gui.dpi_scale = dpi_scale > 0 ? dpi_scale : 1;
    if (FontsDpiScale(io) != gui.dpi_scale) {
        LoadFonts(io, gui.dpi_scale);
        if (gui.graphics) gui.renderer.UploadFonts(io);
    }
    io.DisplaySize = ImVec2(std::max(1, framebuffer.width) / gui.dpi_scale, std::max(1, framebuffer.height) / gui.dpi_scale);
    io.DisplayFramebufferScale = ImVec2(gui.dpi_scale, gui.dpi_scale);
    io.DeltaTime = frame_duration > 0 ? static_cast<float>(frame_duration) : 1.0f / 60.0f;
    gui.event_width = static_cast<float>(framebuffer.width);
    gui.input.PrepareFrame(io);
    ImGui::NewFrame();
    gui.frame_begun = true;
}

namespace {

// Escape closes open menus and other popups above the last modal (ImGui 1.86 does so only
// with keyboard navigation, which the viewport's shortcuts rule out).
void CloseMenusOnEscape() {
    if (!ImGui::IsKeyPressed(window::key::kEscape, false)) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    int level = g.OpenPopupStack.Size;
    while (level > 0) {
        const ImGuiWindow* popup = g.OpenPopupStack[level - 1].Window;
        if (popup != nullptr && (popup->Flags & ImGuiWindowFlags_Modal) != 0) break;
        --level;
    }
    if (level < g.OpenPopupStack.Size) ImGui::ClosePopupToLevel(level, true);
}

// The session's questions come last in the frame: ImGui 1.86 aborts when a window shows
// for the first time after a modal that opened earlier in the same frame.
void DrawQuestions(const InterfaceState& state, std::vector<UiCommand>& commands) {
    DrawReplacePrompt(state, commands);
    DrawUnsavedPrompt(state, commands);
}

}  // namespace

std::vector<UiCommand> Gui::Draw(const InterfaceState& state, const model::Model* model,
                                 const AgentControlState& agent) {
    Impl& gui = *impl_;
    if (!gui.initialized) return {};
    MakeCurrent(gui);
    if (!gui.context->WithinFrameScope) return {};
    // What appears in this frame is laid out in a pass of its own first, so that the
    // presented frame shows it complete. Input acts in the first pass only: ImGui sees a
    // press or a key once, and characters no widget took wait for the next pass.
    LayoutWatch watch;
    watch.BeforePass();
    std::vector<UiCommand> commands = DrawFrame(state, model, agent);
    for (int pass = 1; pass < kMaxLayoutPasses && watch.Unsettled(); ++pass) {
        BeginLayoutPass(watch.CharactersForNextPass());
        watch.BeforePass();
        std::vector<UiCommand> more = DrawFrame(state, model, agent);
        commands.insert(commands.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return commands;
}

std::vector<UiCommand> Gui::DrawFrame(const InterfaceState& state, const model::Model* model,
                                      const AgentControlState& agent) {
    Impl& gui = *impl_;
    std::vector<UiCommand> commands;

    gui.loading = state.loading;
    if (gui.loading) {
        DrawQuestions(state, commands);
        DrawLoadingModal(state);
        gui.banner_button_pressed = false;
        return commands;
    }
    DrawLoadingModal(state);  // closes itself in the frame the load has ended
    gui.script_editor_focused = gui.script_editor.IsFocused();
    CloseMenusOnEscape();
    gui.tool_icons.Update(state.tool_buttons, gui.graphics);
    DrawScreenLabels(state);
    DrawPointerTooltip(state);
    DrawMainMenuBar(gui, state, commands);

    if (gui.layout_reset_requested) gui.layout.Reset();
    gui.layout_reset_requested = false;
    DrawModelSettings(state, gui.model_settings_open, commands);
    gui.materials.FollowPaintSource(state, gui.materials_open);
    SlottedPanel upper[] = {
        {OutlinerWindowLabel(), &gui.outliner.open,
         [&] { gui.outliner.DrawContents(state, commands); }},
        {DiagnosticsWindowLabel(), &gui.diagnostics_open, [&] { DrawDiagnosticsContents(state); }},
    };
    SlottedPanel lower[] = {
        {PropertiesWindowLabel(), &gui.properties_open,
         [&] {
             if (model != nullptr && state.selection) {
                 DrawPropertiesContents(*model, *state.selection, commands, state.edit_enabled);
             }
         }},
        {MaterialsWindowLabel(), &gui.materials_open,
         [&] {
             if (model != nullptr) gui.materials.DrawContents(state, *model, commands);
         }},
    };
    DrawToolBar(state, gui.tool_icons, ImGui::GetFrameHeight(), commands);
    gui.context_menu.Draw(state, gui.properties_open, commands);
    if (gui.context_menu.TakePropertiesRequest()) gui.layout.Select(PropertiesWindowLabel());
    gui.viewport_area = gui.layout.Draw(LayoutHostRect(), upper, lower);
    DrawStatusBar(state);

    DrawFeedbackButton(gui, gui.viewport_area, commands);
    // Windows before the modals: ImGui 1.86 aborts on a window shown for the first time
    // after a modal opened earlier in the same frame.
    gui.script_console.SetFirstUseArea(gui.viewport_area);
    gui.script_editor.SetFirstUseArea(gui.viewport_area);
    gui.script_console.Draw(state, commands);
    gui.script_editor.Draw(state, gui.file_picker, commands);
    if (agent.mcp_present) {
        const AgentBannerRects rects = BannerRects(gui);
        const ImVec2 pointer(gui.last_pointer_position.x / gui.dpi_scale, gui.last_pointer_position.y / gui.dpi_scale);
        DrawAgentBanner(agent, rects, gui.pointer_in_window && OnBanner(rects.button, pointer));
    }
    gui.file_picker.Draw();
    HandScriptDialogResult(gui.file_picker, gui.script_editor, commands);
    gui.create_component.Draw(state, model, commands);
    DrawAboutBox(gui.about_requested, {.feedback = gui.feedback != nullptr && gui.feedback->HasClient(),
                                       .usage_statistics = gui.usage_statistics.has_value()});
    if (gui.feedback) gui.feedback->Draw();
    DrawQuestions(state, commands);
    DrawErrorPopup(gui, state);
    if (agent.mcp_present) PlaceAgentBannerBelowPopups();
    return commands;
}

void Gui::Render() {
    Impl& gui = *impl_;
    if (!gui.initialized || !gui.owns_context) return;
    MakeCurrent(gui);
    if (gui.frame_begun) {
        ImGui::Render();
        gui.frame_begun = false;
    }
    if (gui.graphics) gui.renderer.Render(ImGui::GetDrawData());
}

// ---- cursors ----------------------------------------------------------------------------------

namespace {

// The window layer's cursors by the numbers used here: 1 arrow ... 10 not allowed.
constexpr window::SystemCursor kSystemCursors[] = {
    window::SystemCursor::Default,    window::SystemCursor::Arrow,      window::SystemCursor::IBeam,
    window::SystemCursor::Crosshair,  window::SystemCursor::PointingHand, window::SystemCursor::ResizeEW,
    window::SystemCursor::ResizeNS,   window::SystemCursor::ResizeNWSE, window::SystemCursor::ResizeNESW,
    window::SystemCursor::ResizeAll,  window::SystemCursor::NotAllowed,
};
constexpr int kArrow = 1, kTextBeam = 2, kCrosshair = 3, kPointingHand = 4, kResizeEW = 5, kResizeNS = 6,
              kResizeNWSE = 7, kResizeNESW = 8, kResizeAll = 9, kNotAllowed = 10;

int FromImGuiCursor(ImGuiMouseCursor cursor) {
    switch (cursor) {
        case ImGuiMouseCursor_TextInput: return kTextBeam;
        case ImGuiMouseCursor_ResizeAll: return kResizeAll;
        case ImGuiMouseCursor_ResizeNS: return kResizeNS;
        case ImGuiMouseCursor_ResizeEW: return kResizeEW;
        case ImGuiMouseCursor_ResizeNESW: return kResizeNESW;
        case ImGuiMouseCursor_ResizeNWSE: return kResizeNWSE;
        case ImGuiMouseCursor_Hand: return kPointingHand;
        case ImGuiMouseCursor_NotAllowed: return kNotAllowed;
        default: return kArrow;
    }
}

}  // namespace

void Gui::UpdateMouseCursor(const application::CursorRequest& request, const AgentControlState& agent) {
    Impl& gui = *impl_;
    if (!gui.initialized || gui.window == nullptr) return;
    MakeCurrent(gui);
    int cursor = kArrow;
    const ToolIcon* tool_icon = nullptr;
    if (gui.loading) {
        cursor = kArrow;
    } else if (agent.mcp_present) {
        const AgentBannerRects rects = BannerRects(gui);
        const ImVec2 pointer(gui.last_pointer_position.x / gui.dpi_scale, gui.last_pointer_position.y / gui.dpi_scale);
        cursor = gui.pointer_in_window && OnBanner(rects.button, pointer) ? kPointingHand : kArrow;
    } else if (request.kind == 2) {
        cursor = kCrosshair;
    } else if (request.kind == 1) {
        tool_icon = gui.tool_icons.Find(request.tool);
        cursor = tool_icon != nullptr ? tool_icon->cursor_slot : kArrow;
    } else if (ImGui::GetIO().WantCaptureMouse) {
        cursor = FromImGuiCursor(ImGui::GetMouseCursor());
    }
    if (cursor == gui.applied_cursor) return;
    gui.applied_cursor = cursor;
    if (cursor >= kFirstCustomCursorSlot && tool_icon != nullptr) {
        gui.window->SetCustomCursor({tool_icon->cursor_width, tool_icon->cursor_height, tool_icon->cursor_pixels},
                                    tool_icon->hot_x, tool_icon->hot_y);
    } else {
        gui.window->SetCursor(kSystemCursors[std::clamp(cursor, kArrow, kNotAllowed)]);
    }
}

// ---- the rest ---------------------------------------------------------------------------------

bool Gui::InterceptQuit() { return impl_->script_editor.InterceptQuit(); }

bool Gui::StudioEnvironment() const { return impl_->studio_environment; }

std::optional<application::VisibleArea> Gui::VisibleViewport() const {
    const ImRect& area = impl_->viewport_area;
    if (!(area.GetWidth() > 0 && area.GetHeight() > 0)) return std::nullopt;
    return application::VisibleArea{{area.Min.x, area.Min.y}, {area.Max.x, area.Max.y}};
}

void Gui::SetUsageStatisticsEnabled(bool enabled) { impl_->usage_statistics = enabled; }

void Gui::SetFeedbackClient(feedback::Client client, std::string platform) {
    impl_->feedback->SetClient(std::move(client), std::move(platform));
}

void Gui::OpenFeedback(std::expected<feedback::CapturedImage, std::string> capture,
                       std::filesystem::path model_path) {
    impl_->feedback->Open(std::move(capture), std::move(model_path));
}

std::optional<application::FileDialogResult> Gui::TakeFileDialogResult() {
    return TakeApplicationDialogResult(impl_->file_picker);
}

void Gui::SetFeedbackDialog(std::unique_ptr<FeedbackDialog> dialog) { impl_->feedback = std::move(dialog); }

void Gui::OpenFileDialog(const FileDialogRequest& request) {
    impl_->file_picker.OpenDialog(request);  // a refused request is dropped
}

std::unique_ptr<application::UserInterface> MakeGui() { return std::make_unique<Gui>(); }

}  // namespace gui
