// The user's request to give a model material a new colour, as the Materials
// panel issues it: the material, the wanted RGBA colour and the gesture it belongs to.
#pragma once

#include <cstdint>

#include "model/Color.h"
#include "model/Component.h"

struct EditMaterialColorCommand {
    model::Material material;
    model::Color color;
    // One press of the mouse button held through a drag in the colour picker; edits
    // of one gesture fold into one undo step. 0: a gesture of its own.
    std::uint64_t gesture = 0;
};
