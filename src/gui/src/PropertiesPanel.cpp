// The Properties panel: the selection's heading, its details table (measures, names in
// place, the definition), Change Axes, and the material cards.
#include "gui/PropertiesPanel.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "gui/Fonts.h"
#include "gui/Icons.h"
#include "gui/Style.h"
#include "gui/Widgets.h"
#include "model/Geometry.h"
#include "model/UnitSettings.h"

namespace gui {
namespace {

constexpr const char* kEmDash = "\xE2\x80\x94";
// Swatch colours used when there is no valid material. The front default also serves groups,
// component instances and mixed selections; the edge default serves curves.
constexpr drawing::Color kFrontDefault{1, 1, 1, 1};
constexpr drawing::Color kBackDefault{0.8f, 0.8f, 0.8f, 1};
constexpr drawing::Color kEdgeDefault{0, 0, 0, 1};
// DrawSwatch places its mixed pattern with literal offsets of 20 and 40, so a change to this size
// must be matched there.
constexpr float kSwatch = 40.0f;

struct KindLabel {
    const char* singular;
    const char* plural;
};

// Kinds without their own case share the generic label, so the heading has text for them too.
KindLabel LabelOf(model::EntityKind kind) {
    switch (kind) {
        case model::EntityKind::Edge: return {"Edge", "Edges"};
        case model::EntityKind::Face: return {"Face", "Faces"};
        case model::EntityKind::ComponentInstance: return {"Component Instance", "Component Instances"};
        case model::EntityKind::Group: return {"Group", "Groups"};
        default: return {"Entity", "Entities"};
    }
}

ImU32 ToU32(const drawing::Color& color) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(color[0], color[1], color[2], color[3]));
}

drawing::Color ToDrawing(const model::Color& color) { return {color.red, color.green, color.blue, color.alpha}; }

// Matching the kind is not enough: an element that is no longer valid gets neither a material card
// nor the axes button.
bool IsLive(const model::DrawingElement& element, model::EntityKind kind) {
    return element.GetKind() == kind && element.IsValid();
}

// The card's material and whether a later element's differs from the first's.
struct CardMaterial {
    // Taken from the first element. It is empty when the list is empty or that element has no
    // material.
    std::optional<model::Material> material;
    bool mixed = false;
};

// Compares the later elements with the first and stops at the first difference. An absent material
// takes part in the comparison, so a first element with none and a second with one count as mixed.
template <typename Of>
CardMaterial FirstAndMixed(std::span<const model::DrawingElement> elements, Of material_of) {
    CardMaterial card;
    // front() below needs at least one element.
    if (elements.empty()) return card;
    card.material = material_of(elements.front());
    for (const model::DrawingElement& element : elements.subspan(1)) {
        if (material_of(element) != card.material) {
            card.mixed = true;
            break;
        }
    }
    return card;
}

// The selection must not be empty, since the first element is read straight away;
// DrawPropertiesContents checks this before calling.
void Heading(const model::Selection& selection) {
    const std::vector<model::DrawingElement>& elements = selection.GetElements();
    const model::EntityKind first = elements.front().GetKind();
    const bool same_kind = std::all_of(elements.begin(), elements.end(),
                                       [&](const model::DrawingElement& element) { return element.GetKind() == first; });
    ImGui::TextColored(ToVec4(palette::kMutedText), "Selection");
    PushFont(1, 22);
    // A curve is selected as a set of elements but is presented as one thing, so this test comes
    // before the counts.
    if (selection.GetSelectedCurve()) {
        ImGui::TextUnformatted("Curve");
    } else if (elements.size() == 1) {
        ImGui::Text("%zu %s", elements.size(), LabelOf(first).singular);
    } else {
        // Three faces read "3 Faces", while a face and an edge read "2 Entities".
        ImGui::Text("%zu %s", elements.size(), same_kind ? LabelOf(first).plural : "Entities");
    }
    PopFont();
    ImGui::Spacing();
}

// Shows a table only for a curve or a single element; other selections have no details. Edits are
// appended as commands, and the model itself is not changed here.
void Details(const model::Model& model, const model::Selection& selection, std::vector<UiCommand>& commands,
             bool editable) {
    const std::vector<model::DrawingElement>& elements = selection.GetElements();
    const std::optional<model::Curve> curve = selection.GetSelectedCurve();
    if (!curve && elements.size() != 1) return;
    // EndTable may be called only when BeginTable returned true, so this return skips both.
    if (!ImGui::BeginTable("Entity details", 2, ImGuiTableFlags_SizingStretchProp)) return;
    ImGui::TableSetupColumn("Property", ImGuiTableColumnFlags_WidthFixed, 92.0f);
    ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch);
    // Lengths and areas are computed with the transform of the selection's context, so they are
    // not read from the untransformed geometry.
    const cgmath::Affine3<double> transform = selection.GetContext().GetTransform();
    const model::UnitSettings units = model.GetUnitSettings();
    if (curve) {
        DrawPropertyRow("Length", model::FormatLength(curve->GetLength(transform), units));
        DrawPropertyRow("Segments", std::to_string(elements.size()));
    } else {
        ImGui::Spacing();
        const model::DrawingElement& element = elements.front();
        if (const auto edge = element.AsEdge()) {
            DrawPropertyRow("Length", model::FormatLength(edge->GetLength(transform), units));
        } else if (const auto face = element.AsFace()) {
            DrawPropertyRow("Area", model::FormatArea(face->GetArea(transform), units));
        } else if (const auto group = element.AsGroup()) {
            // The name is read again on each frame. ImGui keeps its own copy of the text while a
            // field is being edited, so this does not wipe out unfinished typing.
            std::string name = group->GetName();
            DrawRenameRow("Name", *group, name, commands, editable);
            const std::string definition = group->GetDefinition().GetName();
            // A group's definition name is shown as plain text, with a dash when empty; a
            // component instance's can be edited below.
            DrawPropertyRow("Definition", definition.empty() ? kEmDash : definition);
        } else if (const auto instance = element.AsComponentInstance()) {
            std::string name = instance->GetName();
            DrawRenameRow("Name", *instance, name, commands, editable);
            const model::ComponentDefinition definition = instance->GetDefinition();
            std::string definition_name = definition.GetName();
            // The definition is passed as the entity, so the resulting command renames the
            // definition and not the selected instance.
            DrawRenameRow("Definition", definition, definition_name, commands, editable);
        }
    }
    ImGui::EndTable();
}

// A click only queues the command. Disabling the button when editing is unavailable keeps the
// command from being queued at all.
void ChangeAxesButton(std::vector<UiCommand>& commands, bool editable) {
    ImGui::BeginDisabled(!editable);
    if (ImGui::Button("Change Axes")) commands.push_back(ChangeAxesCommand{});
    ImGui::EndDisabled();
    ItemTooltip("Pick an origin, red axis, and green direction. Updates every instance without moving geometry.");
}

// Picks cards by selection: one for a single group or instance, two for a single face, one for a
// curve, two when all elements are faces, and one shared card for other mixtures. A single edge
// outside a curve gets none.
void Cards(const model::Selection& selection) {
    const std::vector<model::DrawingElement>& elements = selection.GetElements();
    const bool curve = selection.GetSelectedCurve().has_value();
    if (elements.size() == 1 && !curve) {
        const model::DrawingElement& element = elements.front();
        if (IsLive(element, model::EntityKind::Group) || IsLive(element, model::EntityKind::ComponentInstance)) {
            DrawMaterialCard("Material", ElementMaterial(element), kFrontDefault, false);
        } else if (IsLive(element, model::EntityKind::Face)) {
            DrawMaterialCard("Front Material", FaceFrontMaterial(element), kFrontDefault, false);
            DrawMaterialCard("Back Material", FaceBackMaterial(element), kBackDefault, false);
        }
        return;
    }
    if (curve) {
        // The elements of a curve may differ in material, so they go through the comparing card
        // with the edge default.
        DrawElementsMaterialCard("Material", elements, kEdgeDefault);
        return;
    }
    const auto is_face = [](const model::DrawingElement& e) { return e.GetKind() == model::EntityKind::Face; };
    if (std::all_of(elements.begin(), elements.end(), is_face)) {
        // Front and back are compared separately, so one card can read as mixed while the other
        // shows a single material.
        const CardMaterial front = FirstAndMixed(elements, FaceFrontMaterial);
        DrawMaterialCard("Front Material", front.material, kFrontDefault, front.mixed);
        const CardMaterial back = FirstAndMixed(elements, FaceBackMaterial);
        DrawMaterialCard("Back Material", back.material, kBackDefault, back.mixed);
        return;
    }
    // ElementMaterial gives the front material for a face, so the label says so as soon as one
    // face is in the mixture.
    const bool any_face = std::any_of(elements.begin(), elements.end(), is_face);
    DrawElementsMaterialCard(any_face ? "Front Material" : "Material", elements, kFrontDefault);
}

// Paints into the draw list without moving the layout cursor, so the caller must reserve the
// space. The colour is ignored when mixed is set.
void DrawSwatch(ImDrawList& draw_list, ImVec2 p, const drawing::Color& color, bool mixed) {
    const ImVec2 end(p.x + kSwatch, p.y + kSwatch);
    if (!mixed) {
        draw_list.AddRectFilled(p, end, ToU32(color), 2.0f);
    } else {
        // The mixed pattern splits the swatch into 20 by 20 quarters: light at top left, dark at
        // bottom right, and a dark triangle over half of each other quarter. The card's background
        // shows through the remaining halves.
        const ImU32 light = IM_COL32(235, 235, 235, 255);
        const ImU32 dark = IM_COL32(100, 100, 100, 255);
        draw_list.AddRectFilled(p, ImVec2(p.x + 20, p.y + 20), light);
        draw_list.AddRectFilled(ImVec2(p.x + 20, p.y + 20), end, dark);
        draw_list.AddTriangleFilled(ImVec2(p.x + 20, p.y), ImVec2(p.x + 40, p.y), ImVec2(p.x + 40, p.y + 20), dark);
        draw_list.AddTriangleFilled(ImVec2(p.x, p.y + 20), ImVec2(p.x, p.y + 40), ImVec2(p.x + 20, p.y + 40), dark);
    }
    draw_list.AddRect(p, end, IM_COL32(76, 92, 102, 255), 2.0f, 0, 1.0f);
}

}  // namespace

// ImGui derives the window's identity only from the part starting at "###", so the visible text
// before it can change without losing the window's saved state.
const char* PropertiesWindowLabel() { return "\xEE\x80\x82  Properties###Properties"; }

// Must run inside an open ImGui window. User edits leave only through commands, which the caller
// has to carry out.
void DrawPropertiesContents(const model::Model& model, const model::Selection& selection,
                            std::vector<UiCommand>& commands, bool editing_available) {
    // The largest 64-bit number has 20 digits, so with the terminator it fits in 24 characters.
    char scope[24];
    std::snprintf(scope, sizeof scope, "%" PRIu64, model.GetSerial());
    // Widget identifiers depend on the model's serial, so the state of a half-edited field does
    // not carry over to another model.
    ImGui::PushID(scope);
    const std::vector<model::DrawingElement>& elements = selection.GetElements();
    if (elements.empty()) {
        constexpr const char* kHint = "Double-click a group or component to edit inside it.";
        // The hint below keeps its room: spacing, the separator, spacing and its lines.
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        // Measured with the available width as the wrap limit, so a narrow panel reserves room for
        // more lines.
        const float hint = ImGui::CalcTextSize(kHint, nullptr, false, ImGui::GetContentRegionAvail().x).y;
        // The last argument is the reserved height: a hint 17 high with a spacing of 4 gives 17 +
        // 1 + 16 = 34, the 1 being the separator.
        DrawPanelPlaceholder(static_cast<int>(PaintedIcon::Selection), "Nothing selected",
                             "Select an object, face, or edge to inspect its properties and materials.",
                             hint + 1 + 4 * spacing);
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        ImGui::PushStyleColor(ImGuiCol_Text, ToVec4(palette::kMutedText));
        ImGui::TextWrapped("%s", kHint);
        ImGui::PopStyleColor();
    } else {
        Heading(selection);
        Details(model, selection, commands, editing_available);
        // Changing axes applies to one component instance, so the button is left out for groups,
        // curves and multiple selections.
        if (elements.size() == 1 && !selection.GetSelectedCurve() &&
            IsLive(elements.front(), model::EntityKind::ComponentInstance)) {
            ChangeAxesButton(commands, editing_available);
        }
        Cards(selection);
    }
    ImGui::PopID();
}

// Must be called between BeginTable and EndTable of a table with two columns. The views need not
// end in a null character, so their lengths are passed along.
void DrawPropertyRow(std::string_view label, std::string_view value) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextDisabled("%.*s", static_cast<int>(label.size()), label.data());
    ImGui::TableSetColumnIndex(1);
    // A wrap position of 0 means the right edge of the column, so long values wrap instead of
    // being cut off.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(value.data(), value.data() + value.size());
    ImGui::PopTextWrapPos();
}

void DrawRenameRow(std::string_view label, const model::Entity& entity, std::string& name,
                   std::vector<UiCommand>& commands, bool enabled) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    // Moves the label down to line up with the text inside the framed input field.
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%.*s", static_cast<int>(label.size()), label.data());
    ImGui::TableSetColumnIndex(1);
    // The input has the same "##name" label in each row. The row label and the entity's id
    // together keep the Name and Definition fields of one instance apart.
    ImGui::PushID(label.data(), label.data() + label.size());
    // PushID takes an int, so only the low 32 bits of the id are used.
    ImGui::PushID(static_cast<int>(entity.GetId().value & 0xFFFFFFFFu));
    ImGui::SetNextItemWidth(-1);
    ImGui::BeginDisabled(!enabled);
    // With this flag the call returns true only when Enter is pressed, so leaving the field in
    // another way queues no command.
    if (ImGui::InputText("##name", &name, ImGuiInputTextFlags_EnterReturnsTrue) && enabled) {
        // The command needs a drawing element; when the entity cannot be turned into one, nothing
        // is queued.
        if (const auto element = model::DrawingElement::FromEntity(entity)) {
            commands.push_back(RenameCommand{*element, name});
        }
    }
    ImGui::EndDisabled();
    ItemTooltip("Press Enter to rename. Escape cancels.");
    ImGui::PopID();
    ImGui::PopID();
}

// Draws a caption row with an icon, then a bordered box with a swatch and the material's name. The
// height is worked out first, because the box needs it before its contents are laid out.
void DrawMaterialCard(std::string_view label, const std::optional<model::Material>& material,
                      const drawing::Color& default_color, bool mixed) {
    ImGui::Spacing();
    // The child window has a fixed name, so the label keeps a face's front and back cards from
    // sharing one identity.
    ImGui::PushID(label.data(), label.data() + label.size());
    const float font_size = ImGui::GetFontSize();
    DrawPaintedIcon(static_cast<int>(PaintedIcon::Material), ImGui::GetCursorScreenPos(), font_size,
                    ImGui::GetColorU32(ImGuiCol_TextDisabled));
    // Reserves the icon's square in the layout so that SameLine puts the caption beside it.
    ImGui::Dummy(ImVec2(font_size, font_size));
    ImGui::SameLine();
    ImGui::TextDisabled("%.*s", static_cast<int>(label.size()), label.data());

    // Mixed takes precedence over a given material. An absent or invalid material keeps the
    // default text, and a valid one without a name shows a dash.
    std::string name = "Default Material";
    if (mixed) {
        name = "Multiple Materials";
    } else if (material && material->IsValid()) {
        name = material->GetName();
        if (name.empty()) name = kEmDash;
    }
    // The lower limit of 1 matters in a very narrow panel: a wrap width of zero or less would
    // switch wrapping off and the measured height would be too small.
    const float wrap = std::max(ImGui::GetContentRegionAvail().x - 66 - ImGui::GetStyle().ItemSpacing.x, 1.0f);
    // The name is measured in the same font and size it is drawn with below, so the box fits the
    // wrapped lines. Without that font, one line of the current font is assumed.
    ImFont* semibold = FindFont(1, 17);
    const float text_height =
        semibold != nullptr ? semibold->CalcTextSizeA(17, FLT_MAX, wrap, name.c_str()).y : ImGui::GetFontSize();
    // The swatch sets the minimum: one line of 17 gives 40 + 28 = 68, while three lines give 51 +
    // 28 = 79. The 28 has to cover the padding of 12 above and below.
    const float height = std::max(text_height, kSwatch) + 28;

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 12));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(36 / 255.0f, 44 / 255.0f, 51 / 255.0f, 1));
    if (ImGui::BeginChild("Material card", ImVec2(0, height), true,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        const ImVec2 p = ImGui::GetCursorScreenPos();
        // An invalid material falls back to the default colour here, in step with the name chosen
        // above.
        const drawing::Color color = material && material->IsValid() ? ToDrawing(material->GetColor()) : default_color;
        DrawSwatch(*ImGui::GetWindowDrawList(), p, color, mixed);
        // The swatch was painted without taking up layout space; this reserves its square so the
        // name starts to its right.
        ImGui::Dummy(ImVec2(kSwatch, kSwatch));
        ImGui::SameLine();
        ImGui::BeginGroup();
        PushFont(1, 17);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(name.c_str());
        ImGui::PopTextWrapPos();
        PopFont();
        ImGui::EndGroup();
    }
    // Called outside the condition because ImGui requires EndChild whatever BeginChild returned.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::PopID();
}

// Suits lists that mix element kinds, as the material is looked up by each element's own kind.
void DrawElementsMaterialCard(std::string_view label, std::span<const model::DrawingElement> elements,
                              const drawing::Color& default_color) {
    const CardMaterial card = FirstAndMixed(elements, ElementMaterial);
    DrawMaterialCard(label, card.material, default_color, card.mixed);
}

std::optional<model::Material> ElementMaterial(const model::DrawingElement& element) {
    // Checked before the element is converted to a specific kind, so an invalid one reports no
    // material.
    if (!element.IsValid()) return std::nullopt;
    if (const auto edge = element.AsEdge()) return edge->GetMaterial();
    // A face reports only its front material here; the back one is available through
    // FaceBackMaterial.
    if (const auto face = element.AsFace()) return face->GetMaterial();
    if (const auto group = element.AsGroup()) return group->GetMaterial();
    if (const auto instance = element.AsComponentInstance()) return instance->GetMaterial();
    return std::nullopt;
}

// Accepts an element of another kind and returns nothing for it, so it can be passed to
// FirstAndMixed as it is.
std::optional<model::Material> FaceFrontMaterial(const model::DrawingElement& face) {
    if (const auto as_face = face.AsFace()) return as_face->GetMaterial();
    return std::nullopt;
}

// Has the same signature as FaceFrontMaterial, which lets FirstAndMixed compare either side with
// the same code.
std::optional<model::Material> FaceBackMaterial(const model::DrawingElement& face) {
    if (const auto as_face = face.AsFace()) return as_face->GetBackMaterial();
    return std::nullopt;
}

}  // namespace gui
