// Plain records of one drawing context's vertices, edges, loops and faces, in
// the context's own order, for codecs that write a whole model: read straight
// from the entity table under one lock instead of through a weak handle and a
// slot lookup per accessor. A record names other entities by id only; a
// reference is copied as the model holds it (a codec checks that it lands in
// the lists it writes). Erased entities are left out, as the handle lists
// leave them out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point.h"
#include "model/Entities.h"
#include "model/Id.h"

namespace model {

struct ContextRecords {
    struct Edge {
        EntityId id;
        EntityId start;
        EntityId end;
        std::optional<EntityId> material;
        std::optional<EntityId> curve;
        bool soft = false;
        bool smooth = false;
        bool hidden = false;
    };
    struct EdgeUse {
        EntityId edge;
        bool reversed = false;
    };
    struct Loop {
        EntityId id;
        std::uint32_t first_use = 0;  // into `edge_uses`
        std::uint32_t use_count = 0;
    };
    struct Face {
        EntityId id;
        std::uint32_t first_loop = 0;  // into `face_loops`; outer loop first
        std::uint32_t loop_count = 0;
        std::optional<EntityId> front_material;
        std::optional<EntityId> back_material;
        bool hidden = false;
    };

    std::vector<EntityId> vertex_ids;
    std::vector<cgmath::Point3<double>> positions;  // one per vertex id
    std::vector<Edge> edges;
    std::vector<Loop> loops;
    std::vector<EdgeUse> edge_uses;  // loop after loop, each in loop order
    std::vector<Face> faces;
    std::vector<EntityId> face_loops;  // face after face

    std::span<const EdgeUse> UsesOf(const Loop& loop) const {
        return std::span(edge_uses).subspan(loop.first_use, loop.use_count);
    }
    std::span<const EntityId> LoopsOf(const Face& face) const {
        return std::span(face_loops).subspan(face.first_loop, face.loop_count);
    }
};

// The records of `context`; empty for a gone model or a dead context.
ContextRecords ReadContextRecords(const Entities& context);

}  // namespace model
