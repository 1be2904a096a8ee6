// Draws lists of overlay primitives (tool previews, guides, markers, the selection
// highlight, the context outline) over the model in three passes: filled world triangles
// on the model shader or stippled, lines and markers through the line renderer, screen
// primitives on top. Text labels are left to the user interface. Draw inside an open pass.
#pragma once

#include <array>
#include <expected>
#include <span>
#include <vector>

#include "cgmath/Point.h"
#include "drawing/FrameSnapshot.h"
#include "drawing/FrameTransforms.h"
#include "drawing/OverlayPrimitive.h"
#include "gfx/Types.h"
#include "render/LineRenderer.h"
#include "render/RenderError.h"
#include "render/StippleRenderer.h"

namespace render::detail {

struct OverlayRenderer {
    StippleRenderer stipple;
    gfx::Pipeline world_triangles_pipeline;   // "overlay-world-triangles": depth less-or-equal
    gfx::Pipeline screen_triangles_pipeline;  // "overlay-screen-triangles": always on top

    // Two triangle pipelines on the model shader (GpuVertex layout, no culling, no depth
    // write, alpha blending), then the stipple renderer. Errors (code 2, everything released):
    // "failed to create an overlay render pipeline", or the stipple renderer's error.
    std::expected<void, RenderError> Initialize(gfx::Shader model_shader, int sample_count);
    // Releases the stipple renderer, then destroys the two pipelines while the graphics layer
    // is set up; zeroes the ids.
    void Release();
};

// Draws world triangles (point triples) in exactly `color` (unlit, no fade) with `pipeline`,
// one of the overlay triangle pipelines, through a transient buffer "view-drawing-buffer".
// Nothing for an empty list or when that buffer is not valid.
void DrawOverlayTriangles(std::span<const cgmath::Point3<double>> points, const drawing::Color& color,
                          gfx::Pipeline pipeline, const FrameTransforms& transforms);

// The overlay passes: 0 after the model surfaces (world triangles when `fills_first` is set or
// stipple-filled), 1 after the edges (other world triangles, world lines, markers), 2 last
// (screen primitives of every kind). World lines are cut into dashes of their pattern; guide
// lines are first clipped to the frame's depth range. Other pass numbers draw nothing.
void DrawOverlayPrimitives(const LineRenderer& lines, const drawing::FrameSnapshot& snapshot,
                           const FrameTransforms& transforms, const OverlayRenderer& overlay,
                           std::span<const drawing::OverlayPrimitive> primitives, int pass, bool fills_first);

// A point in view pixels (origin top left, y down) as a world point just beyond the near
// plane (at depth max(0.001, 1.01 near) along the view direction) that projects onto it.
cgmath::Point3<double> ScreenPointToWorld(cgmath::Point2<float> point, const drawing::FrameSnapshot& snapshot,
                                          const FrameTransforms& transforms);

// The two segments (four points: horizontal pair, vertical pair) of a marker cross centred on
// `point` whose arms span `size` view pixels, in perspective and orthographic views alike.
std::array<cgmath::Point3<double>, 4> MarkerCross(const cgmath::Point3<double>& point, float size,
                                                  const drawing::FrameSnapshot& snapshot);

}  // namespace render::detail
