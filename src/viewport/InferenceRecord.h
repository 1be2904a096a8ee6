// The reasons an input point carries, as values: one record type per inference
// kind (what it snapped to, in which context, with which line or reference),
// the tagged union of them whose 1-based alternative number is the kind, and
// the result record of a solve that an input point owns. Plain values; the
// handles inside hold the model weakly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Geometry.h"
#include "model/InstancePath.h"
#include "viewport/InferenceKind.h"

namespace viewport::detail {

// Kinds whose record carries nothing but the kind itself.
template <InferenceKind Kind>
struct KindOnlyData {};

// The snapped context: the instance path (leaf: the snapped element, or the
// editing context itself) and the world transform of that context.
struct OriginData {
    model::InstancePath path;
    cgmath::Affine3<double> transform;
};
struct EndpointData {
    model::Vertex vertex;
    model::Edge edge;
    model::InstancePath path;
    cgmath::Affine3<double> transform;
};
// An edge-borne snap: an intersection (the first edge of the crossing pair), a
// midpoint or a point on an edge.
template <InferenceKind Kind>
struct EdgeData {
    model::Edge edge;
    model::InstancePath path;
    cgmath::Affine3<double> transform;
};
using IntersectionData = EdgeData<inference_kind::kIntersection>;
using MidpointData = EdgeData<inference_kind::kMidpoint>;
using OnEdgeData = EdgeData<inference_kind::kOnEdge>;
struct OnFaceData {
    model::Face face;
    model::InstancePath path;
    cgmath::Affine3<double> transform;
    cgmath::Point3<double> normal;  // world normal of the face (zero when unknown)
};
// A point on the red, green or blue axis line through line_origin.
template <InferenceKind Kind>
struct AxisData {
    cgmath::Point3<double> line_origin;
    cgmath::Point3<double> line_direction;  // not normalised
};
struct FreeData {
    model::InstancePath path;
    cgmath::Affine3<double> transform;
};

// The point a snap was carried away from onto a locked axis: where it was,
// what it was, and the axis (14, 15, 16) when the step ran along one.
struct ReferencePoint {
    // Alternatives in this order: origin, endpoint, midpoint, intersection.
    using Source = std::variant<OriginData, EndpointData, MidpointData, IntersectionData>;

    cgmath::Point3<double> position;
    Source source;  // default: origin with an empty path and the identity
    std::optional<std::uint32_t> axis;
};
// The kind (1, 3, 5 or 4) of a reference's source.
InferenceKind GetSourceKind(const ReferencePoint::Source& source);

struct FromPointData {
    ReferencePoint reference;
};

// Alternative k - 1 belongs to kind k.
using InferenceRecord = std::variant<
    OriginData, KindOnlyData<2>, EndpointData, IntersectionData, MidpointData, KindOnlyData<6>, OnEdgeData,
    OnFaceData, KindOnlyData<9>, KindOnlyData<10>, KindOnlyData<11>, KindOnlyData<12>, KindOnlyData<13>,
    AxisData<inference_kind::kRedAxis>, AxisData<inference_kind::kGreenAxis>, AxisData<inference_kind::kBlueAxis>,
    FromPointData, KindOnlyData<18>, KindOnlyData<19>, KindOnlyData<20>, KindOnlyData<21>, KindOnlyData<22>,
    KindOnlyData<23>, KindOnlyData<24>, KindOnlyData<25>, KindOnlyData<26>, KindOnlyData<27>, KindOnlyData<28>,
    KindOnlyData<29>, KindOnlyData<30>, FreeData>;
static_assert(std::variant_size_v<InferenceRecord> == inference_kind::kCount);

inline InferenceKind GetInferenceKind(const InferenceRecord& record) {
    return static_cast<InferenceKind>(record.index() + 1);
}

// The record of the same kind holding a reference's source data.
InferenceRecord MakeSourceRecord(const ReferencePoint::Source& source);

// What a solve found for one cursor position; the payload of an input point.
// A default record is the fresh one: nothing determined.
struct InputPointData {
    bool valid = false;
    bool pinned = false;  // set only by InputPoint::CopyFrom
    cgmath::Point3<double> position;
    std::vector<InferenceRecord> inferences;  // in the order of the point's kinds
    std::optional<OnFaceData> face;           // the face under the cursor in front of or at the point
    std::uint32_t path_depth = 0;             // container steps of the winning snap's path
    std::int32_t degrees_of_freedom = 3;
    std::string label;
};

}  // namespace viewport::detail
