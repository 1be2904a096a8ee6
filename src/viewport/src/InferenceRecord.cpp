/*
 * Converts a candidate, whose fields are mostly optional, into the record type that belongs to its
 * kind. A table built at compile time holds one maker function per kind; each maker picks a Fill
 * overload by tag and constructs the variant alternative at its own index. This works only while
 * alternative k - 1 of InferenceRecord is the type for kind k. Reference sources take a separate,
 * shorter route, as they already hold record data.
 */
#include "viewport/InferenceRecord.h"

#include <array>
#include <utility>

#include "viewport/Candidate.h"

namespace viewport::detail {
namespace {

// ---- record of one alternative from a candidate's fields of the same names
template <typename T>
struct Tag {};

// Absent optional fields become default-constructed values here and in the Fill overloads, so a
// record does not tell missing from default.
model::InstancePath PathOf(const Candidate& c) { return c.path.value_or(model::InstancePath{}); }

// The tag argument carries only a type. It lets overload resolution choose the Fill for an
// alternative, including whole template families such as this one.
template <InferenceKind Kind>
KindOnlyData<Kind> Fill(Tag<KindOnlyData<Kind>>, const Candidate&) {
    return {};
}
OriginData Fill(Tag<OriginData>, const Candidate& c) { return {PathOf(c), c.transform}; }
EndpointData Fill(Tag<EndpointData>, const Candidate& c) {
    return {c.vertex.value_or(model::Vertex{}), c.edge.value_or(model::Edge{}), PathOf(c), c.transform};
}
template <InferenceKind Kind>
EdgeData<Kind> Fill(Tag<EdgeData<Kind>>, const Candidate& c) {
    return {c.edge.value_or(model::Edge{}), PathOf(c), c.transform};
}
OnFaceData Fill(Tag<OnFaceData>, const Candidate& c) {
    return {c.face.value_or(model::Face{}), PathOf(c), c.transform, c.normal.value_or(cgmath::Point3<double>{})};
}
template <InferenceKind Kind>
AxisData<Kind> Fill(Tag<AxisData<Kind>>, const Candidate& c) {
    return {c.line_origin, c.line_direction};
}
// The solver puts the real reference in where it builds a From Point record.
FromPointData Fill(Tag<FromPointData>, const Candidate&) { return {}; }
FreeData Fill(Tag<FreeData>, const Candidate& c) { return {PathOf(c), c.transform}; }

template <std::size_t Index>
InferenceRecord MakeAlternative(const Candidate& c) {
    using Alternative = std::variant_alternative_t<Index, InferenceRecord>;
    // Constructing by index, not by type, ties the result to the table position and so to the
    // kind.
    return InferenceRecord(std::in_place_index<Index>, Fill(Tag<Alternative>{}, c));
}

using RecordMaker = InferenceRecord (*)(const Candidate&);

template <std::size_t... Index>
constexpr std::array<RecordMaker, sizeof...(Index)> MakeRecordMakers(std::index_sequence<Index...>) {
    // Expands to one function pointer per index, in ascending order.
    return {&MakeAlternative<Index>...};
}

// A kind count larger than the number of variant alternatives fails to compile here.
constexpr auto kRecordMakers = MakeRecordMakers(std::make_index_sequence<inference_kind::kCount>{});

}  // namespace

InferenceKind GetSourceKind(const ReferencePoint::Source& source) {
    // Entries follow the order of the alternatives in ReferencePoint::Source; a new alternative
    // there needs its kind at the same place here.
    constexpr InferenceKind kSourceKinds[] = {inference_kind::kOrigin, inference_kind::kEndpoint,
                                              inference_kind::kMidpoint, inference_kind::kIntersection};
    return kSourceKinds[source.index()];
}

InferenceRecord MakeSourceRecord(const ReferencePoint::Source& source) {
    // The held data is copied, and its type alone selects the record alternative.
    return std::visit([](const auto& data) { return InferenceRecord(data); }, source);
}

InferenceRecord MakeInferenceRecord(const Candidate& candidate) {
    // An out-of-range kind gives an empty Free record, whereas a candidate of kind Free keeps its
    // path and transform.
    if (candidate.kind == 0 || candidate.kind > inference_kind::kCount) return FreeData{};
    return kRecordMakers[candidate.kind - 1](candidate);
}

}  // namespace viewport::detail
