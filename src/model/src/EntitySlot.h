// One entry of a model's entity table: the kind, the deleted flag and the
// per-kind payload record. Payload alternatives are not numbered like kinds:
// curves and arc curves use alternatives 3 and 4, groups and component
// instances share PlacementData. Every id in a payload is an EntityId; an
// optional id is absent when nothing is set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Color.h"
#include "model/Entity.h"
#include "model/Id.h"

namespace model::detail {

struct VertexData {
    cgmath::Point3<double> position;
};

struct GuideData {
    cgmath::Point3<double> position;
    cgmath::Point3<double> direction;  // exactly zero for a guide point
};

struct EdgeData {
    EntityId start;
    EntityId end;
    std::optional<EntityId> material;
    std::optional<EntityId> curve;  // the Curve or ArcCurve the edge belongs to
    std::uint8_t soft = 0;
    std::uint8_t smooth = 0;
    std::uint8_t hidden = 0;
};

struct CurveData {
    std::vector<EntityId> edges;  // curve order
};

struct ArcCurveData {
    std::vector<EntityId> edges;  // curve order
    cgmath::Point3<double> center;
    double radius = 0;
    cgmath::Point3<double> normal;  // of the arc's plane
    cgmath::Point3<double> x_axis;  // direction of angle 0
    double start_angle = 0;
    double end_angle = 0;
    std::uint8_t full_circle = 0;
};

struct EdgeUseData {
    EntityId edge;
    std::uint8_t reversed = 0;  // runs from the edge's end to its start
    EntityId loop;              // invalid while a face is being built
    EntityId face;
};

struct LoopData {
    std::vector<EntityId> edge_uses;  // loop order
    EntityId face;
};

struct FaceData {
    std::vector<EntityId> loops;  // outer loop first, then the holes
    std::optional<EntityId> front_material;
    std::optional<EntityId> back_material;
    std::uint8_t hidden = 0;
};

struct ComponentDefinitionData {
    std::string name;
    std::uint64_t context = 0;  // index of the definition's own drawing context
};

// Component instances and groups.
struct PlacementData {
    std::string name;
    EntityId definition;
    cgmath::Affine3<double> transform;
    std::optional<EntityId> material;
    std::uint8_t hidden = 0;
};

struct MaterialData {
    std::string name;
    Color color;
};

using EntityPayload = std::variant<VertexData, GuideData, EdgeData, CurveData, ArcCurveData, EdgeUseData, LoopData,
                                   FaceData, ComponentDefinitionData, PlacementData, MaterialData>;

// The edges of a curve or arc curve record, in curve order; `payload` must hold one of the two.
inline std::vector<EntityId>& CurveEdges(EntityPayload& payload) {
    if (auto* arc = std::get_if<ArcCurveData>(&payload)) return arc->edges;
    return std::get<CurveData>(payload).edges;
}
inline const std::vector<EntityId>& CurveEdges(const EntityPayload& payload) {
    if (const auto* arc = std::get_if<ArcCurveData>(&payload)) return arc->edges;
    return std::get<CurveData>(payload).edges;
}

struct EntitySlot {
    EntitySlot() = default;
    EntitySlot(std::uint32_t kind_value, std::uint8_t deleted_flag, EntityPayload payload_record)
        : payload(std::move(payload_record)), deleted(deleted_flag), kind(kind_value) {}

    // The payload comes first so that the two small fields fill its tail padding.
    [[no_unique_address]] EntityPayload payload;
    std::uint8_t deleted = 0;   // set by erasing; the slot is never removed
    std::uint32_t kind = 0;     // EntityKind value 0-11
};

constexpr std::uint32_t KindValue(EntityKind kind) { return static_cast<std::uint32_t>(kind); }

// Whether `payload` holds the record that slots of `kind` carry.
bool PayloadMatchesKind(std::uint32_t kind, const EntityPayload& payload);

}  // namespace model::detail
