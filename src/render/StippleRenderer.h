// The stipple fill: overlay triangles (the selection highlight of faces among them) filled
// with a staggered grid of round dots whose size follows the pixel scale
// (render/StipplePattern.h has the CPU reference). Draw inside an open pass.
#pragma once

#include <expected>
#include <span>

#include "cgmath/Point.h"
#include "drawing/FrameSnapshot.h"
#include "drawing/FrameTransforms.h"
#include "drawing/OverlayPrimitive.h"
#include "gfx/Types.h"
#include "render/RenderError.h"

namespace render::detail {

struct StippleRenderer {
    gfx::Shader shader;             // "stipple_shader"
    gfx::Pipeline world_pipeline;   // "stipple-world-triangles": depth test less-or-equal
    gfx::Pipeline screen_pipeline;  // "stipple-screen-triangles": always on top

    // Creates the shader, then both pipelines (no culling, no depth write, alpha blending).
    // Errors (code 2, after releasing what was made): "failed to create stipple shader",
    // "failed to create stipple pipeline".
    std::expected<void, RenderError> Initialize(int sample_count);
    // Destroys the pipelines, then the shader, while the graphics layer is set up; zeroes the ids.
    void Release();

    // Fills world triangles (three points each; a trailing incomplete triple is not drawn) in
    // `color`, with the world pipeline when `world` is set, else the screen pipeline. The
    // points go into a transient buffer "stipple-triangle-vertices" destroyed before returning;
    // nothing is drawn for an empty list or when that buffer is not valid.
    void DrawTriangles(std::span<const cgmath::Point3<double>> points, const drawing::Color& color,
                       const drawing::FrameSnapshot& snapshot, const FrameTransforms& transforms, bool world) const;
};

}  // namespace render::detail
