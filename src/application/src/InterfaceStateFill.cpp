// The per-frame interface record, step by step: paint, edit enables, the context
// menu's entries, then the document, view and tool members.
#include "application/InterfaceStateFill.h"

#include <algorithm>
#include <variant>

#include "application/OutlinerTarget.h"
#include "tools/BuiltinToolTable.h"

namespace application {
namespace {

bool IsContainer(const model::DrawingElement& element) {
    return element.GetKind() == model::EntityKind::Group || element.GetKind() == model::EntityKind::ComponentInstance;
}

}  // namespace

// Identifies the model, its revision, the editing path and the number of hide records. The
// selection is not part of it, so Selection checks that separately, while Context does not depend
// on it.
InterfaceStateCache::Key InterfaceStateCache::KeyOf(const OpenDocument& document) {
    const model::Model& model = document.document.GetModel();
    return Key{model.GetSerial(), model.GetRevision(), document.editing_path, document.hide_records.size()};
}

// Reuses the stored facts while the key, the selected ids and their order are unchanged; otherwise
// it computes them again. The returned reference points into the cache, and its contents change
// when a later call recomputes.
const InterfaceStateCache::SelectionFacts& InterfaceStateCache::Selection(const OpenDocument& document) {
    Key key = KeyOf(document);
    const std::vector<model::DrawingElement>& elements = document.selection.GetElements();
    // The sizes are compared first because std::equal, given only the start of the second range,
    // would read past the end of a shorter id list.
    const bool same_ids = selected_ids_.size() == elements.size() &&
                          std::equal(elements.begin(), elements.end(), selected_ids_.begin(),
                                     [](const model::DrawingElement& element, const model::EntityId& id) {
                                         return element.GetId() == id;
                                     });
    // A selection whose context differs from the editing path never matches here, so its facts are
    // worked out afresh on each call.
    if (selection_key_ == key && same_ids && document.selection.GetContext() == document.editing_path) {
        return selection_;
    }
    selection_ = {};
    selection_.in_context = IsSelectionInContext(document.editing_path, document.selection);
    // Outside the context the facts stay at their reset values, so no command that needs a usable
    // selection is enabled.
    if (selection_.in_context) {
        for (const model::DrawingElement& element : elements) {
            if (IsContainer(element)) selection_.can_explode = true;
            // A mixed selection sets both flags, which lets the menu offer hiding and unhiding at
            // the same time.
            if (element.IsHidden()) {
                selection_.any_hidden = true;
            } else {
                selection_.any_visible = true;
            }
        }
    }
    selected_ids_.clear();
    for (const model::DrawingElement& element : elements) selected_ids_.push_back(element.GetId());
    selection_key_ = std::move(key);
    return selection_;
}

// Passes an empty selection in the editing path, so the answers depend only on what the key holds
// and the user's selection cannot make them stale.
const InterfaceStateCache::ContextFacts& InterfaceStateCache::Context(const OpenDocument& document) {
    Key key = KeyOf(document);
    if (context_key_ == key) return context_;
    const model::Model& model = document.document.GetModel();
    const model::Selection none(document.editing_path);
    context_ = {};
    context_.can_unhide_last =
        !CollectUnhideTargets(model, document.editing_path, none, document.hide_records, UnhideMode::kLast).empty();
    // One valid hidden element is enough to enable the command, so the search stops there.
    // Validity is tested before the element is asked whether it is hidden.
    for (const model::DrawingElement& element :
         CollectUnhideTargets(model, document.editing_path, none, document.hide_records, UnhideMode::kAll)) {
        if (element.IsValid() && element.IsHidden()) {
            context_.can_unhide_all = true;
            break;
        }
    }
    context_key_ = std::move(key);
    return context_;
}

std::string Utf8FileName(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

// The base tool decides whether painting is in effect, with the material picker counted as
// painting. Sampling is asked of the active tool, which may be a different one.
void FillPaintState(gui::InterfaceState& state, const PaintSettings& paint, const tools::Tools& tools) {
    state.paint_color = paint.CurrentColor();
    state.paint_material = paint.CurrentMaterial();
    state.paint_tool_is_base = tools.BaseToolId() == tools::builtin::kPaint || tools.BaseToolId() == tools::builtin::kPickMaterial;
    const tools::Tool* active = tools.ActiveTool();
    state.sampling = active != nullptr && active->IsSampling();
}

// Has to run before FillDocumentState, which derives the group and component flags from
// can_hide_and_delete. Undo and redo need only a document, while the selection commands also need
// it to be editable. Where a condition fails, most members are not written and keep the value the
// state came with.
void FillEditState(gui::InterfaceState& state, const SessionAvailability& availability, const OpenDocument* document,
                   const SessionRequests& requests, const viewport::View& view, InterfaceStateCache& cache) {
    state.import_enabled = availability.editable;
    state.edit_enabled = availability.editable;
    state.export_enabled = availability.editable;
    state.ready = availability.ready;
    state.has_document = availability.has_document;
    if (document != nullptr && availability.has_document) {
        const model::Model& model = document->document.GetModel();
        state.can_undo = model.CanUndo();
        state.can_redo = model.CanRedo();
    }
    if (document != nullptr && availability.editable) {
        const bool usable = cache.Selection(*document).in_context;
        state.can_hide_and_delete = usable;
        state.can_copy = usable;
        state.can_cut = usable;
    }
    state.can_paste = availability.editable && requests.clipboard != nullptr && requests.clipboard->has_value();
    if (requests.component_request != nullptr) state.component_name_request = *requests.component_request;
    if (document != nullptr && availability.editable && requests.context_menu != nullptr &&
        requests.context_menu->has_value()) {
        // The request is copied before it is filled, so the session's pending menu stays untouched
        // and the enables are worked out again from the current document on each call.
        ContextMenuState menu = **requests.context_menu;
        FillContextMenuState(menu, *document, view, cache);
        state.context_menu = std::move(menu);
    }
}

// Fills the enables and labels of a menu that is already open. Hide and unhide for the selection
// come from the cached selection facts, the last and all variants from the context facts.
void FillContextMenuState(ContextMenuState& menu, const OpenDocument& document, const viewport::View& view,
                          InterfaceStateCache& cache) {
    const model::InstancePath& path = document.editing_path;
    const std::vector<model::DrawingElement>& selected = document.selection.GetElements();
    const InterfaceStateCache::SelectionFacts& selection = cache.Selection(document);
    menu.can_hide = selection.in_context && selection.any_visible;
    menu.can_unhide_selected = selection.in_context && selection.any_hidden;
    const InterfaceStateCache::ContextFacts& context = cache.Context(document);
    menu.can_unhide_last = context.can_unhide_last;
    menu.can_unhide_all = context.can_unhide_all;
    // Target and labels are cleared first, because the menu passed in may carry older values and
    // the conditions below may set nothing.
    menu.edit_target.reset();
    menu.edit_label.clear();
    // Editing is offered for exactly one selected container, and only if its full path can be
    // formed and is visible in the view. The label and the target are set together, so an empty
    // label means there is nothing to open.
    if (selected.size() == 1 && selected.front().IsValid() && IsContainer(selected.front())) {
        if (auto target = path.Append(selected.front()); target && view.IsVisible(*target)) {
            menu.edit_label = selected.front().GetKind() == model::EntityKind::Group ? "Edit Group" : "Edit Component";
            menu.edit_target = std::move(*target);
        }
    }
    menu.close_label.clear();
    if (!path.IsRoot() && !path.GetContainers().empty()) {
        // The last container on the path is the innermost open one, which is the one named for
        // closing.
        menu.close_label =
            path.GetContainers().back().GetKind() == model::EntityKind::Group ? "Close Group" : "Close Component";
    }
}

// Expects a state that FillEditState has already filled, and one whose label and button lists are
// empty, since both are appended to here. A null document still gets a title, the view settings
// and the tool members.
void FillDocumentState(gui::InterfaceState& state, const OpenDocument* document, bool editable,
                       const viewport::View& view, const tools::Tools& tools, const SceneState& scene,
                       cgmath::Point2<float> pointer_position, InterfaceStateCache& cache) {
    state.show_hidden_geometry = view.GetShowHiddenGeometry();
    state.show_hidden_objects = view.GetShowHiddenObjects();
    state.show_guides = view.GetShowGuides();
    // CheckExplodeSelection: the selection lies in the context and holds a container.
    if (document != nullptr && editable) state.can_explode = cache.Selection(*document).can_explode;
    state.can_make_group = state.can_hide_and_delete;
    state.can_make_component = state.can_hide_and_delete;
    state.settings_editable = editable;

    if (document == nullptr) {
        state.window_title = "Zeltrav";
        state.modified = false;
    } else {
        const model::Model& model = document->document.GetModel();
        state.unit_settings = model.GetUnitSettings();
        state.model_serial = model.GetSerial();
        // The root path and the undo and redo names can each be absent; the member then keeps its
        // earlier value.
        if (auto root = model::InstancePath::Root(model)) state.model_root_path = std::move(*root);
        state.selection = document->selection;
        state.outliner_editable = editable;
        state.breadcrumb = "Model";
        // Containers are listed from the outermost inward, so editing a door inside a house reads
        // "Model / House / Door".
        for (const model::DrawingElement& container : document->editing_path.GetContainers()) {
            state.breadcrumb += " / ";
            state.breadcrumb += ContainerDisplayName(container);
        }
        if (auto name = model.GetUndoName()) state.undo_name = std::move(*name);
        if (auto name = model.GetRedoName()) state.redo_name = std::move(*name);
        const std::filesystem::path& file = document->document.GetPath();
        state.file_name = Utf8FileName(file);
        // A document without a path shows the bare application name. The star for unsaved changes
        // is added afterwards, so it follows either form.
        state.window_title = file.empty() ? "Zeltrav" : "Zeltrav - " + state.file_name;
        state.modified = document->document.IsModified();
        if (state.modified) state.window_title += " *";
    }

    state.status_text = view.GetStatusText();
    state.pointer_position = pointer_position;

    if (const tools::Tool* active = tools.ActiveTool()) {
        const tools::Tools::Entry* entry = tools.Find(tools.ActiveToolId());
        const std::string_view status = active->StatusText();
        const tools::ToolHint hint = active->Hint();
        state.tool_hint = std::string(hint.text);
        state.key_hints.assign(hint.keys.begin(), hint.keys.end());
        // With an entry the line reads like "Line: Pick a point", or just "Line" when the status
        // is empty, so no colon is left dangling. Without an entry only the status text appears.
        if (entry != nullptr) {
            state.tool_name = entry->info.name;
            state.status_line = entry->info.name;
            if (!status.empty()) state.status_line += ": ";
        }
        state.status_line += status;
        state.value_label = std::string(active->ValueLabel());
        state.value_text = active->ValueText();
    }

    for (const drawing::OverlayPrimitive& primitive : view.GetOverlayPrimitives()) {
        // Only text labels are passed to the interface; other overlay primitives are skipped.
        if (const auto* label = std::get_if<drawing::TextLabel>(&primitive)) state.overlay_labels.push_back(*label);
    }

    for (const tools::Tools::Entry* entry : tools.Entries()) {
        const tools::ToolInfo& info = entry->info;
        if (!info.in_toolbar) continue;
        // The button is compared with the base tool, not the active one, so its mark stays put
        // while another tool is temporarily active.
        state.tool_buttons.push_back(gui::ToolButton{info.id, info.name, info.shortcut, info.id == tools.BaseToolId(),
                                                     info.icon, info.cursor, info.group_start});
    }

    // Until a scene has been presented the statistics are left as they were, rather than filled
    // with counters that describe nothing on screen.
    if (scene.IsPresented()) {
        const drawing::SceneStatistics& counters = scene.GetStatistics();
        state.scene_statistics =
            gui::SceneStatistics{counters.mesh_count, counters.instance_count, counters.drawn_triangles,
                                 counters.drawn_edges};
    }
}

}  // namespace application
