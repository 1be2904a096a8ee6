/*
 * Draws the model's groups and components as a tree with an eye button per row, and appends
 * commands for selecting, entering, hiding and deselecting to the caller's vector. DrawContents
 * asks ComputeReveal for a path to bring into view, which it gives only when the selection, its
 * context or the model has changed, and hands it to DrawOutlinerRows. That gathers the selected
 * ids and starts DrawRows, which calls itself for each open row. Which rows are open is kept in
 * ImGui's state storage under IDs built from the ID stack, so DrawRows and SkipClosedRowOutOfView
 * must build them alike.
 */
#include "gui/OutlinerPanel.h"

#include <cmath>
#include <string>
#include <unordered_set>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "application/OutlinerTarget.h"
#include "gui/Fonts.h"
#include "gui/Icons.h"
#include "model/Entities.h"
#include "model/Entity.h"

namespace gui {
namespace {

const ImVec4 kContextCaptionColor{184.0f / 255.0f, 194.0f / 255.0f, 200.0f / 255.0f, 1.0f};
constexpr ImU32 kSelectedBarColor = IM_COL32(108, 182, 238, 255);
constexpr float kHeaderFontSize = 20.0f;
constexpr int kGroupIcon = static_cast<int>(PaintedIcon::Folder);
constexpr int kComponentIcon = static_cast<int>(PaintedIcon::Component);
constexpr int kHierarchyIcon = static_cast<int>(PaintedIcon::Hierarchy);
constexpr int kEyeSegments = 16;

// Looks only at the iterator's starting position, so the cost does not grow with the number of
// containers.
bool HasContainers(const model::Entities& entities) { return !entities.BeginContainers().AtEnd(); }

// "Model", then " / " and the name of each container of the path, outermost first.
std::string ContextHeader(const model::InstancePath& context) {
    std::string header = "Model";
    for (const model::DrawingElement& container : context.GetContainers()) {
        header += " / ";
        header += application::ContainerDisplayName(container);
    }
    return header;
}

bool AnyHidden(const model::InstancePath& path) {
    for (const model::DrawingElement& container : path.GetContainers()) {
        // Validity is tested first, so an invalid container is not asked and counts as not hidden.
        if (container.IsValid() && container.IsHidden()) return true;
    }
    return false;
}

// The row path lies on the reveal path: no more containers, and the same ones from the top.
bool LiesOnReveal(const model::InstancePath& row, const model::InstancePath& reveal) {
    const auto& rows = row.GetContainers();
    const auto& reveals = reveal.GetContainers();
    // For a reveal path A / B / C, the rows A and A / B pass and A / X fails. An empty row path
    // passes for any reveal path.
    if (rows.size() > reveals.size()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!(rows[i] == reveals[i])) return false;
    }
    return true;
}

// An open eye (ellipse and pupil) centred at `center`, slashed when hidden.
void DrawEye(ImDrawList& draw, ImVec2 center, float f, ImU32 color, bool slashed) {
    ImVec2 points[kEyeSegments];
    for (int i = 0; i < kEyeSegments; ++i) {
        // Sixteen points 22.5 degrees apart; the closed flag joins the last one, at 337.5 degrees,
        // to the first. The ellipse is 0.9 of `f` wide and half of `f` high.
        const float angle = 2.0f * IM_PI * static_cast<float>(i) / kEyeSegments;
        points[i] = ImVec2(center.x + 0.45f * f * std::cos(angle), center.y + 0.25f * f * std::sin(angle));
    }
    draw.AddPolyline(points, kEyeSegments, color, ImDrawFlags_Closed, 1.0f);
    draw.AddCircleFilled(center, 0.12f * f, color);
    if (slashed) {
        // Screen y grows downwards, so this runs from the lower left to the upper right.
        draw.AddLine(ImVec2(center.x - 0.4f * f, center.y + 0.4f * f), ImVec2(center.x + 0.4f * f, center.y - 0.4f * f),
                     color, 1.5f);
    }
}

struct ModifierKeys {
    bool add = false;     // Ctrl or Super
    bool toggle = false;  // Shift
};

ModifierKeys HeldModifiers() {
    const ImGuiIO& io = ImGui::GetIO();
    return {io.KeyCtrl || io.KeySuper, io.KeyShift};
}

bool ActivationKeyPressed() {
    // The `false` turns key repeat off: holding the key down acts once.
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space), false) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

// A click on a row: a plain double click opens the container, anything else selects it.
void HandleRowClick(const model::InstancePath& path, std::vector<UiCommand>& commands) {
    const ModifierKeys keys = HeldModifiers();
    // The first press of a double click has already come through here as a plain click, so the row
    // is selected before the second press enters it.
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && !keys.add && !keys.toggle) {
        commands.emplace_back(EditPathCommand{path});
        return;
    }
    // 0 is a plain click, 1 is add, 2 is toggle and 3 is both. The cast relies on SelectPathMode
    // being numbered the same way.
    const std::uint32_t mode = (keys.add ? 1u : 0u) + (keys.toggle ? 2u : 0u);
    commands.emplace_back(SelectPathCommand{path, static_cast<application::SelectPathMode>(mode)});
}

void DrawVisibilityButton(const model::DrawingElement& container, const model::InstancePath& path,
                          bool ancestor_hidden, bool interactive, std::vector<UiCommand>& commands) {
    const float f = ImGui::GetFontSize();
    const float padding = ImGui::GetStyle().FramePadding.x;
    // Read before the button is submitted, because that moves the cursor.
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const bool hidden = container.IsHidden();
    // Submitted even when it may not act, so that the rest of the row keeps its place;
    // `interactive` only holds back the command.
    if (ImGui::InvisibleButton("visibility", ImVec2(f + 2.0f * padding, f)) && interactive) {
        // Flips the container's own flag, whatever its ancestors are. Under a hidden ancestor the
        // eye is slashed either way, which is what the middle tooltip below explains.
        commands.emplace_back(SetHiddenCommand{path, !hidden});
    }
    // Rows scrolled out of view draw nothing: draw lists are not clipped on the CPU, and
    // thousands of eyes would overflow one list's 16-bit indices.
    if (!ImGui::IsItemVisible()) return;
    const bool hovered = ImGui::IsItemHovered();
    const ImU32 color = ImGui::GetColorU32(hovered ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    DrawEye(*ImGui::GetWindowDrawList(), ImVec2(corner.x + padding + 0.5f * f, corner.y + 0.5f * f), f, color,
            hidden || ancestor_hidden);
    if (hovered) {
        ImGui::SetTooltip("%s", hidden            ? "Show object"
                                : ancestor_hidden ? "Hidden by ancestor; click to hide this object too"
                                                  : "Hide object");
    }
}

}  // namespace

const char* OutlinerWindowLabel() { return "\xEE\x80\x84  Outliner###Outliner"; }

void OutlinerPanel::DrawMenuItem() { ImGui::MenuItem(OutlinerWindowLabel(), nullptr, &open); }

std::optional<model::InstancePath> OutlinerPanel::ComputeReveal(const InterfaceState& state) {
    // Dereferenced without a check: the caller must make sure a selection is present, as
    // DrawContents does through `has_context`.
    const model::Selection& selection = *state.selection;
    // The first call counts as a change, since nothing has been remembered yet. The tests for it
    // and for the model come first, so the older selection is read only when there is one.
    const bool changed = !last_selection || last_model_serial != state.model_serial ||
                         !(last_selection->GetContext() == selection.GetContext()) ||
                         last_selection->GetElements() != selection.GetElements();
    // Without this, the rows on the path would be forced open on every frame and the user could
    // not close them.
    if (!changed) return std::nullopt;
    model::InstancePath reveal = selection.GetContext();
    // The first element that can extend the context path is the one to reveal; if none can, the
    // context itself is.
    for (const model::DrawingElement& element : selection.GetElements()) {
        if (auto longer = selection.GetContext().Append(element)) {
            reveal = std::move(*longer);
            break;
        }
    }
    last_selection = selection;
    last_model_serial = state.model_serial;
    return reveal;
}

void OutlinerPanel::DrawContents(const InterfaceState& state, std::vector<UiCommand>& commands) {
    // Guards each use of the root path and each dereference of the selection below.
    const bool has_context = state.model_root_path.IsValid() && state.selection.has_value();
    const bool interactive = has_context && state.outliner_editable && !state.loading;

    ImGui::TextColored(kContextCaptionColor, "Editing context");
    const std::string header = has_context ? ContextHeader(state.selection->GetContext()) : std::string("Model");
    PushFont(kSemiboldFont, kHeaderFontSize);
    ImGui::TextWrapped("%s", header.c_str());
    PopFont();
    ImGui::Spacing();
    ImGui::Separator();

    ImGui::BeginChild("Hierarchy", ImVec2(0, 0), false, 0);
    // Puts the model's serial into every row's ID, so rows left open in one model do not open rows
    // with equal ids in another.
    ImGui::PushID(std::to_string(state.model_serial).c_str());
    if (!has_context || !HasContainers(state.model_root_path.GetEntities())) {
        DrawPanelPlaceholder(kHierarchyIcon, "Organize your model",
                             "Groups and components appear here. Select geometry and make a group to get started.");
    } else {
        const std::optional<model::InstancePath> reveal = ComputeReveal(state);
        if (!interactive) ImGui::BeginDisabled();
        DrawOutlinerRows(state.model_root_path, *state.selection, interactive, reveal, commands);
        if (!interactive) ImGui::EndDisabled();
        // A plain click on the empty space of the tree clears the selection. With a modifier held
        // it does nothing, so a missed click while adding to the selection does not lose it.
        const ModifierKeys keys = HeldModifiers();
        if (interactive && ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered() &&
            ImGui::IsMouseClicked(ImGuiMouseButton_Left, false) && !keys.add && !keys.toggle) {
            commands.emplace_back(DeselectAllCommand{});
        }
    }
    ImGui::PopID();
    ImGui::EndChild();
}

namespace {

// What every level of the tree shares in one frame.
struct RowsPass {
    // The pass holds references, so it must not outlive the DrawOutlinerRows call that fills it.
    const model::Selection& selection;
    std::unordered_set<std::uint64_t> selected;  // ids of the selected containers
    bool interactive = false;
    const std::optional<model::InstancePath>& reveal;
    std::vector<UiCommand>& commands;
};

// A row scrolled out of view that stays closed only needs its line: building its path
// and label would make every frame cost what the whole tree holds. Keyboard navigation
// looks at every row, so nothing is skipped while it searches.
bool SkipClosedRowOutOfView(const model::DrawingElement& container, bool forced_open, float f) {
    // A row on the reveal path may still be closed in storage; skipping it would keep it from
    // being opened and scrolled to.
    if (forced_open || ImGui::IsRectVisible(ImVec2(1.0f, f)) || ImGui::GetCurrentContext()->NavAnyRequest) {
        return false;
    }
    // The id TreeNodeEx("row") gets inside the row's scope, without pushing the scope.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const fmt::format_int name(container.GetId().value);
    // Repeats by hand what PushID with the id as text and then the label "row" do in DrawRows. If
    // either changes there, this lookup finds nothing and open rows out of view are taken for
    // closed.
    const ImGuiID scope = ImHashStr(name.data(), name.size(), window->IDStack.back());
    // An open row has to be drawn even out of view, because its children take up lines and may
    // themselves be visible.
    if (window->DC.StateStorage->GetInt(ImHashStr("row", 0, scope), 0) != 0) return false;
    ImGui::ItemSize(ImVec2(0.0f, f));  // the same line height as a drawn row
    return true;
}

// The rows of `parent`, `depth` containers deep; `on_reveal`: the parent lies on the reveal path.
void DrawRows(RowsPass& pass, const model::InstancePath& parent, std::size_t depth, bool on_reveal,
              bool ancestor_hidden) {
    // The selected set holds bare ids without a path, so a row is marked only when its parent is
    // exactly the editing context.
    const bool parent_is_context = pass.selection.GetContext() == parent;
    const float f = ImGui::GetFontSize();
    // Stands in when there is no reveal path; its size of 0 makes `row_on_reveal` false for each
    // row.
    static const std::vector<model::DrawingElement> kNoSteps;
    const std::vector<model::DrawingElement>& reveal_steps = pass.reveal ? pass.reveal->GetContainers() : kNoSteps;
    for (auto it = parent.GetEntities().BeginContainers(); !it.AtEnd(); ++it) {
        const model::DrawingElement container = *it;
        // The size test guards the index. For a reveal path A / B, A matches at depth 0, and B is
        // looked for at depth 1 only below A, because `on_reveal` is handed down.
        const bool row_on_reveal = on_reveal && depth < reveal_steps.size() && reveal_steps[depth] == container;
        // Comes before Append and the label, which are the costly part of a row.
        if (SkipClosedRowOutOfView(container, row_on_reveal, f)) continue;
        auto appended = parent.Append(container);
        // A container that cannot extend the path gets no row. `path` refers into `appended`,
        // which lives until the end of this loop step.
        if (!appended) continue;
        const model::InstancePath& path = *appended;
        const bool leaf = !HasContainers(path.GetEntities());
        const bool is_group = container.GetKind() == model::EntityKind::Group;
        ImGui::PushID(std::to_string(container.GetId().value).c_str());

        DrawVisibilityButton(container, path, ancestor_hidden, pass.interactive, pass.commands);
        ImGui::SameLine();

        // OpenOnArrow leaves a click on the text free for selecting. NoTreePushOnOpen means the
        // push is made by hand below, and only when children are drawn.
        ImGuiTreeNodeFlags flags =
            ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
        if (leaf) flags |= ImGuiTreeNodeFlags_Leaf;
        const bool selected = parent_is_context && pass.selected.contains(container.GetId().value);
        if (selected) flags |= ImGuiTreeNodeFlags_Selected;
        std::string label = application::ContainerDisplayName(container);
        if (path == pass.selection.GetContext()) label += " [editing]";
        // Must precede TreeNodeEx, and overrides the stored state. As the reveal path lasts one
        // frame, the user can close the row again afterwards.
        if (row_on_reveal && !leaf) ImGui::SetNextItemOpen(true, ImGuiCond_Always);

        const ImVec2 row_corner = ImGui::GetCursorScreenPos();
        // Room for the icon: spaces before the text.
        const int spaces = static_cast<int>(std::ceil((f + 6.0f) / ImGui::CalcTextSize(" ").x));
        bool open = ImGui::TreeNodeEx("row", flags, "%*s%s", spaces, "", label.c_str());
        // This and the IsItem calls down to the tooltip ask about the last item, so no other
        // widget may be submitted between the tree node and them.
        const bool toggled = ImGui::IsItemToggledOpen();
        const bool visible = ImGui::IsItemVisible();
        if (visible) {
            DrawPaintedIcon(is_group ? kGroupIcon : kComponentIcon,
                            ImVec2(row_corner.x + ImGui::GetTreeNodeToLabelSpacing(), row_corner.y), f,
                            ImGui::GetColorU32(ImGuiCol_TextDisabled));
        }
        if (selected && visible) {
            const ImVec2 min = ImGui::GetItemRectMin();
            ImGui::GetWindowDrawList()->AddRectFilled(min, ImVec2(min.x + 2.0f, ImGui::GetItemRectMax().y),
                                                      kSelectedBarColor);
        }
        // Only the last row of the reveal path scrolls, to the middle of the view, and only when
        // out of sight: for A / B that is B, at depth 1 with size 2. A row already in view does
        // not jump.
        if (row_on_reveal && reveal_steps.size() == depth + 1 && !visible) ImGui::SetScrollHereY(0.5f);

        if (pass.interactive) {
            if (ImGui::IsItemFocused() && ActivationKeyPressed()) {
                if (toggled) {
                    // The key selects; it does not open or close the row.
                    open = !open;
                    // TreeNodeEx has already stored the flipped state, so the old one is written
                    // back under the same ID. The restored `open` also decides below whether the
                    // children are drawn.
                    ImGui::GetStateStorage()->SetInt(ImGui::GetID("row"), open ? 1 : 0);
                }
                HandleRowClick(path, pass.commands);
            } else if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && !toggled) {
                // A press on the arrow toggles the row and is left out here, so opening a row does
                // not change the selection.
                HandleRowClick(path, pass.commands);
            }
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s\n%s", label.c_str(), is_group ? "Group" : "Component Instance");
        }
        if (!leaf && open) {
            // Indents the children and adds "row" to the ID stack, so their IDs lie below this
            // row's; TreePop undoes both.
            ImGui::TreePush("row");
            // Children show a slashed eye if this container or one above it is hidden, though
            // their own flags stay as they are.
            DrawRows(pass, path, depth + 1, row_on_reveal, ancestor_hidden || container.IsHidden());
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
}

}  // namespace

void DrawOutlinerRows(const model::InstancePath& parent, const model::Selection& selection, bool interactive,
                      const std::optional<model::InstancePath>& reveal, std::vector<UiCommand>& commands) {
    // Filled by position, so the order must follow the members of RowsPass.
    RowsPass pass{selection, {}, interactive, reveal, commands};
    // Only containers have rows: a selection of many faces and edges adds nothing to the set.
    for (const model::DrawingElement& element : selection.GetElements()) {
        const model::EntityKind kind = element.GetKind();
        if (kind == model::EntityKind::Group || kind == model::EntityKind::ComponentInstance) {
            pass.selected.insert(element.GetId().value);
        }
    }
    const bool on_reveal = reveal && LiesOnReveal(parent, *reveal);
    // The parent need not be the root: with two containers in its path the rows start at depth 2
    // and are compared with the third step of the reveal path. Hidden containers on the way to the
    // parent are counted here, since DrawRows only looks downwards.
    DrawRows(pass, parent, parent.GetContainers().size(), on_reveal, AnyHidden(parent));
}

}  // namespace gui
