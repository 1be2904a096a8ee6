// The shared geometric tolerances. A literal tolerance elsewhere is a one-off
// value of a single rule and carries a comment saying so.
#pragma once

namespace cgmath {

// Lengths and point equality, in metres.
inline constexpr double kLengthTolerance = 1e-9;
// Squared lengths, in square metres.
inline constexpr double kLengthSquaredTolerance = 1e-18;
// Length of an unnormalised (Newell) normal below which a polygon has no normal.
inline constexpr double kNormalLengthTolerance = 1e-12;
// |dot| of two unit normals at or above which they count as parallel.
inline constexpr double kParallelDot = 0.999999999;
// |determinant| at or below which a stored transform counts as singular.
inline constexpr double kSingularDeterminant = 1e-15;
// Largest distance of a sample point from the boundary beside which it is placed, in metres.
inline constexpr double kSampleOffset = 1e-7;
// Widening of each side of a query box before box-overlap tests, in metres: twice the
// length tolerance, so no point within tolerance of a box is missed.
inline constexpr double kBoxWidening = 2e-9;

}  // namespace cgmath
