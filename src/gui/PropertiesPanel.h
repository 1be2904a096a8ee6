// The Properties panel: what the selection is (count and kind), its measures (length,
// area, segments), the names of groups, instances and definitions edited in place, the
// Change Axes action, and cards of the materials the selection carries. Every edit
// becomes a command; the panel keeps nothing of its own but its open flag.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "application/UiCommand.h"
#include "drawing/OverlayPrimitive.h"
#include "model/Component.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/Selection.h"

namespace gui {

// "<glyph>  Properties###Properties": the window's title and identity.
const char* PropertiesWindowLabel();

// The contents alone, inside the current window (the panel layout's tab).
void DrawPropertiesContents(const model::Model& model, const model::Selection& selection,
                            std::vector<UiCommand>& commands, bool editing_available);

// --- rows of the "Entity details" table
void DrawPropertyRow(std::string_view label, std::string_view value);
// A name field; Enter appends RenameCommand {entity, text}, even for an unchanged name.
void DrawRenameRow(std::string_view label, const model::Entity& entity, std::string& name,
                   std::vector<UiCommand>& commands, bool enabled);

// --- material cards: the swatch (the default colour without a material, a checker
// when mixed) and the name ("Multiple Materials", the name or an em dash, "Default Material")
void DrawMaterialCard(std::string_view label, const std::optional<model::Material>& material,
                      const drawing::Color& default_color, bool mixed);
// The first element's material, mixed when a later one differs.
void DrawElementsMaterialCard(std::string_view label, std::span<const model::DrawingElement> elements,
                              const drawing::Color& default_color);

// An edge's material, a face's front, a group's or instance's; nothing for other kinds
// and for elements that are no longer live.
std::optional<model::Material> ElementMaterial(const model::DrawingElement& element);
std::optional<model::Material> FaceFrontMaterial(const model::DrawingElement& face);
std::optional<model::Material> FaceBackMaterial(const model::DrawingElement& face);

}  // namespace gui
