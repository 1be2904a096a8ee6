// One entry of a model's entity table: the kind, the deleted flag and the
// per-kind payload record. Payload alternatives are not numbered like kinds:
// curves and arc curves use alternatives 3 and 4, groups and component
// instances share PlacementData. Every id in a payload is an EntityId; an
// optional id is absent when nothing is set.
//
// A slot is as large as the common kinds need (vertices, edges, edge uses,
// loops, faces): the rare, large records (arc curves, placements) are held out
// of line, and a face's loops and a loop's edge uses are held inside the record
// while short. Read the common kinds with std::get / std::get_if; read any
// kind with GetPayload / GetPayloadIf / HoldsPayload below, which see through
// the out-of-line records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Color.h"
#include "model/Entity.h"
#include "model/Id.h"
#include "model/src/OptionalId.h"
#include "model/src/OutOfLine.h"
#include "model/src/SmallIdList.h"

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
    OptionalId material;
    OptionalId curve;  // the Curve or ArcCurve the edge belongs to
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
    SmallIdList<4> edge_uses;  // loop order
    EntityId face;
};

struct FaceData {
    SmallIdList<1> loops;  // outer loop first, then the holes
    OptionalId front_material;
    OptionalId back_material;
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
    OptionalId material;
    std::uint8_t hidden = 0;
};

struct MaterialData {
    std::string name;
    Color color;
};

using EntityPayload =
    std::variant<VertexData, GuideData, EdgeData, CurveData, OutOfLine<ArcCurveData>, EdgeUseData, LoopData, FaceData,
                 ComponentDefinitionData, OutOfLine<PlacementData>, MaterialData>;

// How a payload record of type T is held in EntityPayload.
template <typename T>
struct PayloadHolder {
    using type = T;
};
template <>
struct PayloadHolder<ArcCurveData> {
    using type = OutOfLine<ArcCurveData>;
};
template <>
struct PayloadHolder<PlacementData> {
    using type = OutOfLine<PlacementData>;
};

// Whether `payload` holds a record of type T.
template <typename T>
bool HoldsPayload(const EntityPayload& payload) {
    return std::holds_alternative<typename PayloadHolder<T>::type>(payload);
}
// The record of type T in `payload`, or null when it holds another.
template <typename T>
T* GetPayloadIf(EntityPayload* payload) {
    auto* held = std::get_if<typename PayloadHolder<T>::type>(payload);
    if constexpr (std::is_same_v<typename PayloadHolder<T>::type, T>) {
        return held;
    } else {
        return held == nullptr ? nullptr : &**held;
    }
}
template <typename T>
const T* GetPayloadIf(const EntityPayload* payload) {
    return GetPayloadIf<T>(const_cast<EntityPayload*>(payload));
}
// The record of type T in `payload`, which must hold one (std::bad_variant_access otherwise).
template <typename T>
T& GetPayload(EntityPayload& payload) {
    if constexpr (std::is_same_v<typename PayloadHolder<T>::type, T>) {
        return std::get<T>(payload);
    } else {
        return *std::get<typename PayloadHolder<T>::type>(payload);
    }
}
template <typename T>
const T& GetPayload(const EntityPayload& payload) {
    return GetPayload<T>(const_cast<EntityPayload&>(payload));
}

// The edges of a curve or arc curve record, in curve order; `payload` must hold one of the two.
inline std::vector<EntityId>& CurveEdges(EntityPayload& payload) {
    if (auto* arc = GetPayloadIf<ArcCurveData>(&payload)) return arc->edges;
    return std::get<CurveData>(payload).edges;
}
inline const std::vector<EntityId>& CurveEdges(const EntityPayload& payload) {
    if (const auto* arc = GetPayloadIf<ArcCurveData>(&payload)) return arc->edges;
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
static_assert(sizeof(EntitySlot) <= 56, "a slot holds the largest common payload and its two small fields");

constexpr std::uint32_t KindValue(EntityKind kind) { return static_cast<std::uint32_t>(kind); }

// The index of alternative T in EntityPayload.
template <typename T, std::size_t... I>
constexpr std::size_t PayloadIndexOf(std::index_sequence<I...>) {
    std::size_t index = sizeof...(I);
    ((index = std::is_same_v<std::variant_alternative_t<I, EntityPayload>, T> ? I : index), ...);
    return index;
}
template <typename T>
inline constexpr std::size_t kPayloadIndex =
    PayloadIndexOf<T>(std::make_index_sequence<std::variant_size_v<EntityPayload>>());

// Per EntityKind value, the index of the EntityPayload alternative its slots hold.
inline constexpr std::size_t kPayloadIndexOfKind[] = {
    kPayloadIndex<VertexData>,                // Vertex
    kPayloadIndex<EdgeData>,                  // Edge
    kPayloadIndex<CurveData>,                 // Curve
    kPayloadIndex<OutOfLine<ArcCurveData>>,   // ArcCurve
    kPayloadIndex<LoopData>,                  // Loop
    kPayloadIndex<EdgeUseData>,               // EdgeUse
    kPayloadIndex<FaceData>,                  // Face
    kPayloadIndex<ComponentDefinitionData>,   // ComponentDefinition
    kPayloadIndex<OutOfLine<PlacementData>>,  // ComponentInstance
    kPayloadIndex<OutOfLine<PlacementData>>,  // Group
    kPayloadIndex<MaterialData>,              // Material
    kPayloadIndex<GuideData>,                 // Guide
};
static_assert(std::size(kPayloadIndexOfKind) == static_cast<std::size_t>(EntityKind::Guide) + 1);
static_assert(std::ranges::all_of(kPayloadIndexOfKind,
                                  [](std::size_t index) { return index < std::variant_size_v<EntityPayload>; }));

// Whether `payload` holds the record that slots of `kind` carry (false for a
// kind value beyond the kinds). Defined here: validation asks it of every
// reference it follows.
inline bool PayloadMatchesKind(std::uint32_t kind, const EntityPayload& payload) {
    return kind < std::size(kPayloadIndexOfKind) && payload.index() == kPayloadIndexOfKind[kind];
}

// The hidden flag of an edge, face, group or component instance record; false
// for the other kinds, which have none.
bool PayloadHidden(const EntityPayload& payload);

}  // namespace model::detail
