// Everything the interface draws from in one frame, as plain values: what is
// enabled, the titles and labels, the active tool's texts and buttons, the paint
// state, pending questions and requests. The document session fills it, the
// application completes it, the interface only reads it; nothing in it refers
// back into the session except weak entity handles and paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/ContextMenuState.h"
#include "cgmath/Point.h"
#include "drawing/OverlayPrimitive.h"
#include "model/Color.h"
#include "model/Component.h"
#include "model/InstancePath.h"
#include "model/Selection.h"
#include "model/UnitSettings.h"
#include "tools/Tool.h"
#include "tools/ToolId.h"
#include "tools/ToolInfo.h"

namespace gui {

// One button of the tool bar: a registered tool listed there.
struct ToolButton {
    tools::ToolId id;
    std::string name;      // display name
    std::string shortcut;  // shortcut label, empty without one
    bool active = false;   // the tool is the base tool
    tools::ToolImage icon;    // 48 x 48
    tools::ToolImage cursor;  // 32 x 32 with its hot spot
    bool group_start = false;  // a separator goes before the button
};

// The presented render scene's counters (Diagnostics).
struct SceneStatistics {
    std::uint64_t meshes = 0;
    std::uint64_t instances = 0;
    std::uint64_t triangles = 0;
    std::uint64_t edges = 0;
};

struct InterfaceState {
    // --- filled by the document session ---
    std::optional<application::ContextMenuState> context_menu;  // only while open and editable
    model::UnitSettings unit_settings;
    std::optional<model::Color> paint_color;
    std::optional<model::Material> paint_material;
    bool paint_tool_is_base = false;  // the base tool is Paint or Pick material
    bool sampling = false;            // the active tool picks a material
    bool settings_editable = false;
    model::InstancePath model_root_path;
    std::optional<model::Selection> selection;
    bool outliner_editable = false;
    std::string breadcrumb = "Model";  // "Model / Frame / Walls"
    std::uint64_t model_serial = 0;
    bool ready = false;         // "Open..."
    bool has_document = false;  // "Save", "Save As..."
    bool modified = false;
    bool open_parked = false;  // an open waits for the unsaved-changes answer
    bool import_enabled = false;
    bool edit_enabled = false;
    bool export_enabled = false;
    bool can_undo = false;
    bool can_redo = false;
    bool can_hide_and_delete = false;  // a usable, non-empty selection
    bool can_copy = false;
    bool can_cut = false;
    bool can_paste = false;
    bool can_make_group = false;
    bool can_explode = false;
    bool can_make_component = false;
    std::optional<std::string> component_name_request;  // the Create Component proposal while it is open
    bool show_hidden_geometry = false;
    bool show_hidden_objects = false;
    bool show_guides = true;
    std::string undo_name;
    std::string redo_name;
    bool loading = false;    // a document load runs: the loading modal takes all input
    bool importing = false;  // a SketchUp import is read, not cancelled: the status bar says so
    std::string file_name;          // UTF-8, empty for an untitled document
    std::string loading_file_name;  // UTF-8: the file being imported while importing, else the one loading
    std::string window_title = "Zeltrav";
    std::string last_error;
    std::uint64_t error_count = 0;
    std::string status_error;  // the last error, in the status bar until the tool or the model moves on
    std::vector<std::string> warnings;  // the import notes
    std::vector<ToolButton> tool_buttons;
    std::optional<SceneStatistics> scene_statistics;
    std::vector<drawing::TextLabel> overlay_labels;
    std::string status_text;  // drawn beside the pointer
    cgmath::Point2<float> pointer_position;
    std::string tool_name;  // empty without an active tool ("Ready")
    std::string tool_hint;
    std::vector<tools::KeyHint> key_hints;  // views into the tool's static text
    std::string status_line;
    std::string value_label = "Distance";
    std::string value_text;

    // --- completed by the application ---
    bool python_available = false;
    std::shared_ptr<const std::string> console_transcript;
    std::uint64_t console_revision = 0;
    bool console_awaiting_input = false;
    std::uint64_t script_run_count = 0;
    std::filesystem::path last_script_path;
    std::optional<int> last_script_error_line;
    std::string last_script_error_summary;  // "Line N: summary" in the script editor
    bool unsaved_changes_question = false;
    std::string replace_destination;  // file name of a pending replace question, UTF-8
};

}  // namespace gui
