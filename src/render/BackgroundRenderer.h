// What the viewport draws behind and around the model: the sky (or the studio backdrop)
// filling the viewport, and the reference axes of the editing context, red, green and blue
// lines through its origin, dashed on their negative halves. Draw inside an open pass.
#pragma once

#include <expected>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "drawing/FrameTransforms.h"
#include "gfx/Types.h"
#include "render/RenderError.h"

namespace render::detail {

// One full-viewport triangle at the far plane; its fragment stage computes the sky colour
// from the view ray (render/SkyParameters.h has the CPU reference).
struct SkyRenderer {
    gfx::Buffer vertex_buffer;  // "sky-background-vertices"
    gfx::Shader shader;         // "sky_shader"
    gfx::Pipeline pipeline;     // "sky-background-pipeline"

    // Creates buffer, shader, pipeline; stops at the first that is not valid, releases what was
    // made and returns code 2 with "failed to create the sky background buffer" / "... shader" /
    // "... pipeline".
    std::expected<void, RenderError> Initialize(int sample_count);
    // Destroys pipeline, shader and buffer while the graphics layer is set up; zeroes the ids.
    void Release();
    // Draws the sky, or the studio backdrop when `studio`; no depth test, no depth write.
    void Draw(const FrameTransforms& transforms, bool studio) const;
};

// Six lines from one constant 12-vertex buffer; their NDC end points come from a uniform
// block each frame (ProjectReferenceAxes). Drawn without depth test.
struct ReferenceAxesRenderer {
    gfx::Buffer vertex_buffer;  // "reference-axes-vertices"
    gfx::Shader shader;         // "axes_shader"
    gfx::Pipeline pipeline;     // "reference-axes-pipeline"

    // As SkyRenderer, with "failed to create the reference axes buffer" / "... shader" / "... pipeline".
    std::expected<void, RenderError> Initialize(int sample_count);
    void Release();
    // `framebuffer_size` in pixels; `context_transform` the editing context's world transform.
    // The negative halves show 2 pixels and skip 3, counted from the origin's pixel.
    void Draw(const FrameTransforms& transforms, cgmath::Size<int> framebuffer_size,
              const cgmath::Affine3<double>& context_transform) const;
};

struct BackgroundRenderer {
    SkyRenderer sky;
    ReferenceAxesRenderer axes;

    // The sky, then (only when it succeeded) the axes; when the axes fail both are released
    // and the axes' error is returned.
    std::expected<void, RenderError> Initialize(int sample_count);
    void Release();  // the axes, then the sky
    void DrawSky(const FrameTransforms& transforms, bool studio) const { sky.Draw(transforms, studio); }
    void DrawAxes(const FrameTransforms& transforms, cgmath::Size<int> framebuffer_size,
                  const cgmath::Affine3<double>& context_transform) const {
        axes.Draw(transforms, framebuffer_size, context_transform);
    }
};

}  // namespace render::detail
