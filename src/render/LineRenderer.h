// Every line the viewport draws: model edges from uploaded edge buffers and transient
// segment lists (overlays, markers). Wide lines are expanded to screen-aligned quads in the
// vertex stage from one 44-byte record per line; normal model edges use one-pixel native
// lines. Widths are view pixels (FrameSnapshot::view_size). Draw inside an open pass.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>

#include "cgmath/Point.h"
#include "drawing/FrameSnapshot.h"
#include "drawing/FrameTransforms.h"
#include "drawing/Mat4.h"
#include "drawing/OverlayPrimitive.h"
#include "gfx/Types.h"
#include "render/RenderError.h"

namespace render::detail {

// One line, stepped per instance in the line pipelines (44 bytes).
struct LineInstance {
    std::array<float, 3> start;
    std::array<float, 3> end;
    std::array<float, 4> color;  // RGBA
    float explicit_color = 1.0f;  // 1: keeps its colour; 0: an inherited colour may replace it
};
static_assert(sizeof(LineInstance) == 44);

// A record that draws nothing (the line shaders place it outside the view volume): the
// room a segment buffer keeps for edges added later. Marked by a negative explicit_color.
inline constexpr LineInstance kPaddingLine{{0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0}, -1.0f};

// How DrawLineInstances draws a buffer.
struct LineStyle {
    Mat4 model = Mat4::Identity();                   // world transform of the lines
    std::optional<drawing::Color> inherited_color;   // replaces the colour of non-explicit lines
    float width = 1.0f;         // view pixels; nothing is drawn when not positive
    bool depth_tested = true;   // false: always on top (screen pipeline)
    float fade = 0.0f;          // mix towards grey (0.8, 0.8, 0.8), 0..1
    bool dotted = false;        // 2 pixels drawn, 4 skipped, from each line's start
    bool native = false;        // one-pixel lines of the graphics API; width and dotted ignored
};

struct LineRenderer {
    gfx::Shader lines_shader;           // "lines_shader": expanded quads
    gfx::Shader native_lines_shader;    // "native_lines_shader"
    gfx::Pipeline native_world_pipeline;  // "native-world-line-pipeline": lines, depth less-or-equal
    gfx::Pipeline world_pipeline;         // "world-line-pipeline": depth less-or-equal, biased to the viewer
    gfx::Pipeline screen_pipeline;        // "screen-line-pipeline": depth always passes

    // Creates both shaders, then the three pipelines (no depth write, alpha blending).
    // Errors (code 2, after releasing what was made): "failed to create the line shader",
    // "failed to create the native line shader", "failed to create a line render pipeline".
    std::expected<void, RenderError> Initialize(int sample_count);
    // Destroys the three pipelines, then the two shaders, while the graphics layer is set up;
    // zeroes the ids.
    void Release();

    // Draws `instance_count` LineInstance records of `buffer` from record `first_instance` on.
    // Nothing when the count or the width is not positive or a view size component is 0.
    // Lines crossing the near plane are clipped in the vertex stage; lines shorter than 1e-4
    // pixels on screen vanish.
    void DrawLineInstances(gfx::Buffer buffer, int first_instance, int instance_count,
                           const drawing::FrameSnapshot& snapshot, const FrameTransforms& transforms,
                           const LineStyle& style) const;

    // Draws consecutive pairs of `points` (an odd last point is ignored) as solid lines of one
    // colour (explicit), identity model, no fade, expanded (not native). The records go into a
    // transient buffer "transient-line-segments" destroyed before returning. Nothing when the
    // width is not positive or there are fewer than two points.
    void DrawSegments(std::span<const cgmath::Point3<double>> points, const drawing::Color& color,
                      const drawing::FrameSnapshot& snapshot, const FrameTransforms& transforms, float width,
                      bool depth_tested) const;
};

}  // namespace render::detail
