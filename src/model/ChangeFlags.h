// What kind of change an edit made in a drawing context. Every edit records
// these bits per context it touched; operations and change sets OR them, and
// scene builders and bounds caches decide from them what to rebuild.
#pragma once

#include <cstdint>

namespace model {

// A u8 bit set; the members are the single bits and the masks consumers test.
struct ChangeFlags {
    static constexpr std::uint8_t None = 0x00;
    // Vertices, edges, faces, loops, curves or guides created, moved or erased.
    static constexpr std::uint8_t Geometry = 0x01;
    // A group or component instance created, erased, moved or replaced.
    static constexpr std::uint8_t Placement = 0x02;
    // A face side, container or material colour painted.
    static constexpr std::uint8_t Appearance = 0x04;
    // Recorded with Geometry or Placement by every edit that can move the context's bounds.
    static constexpr std::uint8_t Bounds = 0x08;
    // A hidden flag set or cleared.
    static constexpr std::uint8_t Visibility = 0x10;
    // Names and model-wide settings (unit settings: operation flags only, no context).
    static constexpr std::uint8_t Properties = 0x20;

    // A context whose flags hold any of these is rebuilt by the render scene builder.
    static constexpr std::uint8_t RenderRebuild = Geometry | Appearance | Visibility;
    // ... by the query scene builder.
    static constexpr std::uint8_t QueryRebuild = Geometry | Appearance;
    // Any of these makes a context's total bounds stale.
    static constexpr std::uint8_t BoundsStale = Geometry | Placement | Bounds;
};

}  // namespace model
