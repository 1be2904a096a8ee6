// The Properties panel (filled in next).
#include "gui/PropertiesPanel.h"

namespace gui {

const char* PropertiesWindowLabel() { return "\xEE\x80\x82  Properties###Properties"; }

void DrawPropertiesPanel(const model::Model&, const model::Selection&, bool&, std::vector<UiCommand>&, bool) {}
void DrawPropertiesContents(const model::Model&, const model::Selection&, std::vector<UiCommand>&, bool) {}
void DrawPropertyRow(std::string_view, std::string_view) {}
void DrawRenameRow(std::string_view, const model::Entity&, std::string&, std::vector<UiCommand>&, bool) {}
void DrawMaterialCard(std::string_view, const std::optional<model::Material>&, const drawing::Color&, bool) {}
void DrawElementsMaterialCard(std::string_view, std::span<const model::DrawingElement>, const drawing::Color&) {}
std::optional<model::Material> ElementMaterial(const model::DrawingElement&) { return std::nullopt; }
std::optional<model::Material> FaceFrontMaterial(const model::DrawingElement&) { return std::nullopt; }
std::optional<model::Material> FaceBackMaterial(const model::DrawingElement&) { return std::nullopt; }

}  // namespace gui
