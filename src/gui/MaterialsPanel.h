// The Materials panel: the Paint tool's source (a material, a custom colour or the
// default material) and every material of the model with its swatch, name, RGB and
// opacity. Clicks choose the paint material; a swatch also opens the "Edit material
// color" picker. It opens by itself when painting starts or the paint source changes
// while painting. Every action is one UiCommand appended to the frame's list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/UiCommand.h"
#include "gui/InterfaceState.h"
#include "model/Component.h"
#include "model/Model.h"

namespace gui {

// A material's name, or "Unnamed material" when it is empty.
std::string MaterialDisplayName(const model::Material& material);

// "#RRGGBB": each component clamped to [0, 1], times 255, rounded half away from zero.
std::string MaterialRgbText(const model::Color& color);
// "NN%": the alpha clamped to [0, 1], as a whole percentage.
std::string MaterialOpacityText(const model::Color& color);

class MaterialsPanel {
public:
    // Opens the window when painting starts or the paint source changes while
    // painting: sets `open` when due and remembers this frame's paint state.
    void FollowPaintSource(const InterfaceState& state, bool& open);
    // Everything inside the window, which the panel layout hosts, the colour popup
    // included.
    void DrawContents(const InterfaceState& state, const model::Model& model, std::vector<UiCommand>& commands);
    // The "Edit material color" popup.
    void DrawColorEditor(const InterfaceState& state, std::vector<UiCommand>& commands);

    bool paint_tool_was_active = false;
    std::optional<model::Material> seen_material;
    std::optional<model::Color> seen_color;
    bool open_editor = false;
    std::optional<model::Material> edited_material;  // empty: the custom paint colour
    model::Color edited_color{1, 1, 1, 1};
    std::uint64_t edited_model_serial = 0;
    // The colour picker's current gesture: a new one at each press of the left
    // button and on every frame it is not held, so only one held press folds.
    std::uint64_t color_gesture = 0;
};

// The window label: the Materials glyph, "  Materials", identity "Materials".
const char* MaterialsWindowLabel();

}  // namespace gui
