/*
 * Builds the shader and pipelines for model surfaces and chooses among them by side, translucency
 * and mirroring. A table holds the settings in which the pipelines differ, and the selection
 * computes an index into it, so the enum, the table rows and that arithmetic must change together.
 */
#include "render/ModelPipelines.h"

#include <cstddef>

#include "GpuObjects.h"
#include "ShaderSources.h"
#include "gfx/Gfx.h"

namespace render::detail {

namespace {

// Translucent rows blend and leave depth unwritten, so one translucent surface does not block
// another behind it; opaque rows do the reverse.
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
    // The back side takes precedence over translucency, as there is no translucent back variant. A
    // mirrored back gives 2 + 1 = 3, and a mirrored translucent front gives 4 + 1 = 5.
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
    // The mask is passed as an unsigned integer, so the shader input has to be an integer too.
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
    // The positive bias pushes surfaces slightly away from the viewer, so that edges lying exactly
    // on them pass the depth test instead of flickering.
    desc.depth.bias = 1.0f;
    desc.depth.bias_slope_scale = 2.0f;
    if (variant.blend) desc.colors[0].blend = kAlphaBlending;
    return gfx::MakePipeline(desc);
}

}  // namespace render::detail
