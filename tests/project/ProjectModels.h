// Models for the codec tests, built through the model builder, and a text
// form of a whole model that two models share exactly when they hold the same
// units, materials, definitions and per-context contents in the same order
// (entity ids aside).
#pragma once

#include <string>

#include "drawing/Camera.h"
#include "model/Model.h"

namespace project_test {

// Units {millimetres, 5 decimals, no suffix}; materials "Brick" and "Glass";
// definitions "Outer" (places "Part" once) and "Part" (the unit square face),
// so a definition is placed inside one listed before it. Root context:
//   - a 4 x 4 face at x 10..14 with a 2 x 2 hole, front Brick, back Glass:
//     8 vertices, 8 edges, 2 loops, 1 face;
//   - a circle of radius 1 about (20, 0, 0) in 24 edges as one full-circle arc
//     curve, with its disc face: 24 vertices, 24 edges, 1 loop, 1 face;
//   - an open polyline of 3 edges as one plain curve, its edges soft, smooth
//     and hidden (one flag each), the last painted Brick: 4 vertices, 3 edges;
//   - a group "G" of Part (90 degrees about +Z, moved by (1, 2, 3)), a hidden
//     component instance "I" of Part painted Glass, an instance "O" of Outer;
//   - a guide line and a guide point.
model::Model MakeRepresentativeModel();

// An orthographic camera looking at the origin from (5, -5, 5), +Z up, 30 degrees.
drawing::Camera MakeOrthographicCamera();

// Every stored property of the model, one line per entity, contexts in the
// project's order (root, then definitions in model order); doubles printed
// in their shortest exact form.
std::string Describe(const model::Model& model);

}  // namespace project_test
