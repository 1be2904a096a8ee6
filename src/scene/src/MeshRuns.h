// What meshing a run of consecutive faces or edges of one context gives,
// written once, in the vertex form of the finished mesh. Private to the scene
// module.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "cgmath/BBox3.h"
#include "drawing/MeshResource.h"
#include "scene/SceneError.h"

namespace scene::detail {

// Vertex and index counts must stay addressable by 32-bit indices.
inline constexpr std::uint64_t kIndexLimit = 0xFFFFFFFFu;

// Faces fall into six groups by kind and hidden state: 0-2 opaque, translucent
// and unpainted visible faces, 3-5 the same kinds of hidden faces.
inline constexpr int kGroupCount = 6;

inline SceneError IndexLimitError() { return SceneError{0, "render mesh exceeds 32-bit index limits"}; }

// The triangles of a run of consecutive faces, in face order, already in the
// form the mesh keeps them: per face group the run's vertices and its
// triangles' indices counted from the run's first vertex in that group (a
// block's part of a mesh held in parts is the run's lists as they are). The
// lists live in mesh memory, whose freed blocks the next build's runs reuse
// (fresh pages cost a fault each).
struct FaceRun {
    drawing::MeshFacePart lists;
    std::array<std::optional<cgmath::BBox3<double>>, kGroupCount> group_bounds;
    std::uint64_t triangles = 0;
    std::uint64_t skipped = 0;
    std::optional<SceneError> first_skip_error;
    bool over_limit = false;  // a group would need more than 32-bit indices
};

// The edges of a run of consecutive edges, in edge order, two vertices each
// in the visible or the hidden list (in mesh memory, as a face run's lists).
struct EdgeRun {
    drawing::MeshEdgePart lists;
    std::optional<cgmath::BBox3<double>> bounds;  // of the visible edges
};

}  // namespace scene::detail
