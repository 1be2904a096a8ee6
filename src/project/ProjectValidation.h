// The rules a project buffer must meet beyond its structure, so that the model
// builder only ever receives references that resolve: index ranges, arcs that
// agree with their vertices, loops owned exactly once, placements that can be
// inverted, and definitions that nest without cycles. The decoder runs them on
// every file before building anything; the encoder runs them on its own output.
// They only read (the buffer must already have passed the verifier or come
// straight from the builder) and report the first broken rule.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "drawing/Camera.h"
#include "project/project_generated.h"

namespace project {

// Deepest chain of definitions, each placing the next, that a file may hold.
inline constexpr std::size_t kMaxDefinitionNesting = 256;

// Checks one drawing context (`entities`, of the same buffer as `project`), in
// this order, returning the first message:
//   vertices finite ("Project contains a nonfinite vertex") and within
//     cgmath::kCoordinateLimit (cgmath::kCoordinateLimitMessage);
//   edge vertex and material references ("Project contains an invalid edge reference");
//   curves: non-empty, each edge in range and in at most one curve once, arcs
//     with a finite frame, radius > 0, a unit frame within 1e-6, an increasing
//     sweep of at most 2 pi, vertices within max(radius, 1) * 1e-6 of the circle
//     and of its plane, end points at the stored angles, a closed full circle;
//   loops non-empty with edges in range; faces with loops, valid materials and
//     every loop owned exactly once; placements with a definition and material
//     in range, 12 finite transform values, a UTF-8 name, |det| > 1e-15 and an
//     origin within the coordinate limit (its message);
//   guides with a finite position and direction (a zero direction is a point),
//     the position within the coordinate limit (its message).
std::optional<std::string> ValidateProjectGeometry(const schema::Entities& entities, const schema::Project& project);

// Walks the definitions depth first (iteratively, with an explicit stack):
// "Project contains cyclic component definitions" when a definition places
// itself directly or through others, "Project component nesting exceeds the
// supported depth of 256" for a deeper chain; then counts the occurrences the
// root's placements make, nested ones included, and refuses more than
// model::kMaxPlacedCopies with model::PlacedCopiesMessage. Cost: one visit per
// placement, however many occurrences they make.
std::optional<std::string> ValidateProjectDefinitionGraph(const schema::Project& project);

// Finite eye, target and up; |up|^2 and |target - eye|^2 above 1e-20; the view
// direction not parallel to up; 0 < field of view < 180 degrees.
bool IsValidProjectCamera(const drawing::Camera& camera);

}  // namespace project
