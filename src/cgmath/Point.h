// Plain point and vector values shared by every module: 3-D points and directions
// in metres, 2-D points in a plane's frame or in screen pixels. No invariants.
#pragma once

#include <cmath>

namespace cgmath {

// An aggregate with zeroed members, so Point3<T>{} is the origin and {x, y, z} fills it in order.
template <typename T>
struct Point3 {
    T x{};
    T y{};
    T z{};

    friend constexpr Point3 operator+(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Point3 operator-(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Point3 operator-(const Point3& a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Point3 operator*(const Point3& a, T s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Point3 operator*(T s, const Point3& a) { return {a.x * s, a.y * s, a.z * s}; }
    // No zero test: with a floating-point T, dividing by zero gives infinities, or NaN where the
    // component is zero too.
    friend constexpr Point3 operator/(const Point3& a, T s) { return {a.x / s, a.y / s, a.z / s}; }
    constexpr Point3& operator+=(const Point3& b) { x += b.x; y += b.y; z += b.z; return *this; }
    constexpr Point3& operator-=(const Point3& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    // s is a copy, so p *= p.x scales all three components by the old x.
    constexpr Point3& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
    // Exact comparison; NaN is unequal to itself and -0 equals 0.
    friend constexpr bool operator==(const Point3& a, const Point3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

// No conversion to or from Point3 exists, so moving between a plane's frame and space is an
// explicit step at the caller.
template <typename T>
struct Point2 {
    T x{};
    T y{};

    friend constexpr Point2 operator+(const Point2& a, const Point2& b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point2 operator-(const Point2& a, const Point2& b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Point2 operator-(const Point2& a) { return {-a.x, -a.y}; }
    friend constexpr Point2 operator*(const Point2& a, T s) { return {a.x * s, a.y * s}; }
    friend constexpr Point2 operator*(T s, const Point2& a) { return {a.x * s, a.y * s}; }
    friend constexpr Point2 operator/(const Point2& a, T s) { return {a.x / s, a.y / s}; }
    constexpr Point2& operator+=(const Point2& b) { x += b.x; y += b.y; return *this; }
    constexpr Point2& operator-=(const Point2& b) { x -= b.x; y -= b.y; return *this; }
    friend constexpr bool operator==(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }
};

// Equals the signed length of a along b only when b is unit length, which Plane3's signed distance
// relies on.
template <typename T>
constexpr T Dot(const Point3<T>& a, const Point3<T>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Order matters: x cross y, {1, 0, 0} and {0, 1, 0}, gives {0, 0, 1}, and swapping them flips the
// sign.
template <typename T>
constexpr Point3<T> Cross(const Point3<T>& a, const Point3<T>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Needs no square root, so it stays constexpr; compare it with a squared tolerance, 1e-18 for a
// length of 1e-9.
template <typename T>
constexpr T LengthSquared(const Point3<T>& a) { return Dot(a, a); }

// The squares are summed before the root, so a double component of 1e200 gives infinity although
// it is finite itself.
template <typename T>
T Length(const Point3<T>& a) { return std::sqrt(Dot(a, a)); }

template <typename T>
T Distance(const Point3<T>& a, const Point3<T>& b) { return Length(a - b); }

// a scaled to unit length; non-finite for a zero or non-finite a.
template <typename T>
Point3<T> Normalized(const Point3<T>& a) { return a / Length(a); }

// From (1, 2, 3) to (4, 6, 3) this gives 9 + 16 + 0 = 25, where Distance gives 5.
template <typename T>
constexpr T DistanceSquared(const Point3<T>& a, const Point3<T>& b) { return LengthSquared(a - b); }

// Tests each component rather than the length, so large finite vectors whose squares overflow
// still pass.
template <typename T>
bool IsFinite(const Point3<T>& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

template <typename T>
constexpr T Dot(const Point2<T>& a, const Point2<T>& b) { return a.x * b.x + a.y * b.y; }

// z of the 3-D cross product: twice the signed area of (0, a, b), positive when b is counter-clockwise of a.
template <typename T>
constexpr T Cross(const Point2<T>& a, const Point2<T>& b) { return a.x * b.y - a.y * b.x; }

template <typename T>
constexpr T LengthSquared(const Point2<T>& a) { return Dot(a, a); }

template <typename T>
T Length(const Point2<T>& a) { return std::sqrt(Dot(a, a)); }

template <typename T>
bool IsFinite(const Point2<T>& a) { return std::isfinite(a.x) && std::isfinite(a.y); }

// Negative and zero values are accepted; a frame snapshot with a zero framebuffer component draws
// nothing.
template <typename T>
struct Size {
    T width{};
    T height{};
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

}  // namespace cgmath
