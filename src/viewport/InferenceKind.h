// The 31 reasons an input point can sit where it sits (endpoint, on edge, on the
// red axis, ...): their numbers, identifiers, display names, the degrees of
// freedom each leaves and which are shown with the point marker. Pure table
// lookups; nothing here knows about points or models.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace viewport {

// 1 to 31. Zero and numbers above 31 are not kinds: they have no name, leave
// three degrees of freedom and are never marker kinds.
using InferenceKind = std::uint32_t;

// The kinds the solver produces, by name.
namespace inference_kind {
inline constexpr InferenceKind kOrigin = 1;
inline constexpr InferenceKind kComponentOrigin = 2;
inline constexpr InferenceKind kEndpoint = 3;
inline constexpr InferenceKind kIntersection = 4;
inline constexpr InferenceKind kMidpoint = 5;
inline constexpr InferenceKind kOnEdge = 7;
inline constexpr InferenceKind kOnFace = 8;
inline constexpr InferenceKind kCenter = 9;
inline constexpr InferenceKind kGuidePoint = 10;
inline constexpr InferenceKind kOnLine = 11;
inline constexpr InferenceKind kRedAxis = 14;
inline constexpr InferenceKind kGreenAxis = 15;
inline constexpr InferenceKind kBlueAxis = 16;
inline constexpr InferenceKind kFromPoint = 17;
inline constexpr InferenceKind kFree = 31;
inline constexpr InferenceKind kCount = 31;
}  // namespace inference_kind

namespace detail {

// Between two names of a label: space, MIDDLE DOT (U+00B7, bytes C2 B7), space.
inline constexpr std::string_view kInferenceLabelSeparator = " \xC2\xB7 ";

// Lower-case name under which a kind leaves the viewport ("endpoint",
// "red_axis", ...); empty outside 1..31.
std::string_view InferenceKindIdentifier(InferenceKind kind);
// What the user reads ("On Red Axis"); empty for Free (31) and outside 1..31.
std::string InferenceKindDisplayName(InferenceKind kind);
// Degrees of freedom the kind leaves: 0 point, 1 line, 2 plane; 3 outside 1..31.
int InferenceKindDegreesOfFreedom(InferenceKind kind);
// True exactly for 1, 3, 4, 5, 7, 8 and 10: the kinds drawn with a point marker.
bool IsMarkerInferenceKind(InferenceKind kind);

// The non-empty display names in list order joined by " · " (space, U+00B7 as
// the bytes C2 B7, space). Kinds without a name add neither name nor separator.
std::string BuildInferenceLabel(const std::vector<std::uint32_t>& kinds);
// 3, lowered to the smallest table value of the listed kinds (3 for an empty list).
int InferenceDegreesOfFreedom(const std::vector<std::uint32_t>& kinds);

}  // namespace detail
}  // namespace viewport
