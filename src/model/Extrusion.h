// What a push/pull of a face gives back. The operation itself is Face::Extrude (Geometry.h):
// it plans the solid a face sweeps over a signed distance and publishes it in the open
// operation, reusing coinciding vertices and edges; a refusal leaves the model unchanged.
#pragma once

#include <optional>

#include "model/Geometry.h"

namespace model {

struct ExtrusionResult {
    // The moved copy of the pushed face; the pushed face itself when nothing was written;
    // empty when no cap was made (a through-cut or a collapsed solid).
    std::optional<Face> face;
    // No cap face was created.
    bool cap_removed = false;
};

}  // namespace model
