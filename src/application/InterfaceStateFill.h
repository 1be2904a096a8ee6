// How the document session fills the interface's per-frame record: the paint
// part, what the session's state and the selection enable, the open context
// menu's entries, and the document, view and tool texts. Each step reads only
// what it is given and writes only its members of the record.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "application/ContextMenuState.h"
#include "application/DocumentSession.h"
#include "application/EditCommands.h"
#include "application/OpenDocument.h"
#include "application/PaintSettings.h"
#include "application/SceneSync.h"
#include "cgmath/Point.h"
#include "document/Document.h"
#include "gui/InterfaceState.h"
#include "tools/Tools.h"
#include "viewport/View.h"

namespace application {

// What the session holds for pending requests.
struct SessionRequests {
    const std::optional<ClipboardEntry>* clipboard = nullptr;
    const std::optional<std::string>* component_request = nullptr;
    const std::optional<ContextMenuState>* context_menu = nullptr;
};

// The last component of a path as UTF-8 text (file names shown to the user).
std::string Utf8FileName(const std::filesystem::path& path);

// Paint colour and material, whether Paint or Pick material is the base tool,
// and whether the active tool samples.
void FillPaintState(gui::InterfaceState& state, const PaintSettings& paint, const tools::Tools& tools);

// The availability flags, undo and redo, the selection's enables, paste, the
// component proposal, and the context menu (only with an editable document).
void FillEditState(gui::InterfaceState& state, const SessionAvailability& availability, const OpenDocument* document,
                   const SessionRequests& requests, const viewport::View& view);

// The copy of the open menu gets its hide and unhide flags, the "Edit Group" or
// "Edit Component" target of one selected visible container, and the close label
// inside a container.
void FillContextMenuState(ContextMenuState& menu, const OpenDocument& document, const viewport::View& view);

// Display flags, explode, units and paths, breadcrumb, title, undo and redo
// names, the active tool's texts, overlay labels, tool buttons and statistics.
// `document` is null without an open document; `editable` is the availability's.
void FillDocumentState(gui::InterfaceState& state, const OpenDocument* document, bool editable,
                       const viewport::View& view, const tools::Tools& tools, const SceneState& scene,
                       cgmath::Point2<float> pointer_position);

}  // namespace application
