// The user's request to give a model material a new colour, as the Materials
// panel issues it: the material and the wanted RGBA colour.
#pragma once

#include "model/Color.h"
#include "model/Component.h"

struct EditMaterialColorCommand {
    model::Material material;
    model::Color color;
};
