// How the document session fills the interface's per-frame record: the paint
// part, what the session's state and the selection enable, the open context
// menu's entries, and the document, view and tool texts. Each step reads only
// what it is given and writes only its members of the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// What the record derives from every selected element or from the whole editing
// context, kept while the model state and revision, the editing path, the hide
// records and the selected ids stay the same: a frame then costs a comparison of ids,
// not a look-up of every element.
class InterfaceStateCache {
public:
    struct SelectionFacts {
        bool in_context = false;    // IsSelectionInContext
        bool can_explode = false;   // CheckExplodeSelection answered true
        bool any_visible = false;   // with in_context: some selected element shows
        bool any_hidden = false;    // with in_context: some selected element is hidden
    };
    struct ContextFacts {
        bool can_unhide_last = false;
        bool can_unhide_all = false;
    };

    const SelectionFacts& Selection(const OpenDocument& document);
    const ContextFacts& Context(const OpenDocument& document);

private:
    struct Key {
        std::uint64_t serial = 0;
        std::uint64_t revision = 0;
        model::InstancePath path;
        std::size_t hide_records = 0;
        bool operator==(const Key&) const = default;
    };
    static Key KeyOf(const OpenDocument& document);

    std::optional<Key> selection_key_;
    std::vector<model::EntityId> selected_ids_;
    SelectionFacts selection_;
    std::optional<Key> context_key_;
    ContextFacts context_;
};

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
                   const SessionRequests& requests, const viewport::View& view, InterfaceStateCache& cache);

// The copy of the open menu gets its hide and unhide flags, the "Edit Group" or
// "Edit Component" target of one selected visible container, and the close label
// inside a container.
void FillContextMenuState(ContextMenuState& menu, const OpenDocument& document, const viewport::View& view,
                          InterfaceStateCache& cache);

// Display flags, explode, units and paths, breadcrumb, title, undo and redo
// names, the active tool's texts, overlay labels, tool buttons and statistics.
// `document` is null without an open document; `editable` is the availability's.
void FillDocumentState(gui::InterfaceState& state, const OpenDocument* document, bool editable,
                       const viewport::View& view, const tools::Tools& tools, const SceneState& scene,
                       cgmath::Point2<float> pointer_position, InterfaceStateCache& cache);

}  // namespace application
