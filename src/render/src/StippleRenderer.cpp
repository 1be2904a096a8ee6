/*
 * Draws triangles filled with a dot pattern, either depth-tested in the world or on top of
 * everything on the screen. Initialize builds one shader and two pipelines that differ only in
 * their depth comparison and label, and must succeed before DrawTriangles. Each draw converts its
 * points to a vertex buffer of its own, then sets pipeline, bindings and uniforms in that order.
 */
#include "render/StippleRenderer.h"

#include <array>
#include <vector>

#include "GpuObjects.h"
#include "ShaderSources.h"
#include "gfx/Gfx.h"
#include "render/StipplePattern.h"

namespace render::detail {

namespace {

// A 4 x 4 float matrix is 16 x 4 = 64 bytes. Both sizes must match what DrawTriangles adds to its
// blocks.
constexpr int kStippleVertexUniformBytes = 64;    // view-projection
constexpr int kStippleFragmentUniformBytes = 32;  // colour, options

gfx::Pipeline MakeStipplePipeline(gfx::Shader shader, int sample_count, gfx::CompareFunc depth_compare,
                                  std::string_view label) {
    gfx::PipelineDesc desc = EnvironmentPipeline(shader, sample_count, label);
    // Tightly packed float positions, 12 bytes per vertex, as DrawTriangles builds them.
    desc.layout.buffers[0].stride = 3 * sizeof(float);
    desc.layout.attributes[0] = {.format = gfx::VertexFormat::Float3};
    desc.primitive = gfx::PrimitiveType::Triangles;
    // Triangles show from both sides, so callers need not care about winding.
    desc.cull_mode = gfx::CullMode::None;
    desc.depth.compare = depth_compare;
    desc.colors[0].blend = kAlphaBlending;
    return gfx::MakePipeline(desc);
}

}  // namespace

std::expected<void, RenderError> StippleRenderer::Initialize(int sample_count) {
    gfx::ShaderDesc desc{.vertex_source = shaders::kStippleVert, .fragment_source = shaders::kStippleFrag,
                         .label = "stipple_shader"};
    desc.uniform_blocks[0] = {.size_bytes = kStippleVertexUniformBytes, .glsl_name = "stipple_vs_params"};
    desc.uniform_blocks[1] = {.size_bytes = kStippleFragmentUniformBytes, .glsl_name = "stipple_fs_params"};
    shader = gfx::MakeShader(desc);
    if (!gfx::IsValid(shader)) {
        // Also run when only one pipeline failed, so a failed Initialize keeps neither the shader
        // nor the other pipeline.
        Release();
        return CreationError("failed to create stipple shader");
    }
    world_pipeline = MakeStipplePipeline(shader, sample_count, gfx::CompareFunc::LessEqual, "stipple-world-triangles");
    screen_pipeline = MakeStipplePipeline(shader, sample_count, gfx::CompareFunc::Always, "stipple-screen-triangles");
    if (!gfx::IsValid(world_pipeline) || !gfx::IsValid(screen_pipeline)) {
        Release();
        return CreationError("failed to create stipple pipeline");
    }
    return {};
}

void StippleRenderer::Release() {
    // The pipelines were made from the shader, so they go first.
    ReleaseObject(world_pipeline);
    ReleaseObject(screen_pipeline);
    ReleaseObject(shader);
}

void StippleRenderer::DrawTriangles(std::span<const cgmath::Point3<double>> points, const drawing::Color& color,
                                    const drawing::FrameSnapshot& snapshot, const FrameTransforms& transforms,
                                    bool world) const {
    if (points.empty()) return;
    std::vector<cgmath::Point3<float>> vertices;
    vertices.reserve(points.size());
    for (const auto& p : points) vertices.push_back({float(p.x), float(p.y), float(p.z)});
    const TransientBuffer buffer(
        MakeVertexBuffer(std::span<const cgmath::Point3<float>>(vertices), "stipple-triangle-vertices"));
    // Without a vertex buffer this draw is skipped and no error reaches the caller.
    if (!buffer.Valid()) return;

    UniformBlock vertex_block;
    vertex_block.Add(transforms.view_projection);
    UniformBlock fragment_block;
    // Only the first option is used; the zeros fill the four-float slot, giving 32 bytes with the
    // colour.
    fragment_block.Add(color).Add(std::array<float, 4>{StippleScale(snapshot.pixel_scale), 0.0f, 0.0f, 0.0f});
    gfx::ApplyPipeline(world ? world_pipeline : screen_pipeline);
    gfx::ApplyBindings(VertexBinding(buffer.Get()));
    gfx::ApplyUniforms(0, vertex_block.Floats());
    gfx::ApplyUniforms(1, fragment_block.Floats());
    gfx::Draw(0, static_cast<int>(vertices.size()), 1);
}

}  // namespace render::detail
