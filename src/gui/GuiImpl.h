// The interface object's own state: feature flags, the open flags of the windows, the
// panels' records, the layout, the tool icons, what the agent banner and the error popup
// remember, the network services' state, the file picker and the script windows.
// The main window's drawing reads and changes it; tests read and set it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "cgmath/Point.h"
#include "gui/ContextMenu.h"
#include "gui/DialogHelpers.h"
#include "gui/FeedbackDialog.h"
#include "gui/FilePicker.h"
#include "gui/Gui.h"
#include "gui/ImGuiInput.h"
#include "gui/ImGuiRenderer.h"
#include "gui/MaterialsPanel.h"
#include "gui/OutlinerPanel.h"
#include "gui/PanelLayout.h"
#include "gui/ScriptConsolePanel.h"
#include "gui/ScriptEditor.h"
#include "gui/ToolIcons.h"
#include "window/AppWindow.h"

namespace gui {

struct Gui::Impl {
    GuiOptions options;
    GuiFeatures features;
    std::string layout_file;  // UTF-8; ImGui reads and writes the layout there
    window::AppWindow* window = nullptr;
    std::string clipboard_text;  // the window's clipboard as ImGui last asked for it
    ImGuiContext* context = nullptr;
    bool owns_context = false;
    ImGuiInputFeed input;
    ImGuiRenderer renderer;
    bool graphics = false;  // the renderer is set up

    // --- windows and panels
    OutlinerPanel outliner;
    bool model_settings_open = false;
    bool diagnostics_open = false;
    bool properties_open = true;
    bool materials_open = false;
    MaterialsPanel materials;
    ContextMenu context_menu;
    bool studio_environment = true;
    bool layout_reset_requested = false;
    PanelLayout layout;
    ImRect viewport_area;  // where the 3D view shows through, of the last frame
    bool about_requested = false;

    // --- tools
    ToolIcons tool_icons;

    // --- session questions and errors
    std::uint64_t last_error_serial = 0;
    int error_popup_opened_frame = 0;  // ImGui's frame count when the error popup last opened
    bool loading = false;

    // --- agent banner
    bool banner_button_pressed = false;
    bool pointer_in_window = false;
    cgmath::Point2<float> last_pointer_position{0, 0};
    float event_width = 0;  // the window width the last event carried (framebuffer pixels)

    // --- frame
    float dpi_scale = 1;
    bool frame_begun = false;
    int applied_cursor = 0;  // the window cursor last set (0 none yet)

    // --- network services
    // The feedback form; it offers itself only once it has a client.
    std::unique_ptr<FeedbackDialog> feedback = std::make_unique<FeedbackDialog>();
    std::optional<bool> usage_statistics;
    bool script_editor_focused = false;  // the script editor had the keyboard in the last frame

    // --- dialogs and script windows
    FilePicker file_picker;
    ImScriptEditor script_editor;
    ScriptConsolePanel script_console;
    CreateComponentPopup create_component;

    bool initialized = false;
};

}  // namespace gui
