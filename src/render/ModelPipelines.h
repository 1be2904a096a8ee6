// The model shader and its six surface pipelines: the vertex format of uploaded meshes,
// the `vs_params` uniform block and what the shader computes (lighting, hidden-face
// stipple, inherited colours, context fade). The renderer owns the objects it makes here.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "drawing/Mat4.h"
#include "gfx/Types.h"

namespace render::detail {

// One interleaved vertex of the model pipelines (60 bytes, attribute locations 0 to 4).
struct GpuVertex {
    std::array<float, 3> position;
    std::array<float, 3> normal;
    std::array<float, 4> front_color;  // RGBA
    std::array<float, 4> back_color;   // RGBA
    // Bit 0: the front side has a material of its own; bit 1: the back side has one.
    std::uint32_t appearance_mask = 0;
};
static_assert(sizeof(GpuVertex) == 60);

// The model shader's `vs_params` block (slot 0, 256 bytes), matrices column-major.
struct ModelUniforms {
    Mat4 view_projection;
    Mat4 model;          // instance world transform, bottom row (0, 0, 0, 1)
    Mat4 normal_matrix;  // inverse transpose of the 3x3 part, no translation, 1 in the corner
    std::array<float, 4> inherited_color{};  // colour of a painted enclosing container, or zeros
    // x: weight of the inherited colour (0 or 1); y: lighting mode (0 unlit, 1 lit, 2 lit and
    // stippled); z: side (0 front, 1 back); w: context fade (0 or 0.65).
    std::array<float, 4> options{};
    std::array<float, 4> reveal_params{};    // x: pixel scale (framebuffer pixels per view pixel)
    std::array<float, 4> light_direction{};  // xyz: unit direction towards the light; w: 0

    std::span<const float> AsFloats() const {
        return {reinterpret_cast<const float*>(this), sizeof(ModelUniforms) / sizeof(float)};
    }
};
static_assert(sizeof(ModelUniforms) == 256);

// Lighting modes of `options.y`.
inline constexpr float kUnlit = 0.0f;
inline constexpr float kLit = 1.0f;
inline constexpr float kLitStippled = 2.0f;
// Context fade of instances outside the edited context, towards kFadeGrey.
inline constexpr float kContextFade = 0.65f;
inline constexpr std::array<float, 3> kFadeGrey{0.8f, 0.8f, 0.8f};

// The six model pipelines, in the order the renderer keeps them.
enum class ModelPipeline : std::uint8_t {
    FrontOpaque = 0,          // back faces culled, counter-clockwise fronts, depth write
    FrontOpaqueMirrored = 1,  // as 0 with clockwise fronts (determinant < 0)
    Back = 2,                 // front faces culled, counter-clockwise fronts, depth write
    BackMirrored = 3,
    FrontTranslucent = 4,     // back faces culled, no depth write, alpha blending
    FrontTranslucentMirrored = 5,
};
inline constexpr int kModelPipelineCount = 6;

// Back side: Back; else translucent: FrontTranslucent; else FrontOpaque; the mirrored
// variant when the instance's 3x3 determinant is negative.
ModelPipeline SelectModelPipeline(bool back_side, bool translucent, bool mirrored);

// The vertex layout of GpuVertex: one buffer of stride 60, per vertex.
gfx::VertexLayout GpuVertexLayout();

// Creates "model_shader" (uniform block `vs_params` in slot 0). Id 0 when the graphics layer
// refuses it (not set up, compile error, injected fault).
gfx::Shader MakeModelShader();

// Creates one of the six pipelines, labelled "model-surface-pipeline": the GpuVertex layout,
// u32 indexed triangles, depth less-or-equal, depth bias 1 with slope scale 2, the
// environment's colour and depth formats and `sample_count`. Id 0 on failure.
gfx::Pipeline MakeModelPipeline(gfx::Shader model_shader, ModelPipeline which, int sample_count);

}  // namespace render::detail
