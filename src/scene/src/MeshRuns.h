// What meshing a run of consecutive faces or edges of one context gives,
// kept compact until the runs are joined into the context's mesh. Private to
// the scene module.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "drawing/MeshResource.h"
#include "scene/SceneError.h"

namespace scene::detail {

// Vertex and index counts must stay addressable by 32-bit indices.
inline constexpr std::uint64_t kIndexLimit = 0xFFFFFFFFu;

// Faces fall into six groups by kind and hidden state: 0-2 opaque, translucent
// and unpainted visible faces, 3-5 the same kinds of hidden faces.
inline constexpr int kGroupCount = 6;

inline SceneError IndexLimitError() { return SceneError{0, "render mesh exceeds 32-bit index limits"}; }

// One triangulated face of a run. Its positions and indices follow those of
// the run's faces before it; the index values count from the face's first
// position. The look (normal, colours and flags) is that of all its vertices.
struct FaceRecord {
    cgmath::Point3<float> normal;
    std::uint32_t position_count = 0;
    std::uint32_t index_count = 0;
    std::uint8_t group = 0;
    std::uint8_t front_has_material = 0;
    std::uint8_t back_has_material = 0;
    drawing::Color front_color;
    drawing::Color back_color;
};

// The triangles of a run of consecutive faces, in face order. The lists live
// in mesh memory, whose freed blocks the next build's runs reuse (fresh pages
// cost a fault each).
struct FaceRun {
    drawing::MeshList<FaceRecord> faces;
    drawing::MeshList<cgmath::Point3<float>> positions;
    drawing::MeshList<std::uint32_t> indices;
    std::array<std::uint64_t, kGroupCount> group_vertices{};
    std::array<std::uint64_t, kGroupCount> group_indices{};
    std::array<std::optional<cgmath::BBox3<double>>, kGroupCount> group_bounds;
    std::uint64_t triangles = 0;
    std::uint64_t skipped = 0;
    std::optional<SceneError> first_skip_error;
    bool over_limit = false;  // a group would need more than 32-bit indices
};

// One edge of a run.
struct EdgeRecord {
    cgmath::Point3<float> start;
    cgmath::Point3<float> end;
    drawing::Color color;
    std::uint8_t has_material = 0;
    bool hidden = false;  // soft or hidden: drawn in the hidden list
};

// The edges of a run of consecutive edges, in edge order (in mesh memory, as
// a face run's lists).
struct EdgeRun {
    drawing::MeshList<EdgeRecord> edges;
    std::optional<cgmath::BBox3<double>> bounds;  // of the visible edges
    std::uint64_t visible_count = 0;
};

}  // namespace scene::detail
