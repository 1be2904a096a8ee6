#include "render/ModelPipelines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "GpuObjects.h"
#include "ShaderMath.h"
#include "ShaderSources.h"
#include "gfx/Gfx.h"

namespace render::detail {

namespace {

// Lambert term on top of an ambient floor.
constexpr double kAmbient = 0.28;
constexpr double kDiffuse = 0.72;
// Hidden-face stipple: cells of pixel_scale pixels; the first 2x2 cells of every 4x4 survive.
constexpr double kStippleBlock = 4.0;
constexpr double kStippleKept = 2.0;
constexpr float kMinPixelScale = 0.01f;

struct PipelineVariant {
    gfx::CullMode cull;
    gfx::FaceWinding winding;
    bool depth_write;
    bool blend;
};

// Rows in ModelPipeline order.
constexpr std::array<PipelineVariant, kModelPipelineCount> kVariants{{
    {gfx::CullMode::Back, gfx::FaceWinding::CounterClockwise, true, false},
    {gfx::CullMode::Back, gfx::FaceWinding::Clockwise, true, false},
    {gfx::CullMode::Front, gfx::FaceWinding::CounterClockwise, true, false},
    {gfx::CullMode::Front, gfx::FaceWinding::Clockwise, true, false},
    {gfx::CullMode::Back, gfx::FaceWinding::CounterClockwise, false, true},
    {gfx::CullMode::Back, gfx::FaceWinding::Clockwise, false, true},
}};

}  // namespace

ModelPipeline SelectModelPipeline(bool back_side, bool translucent, bool mirrored) {
    const int base = back_side ? 2 : (translucent ? 4 : 0);
    return static_cast<ModelPipeline>(base + (mirrored ? 1 : 0));
}

gfx::VertexLayout GpuVertexLayout() {
    gfx::VertexLayout layout;
    layout.buffers[0].stride = sizeof(GpuVertex);
    layout.attributes[0] = {.offset = offsetof(GpuVertex, position), .format = gfx::VertexFormat::Float3};
    layout.attributes[1] = {.offset = offsetof(GpuVertex, normal), .format = gfx::VertexFormat::Float3};
    layout.attributes[2] = {.offset = offsetof(GpuVertex, front_color), .format = gfx::VertexFormat::Float4};
    layout.attributes[3] = {.offset = offsetof(GpuVertex, back_color), .format = gfx::VertexFormat::Float4};
    layout.attributes[4] = {.offset = offsetof(GpuVertex, appearance_mask), .format = gfx::VertexFormat::UInt1};
    return layout;
}

gfx::Shader MakeModelShader() {
    gfx::ShaderDesc desc{.vertex_source = shaders::kModelVert, .fragment_source = shaders::kModelFrag,
                         .label = "model_shader"};
    desc.uniform_blocks[0] = {.size_bytes = sizeof(ModelUniforms), .glsl_name = "vs_params"};
    return gfx::MakeShader(desc);
}

gfx::Pipeline MakeModelPipeline(gfx::Shader model_shader, ModelPipeline which, int sample_count) {
    const PipelineVariant& variant = kVariants[static_cast<std::size_t>(which)];
    gfx::PipelineDesc desc = EnvironmentPipeline(model_shader, sample_count, "model-surface-pipeline");
    desc.layout = GpuVertexLayout();
    desc.primitive = gfx::PrimitiveType::Triangles;
    desc.index_type = gfx::IndexType::UInt32;
    desc.cull_mode = variant.cull;
    desc.face_winding = variant.winding;
    desc.depth.compare = gfx::CompareFunc::LessEqual;
    desc.depth.write_enabled = variant.depth_write;
    desc.depth.bias = 1.0f;
    desc.depth.bias_slope_scale = 2.0f;
    if (variant.blend) desc.colors[0].blend = kAlphaBlending;
    return gfx::MakePipeline(desc);
}

std::array<float, 4> ShadeModelFragment(const std::array<float, 4>& color, const std::array<float, 3>& world_normal,
                                        const std::array<float, 3>& light_direction, float lighting_mode, float fade) {
    double factor = 1.0;
    const double lit = std::min<double>(lighting_mode, 1.0);
    if (lit > 0.0) {
        const double length = std::hypot(world_normal[0], world_normal[1], world_normal[2]);
        double facing = 0.0;
        if (length > 0.0) {
            facing = (world_normal[0] * light_direction[0] + world_normal[1] * light_direction[1] +
                      world_normal[2] * light_direction[2]) /
                     length;
        }
        const double d = kAmbient + kDiffuse * std::max(facing, 0.0);
        factor = 1.0 + (d - 1.0) * lit;
    }
    std::array<float, 4> out = color;
    for (std::size_t i = 0; i < 3; ++i) {
        const double shaded = color[i] * factor;
        out[i] = static_cast<float>(shaded + (kFadeGrey[i] - shaded) * fade);
    }
    return out;
}

bool ModelStippleKeeps(double pixel_x, double pixel_y, float pixel_scale) {
    const double scale = std::max(pixel_scale, kMinPixelScale);
    const double cell_x = GlslMod(std::floor((std::floor(pixel_x) + 0.5) / scale), kStippleBlock);
    const double cell_y = GlslMod(std::floor((std::floor(pixel_y) + 0.5) / scale), kStippleBlock);
    return cell_x < kStippleKept && cell_y < kStippleKept;
}

}  // namespace render::detail
