/*
 * Draws the backdrop of a frame: a full-viewport sky or studio gradient, and the coloured
 * reference axes on top of it. Both renderers own a constant vertex buffer, a shader and a
 * pipeline, built by one shared helper and released by another, so that they fail and clean up
 * alike. What changes per frame is computed on the CPU from the frame transforms and travels in
 * uniform block 0; the vertex buffers are not rewritten. Draw relies on an Initialize that
 * succeeded, and the combined renderer initialises the sky before the axes and undoes both if the
 * axes fail.
 */
#include "render/BackgroundRenderer.h"

#include <array>
#include <cstddef>

#include "GpuObjects.h"
#include "ShaderSources.h"
#include "gfx/Gfx.h"
#include "render/ReferenceAxes.h"
#include "render/SkyParameters.h"

namespace render::detail {

namespace {

// One triangle that covers the viewport.
constexpr std::array<float, 6> kSkyTriangle{-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
// 64 bytes for a 4x4 float matrix plus 16 for one vec4; must equal what SkyRenderer::Draw adds to
// its block.
constexpr int kSkyUniformBytes = 80;    // inverse view-projection, world up
// 13 vec4 of 16 bytes: 12 end points, then the origin at byte offset 192. Must equal what
// ReferenceAxesRenderer::Draw adds.
constexpr int kAxesUniformBytes = 208;  // 12 NDC points, origin in pixels

// Which of the three objects a creation step makes, with the messages of each renderer.
struct CreationMessages {
    // Filled by position at the calls, so the order buffer, shader, pipeline matters: swapped
    // strings would still compile but report the wrong step.
    const char* buffer;
    const char* shader;
    const char* pipeline;
};

// Creates buffer, shader and pipeline in that order; on the first that is not valid, releases
// the three and returns its message.
template <typename Renderer, typename MakeShaderFn, typename MakePipelineFn>
std::expected<void, RenderError> CreateThree(Renderer& renderer, gfx::Buffer buffer, const CreationMessages& messages,
                                             MakeShaderFn make_shader, MakePipelineFn make_pipeline) {
    // The caller has already made the buffer, and it is stored before it is checked, so that
    // Release covers it from here on. A handle held from before is overwritten: release the
    // renderer before initialising it again.
    renderer.vertex_buffer = buffer;
    if (!gfx::IsValid(renderer.vertex_buffer)) {
        renderer.Release();
        return CreationError(messages.buffer);
    }
    renderer.shader = make_shader();
    if (!gfx::IsValid(renderer.shader)) {
        renderer.Release();
        return CreationError(messages.shader);
    }
    // The pipeline is made from the shader just checked, which is why the shader and pipeline come
    // as callables run in turn rather than as finished handles.
    renderer.pipeline = make_pipeline(renderer.shader);
    if (!gfx::IsValid(renderer.pipeline)) {
        renderer.Release();
        return CreationError(messages.pipeline);
    }
    return {};
}

// Releases in the reverse order of creation, so the pipeline goes before the shader it was made
// from. It also runs after a partial creation, when later handles were never made.
template <typename Renderer>
void ReleaseThree(Renderer& renderer) {
    ReleaseObject(renderer.pipeline);
    ReleaseObject(renderer.shader);
    ReleaseObject(renderer.vertex_buffer);
}

}  // namespace

// ---- sky -----------------------------------------------------------------------------------

std::expected<void, RenderError> SkyRenderer::Initialize(int sample_count) {
    const auto make_shader = [] {
        gfx::ShaderDesc desc{.vertex_source = shaders::kSkyVert, .fragment_source = shaders::kSkyFrag,
                             .label = "sky_shader"};
        desc.uniform_blocks[0] = {.size_bytes = kSkyUniformBytes, .glsl_name = "sky_fs_params"};
        return gfx::MakeShader(desc);
    };
    const auto make_pipeline = [sample_count](gfx::Shader shader) {
        gfx::PipelineDesc desc = EnvironmentPipeline(shader, sample_count, "sky-background-pipeline");
        // Two floats per vertex, x and y, tightly packed.
        desc.layout.buffers[0].stride = 8;
        desc.layout.attributes[0] = {.format = gfx::VertexFormat::Float2};
        desc.primitive = gfx::PrimitiveType::Triangles;
        // Passes whatever depth is already stored, so the sky paints over anything drawn earlier
        // in the pass and has to come before the model.
        desc.depth.compare = gfx::CompareFunc::Always;
        return gfx::MakePipeline(desc);
    };
    return CreateThree(*this, MakeVertexBuffer(std::span<const float>(kSkyTriangle), "sky-background-vertices"),
                       {"failed to create the sky background buffer", "failed to create the sky background shader",
                        "failed to create the sky background pipeline"},
                       make_shader, make_pipeline);
}

void SkyRenderer::Release() { ReleaseThree(*this); }

void SkyRenderer::Draw(const FrameTransforms& transforms, bool studio) const {
    const SkyParameters parameters = MakeSkyParameters(transforms, studio);
    UniformBlock block;
    // The order is the shader block's layout: matrix first, then world up, whose w selects studio
    // (1) or sky (0).
    block.Add(parameters.inverse_view_projection).Add(parameters.world_up);
    gfx::ApplyPipeline(pipeline);
    gfx::ApplyBindings(VertexBinding(vertex_buffer));
    gfx::ApplyUniforms(0, block.Floats());
    // The corners (-1,-1), (3,-1) and (-1,3) put the long side through (1,1), so this one triangle
    // covers the whole NDC square and the excess is clipped.
    gfx::Draw(0, 3, 1);
}

// ---- reference axes ------------------------------------------------------------------------

std::expected<void, RenderError> ReferenceAxesRenderer::Initialize(int sample_count) {
    const auto make_shader = [] {
        gfx::ShaderDesc desc{.vertex_source = shaders::kAxesVert, .fragment_source = shaders::kAxesFrag,
                             .label = "axes_shader"};
        desc.uniform_blocks[0] = {.size_bytes = kAxesUniformBytes, .glsl_name = "axes_vs_params"};
        return gfx::MakeShader(desc);
    };
    const auto make_pipeline = [sample_count](gfx::Shader shader) {
        gfx::PipelineDesc desc = EnvironmentPipeline(shader, sample_count, "reference-axes-pipeline");
        desc.layout.buffers[0].stride = sizeof(ReferenceAxesVertex);
        // Offsets come from the vertex struct, so they follow a change of its fields; the
        // attribute numbers 0 to 2 still have to match the shader's inputs.
        desc.layout.attributes[0] = {.offset = offsetof(ReferenceAxesVertex, vertex_index),
                                     .format = gfx::VertexFormat::Float1};
        desc.layout.attributes[1] = {.offset = offsetof(ReferenceAxesVertex, color), .format = gfx::VertexFormat::Float4};
        desc.layout.attributes[2] = {.offset = offsetof(ReferenceAxesVertex, negative),
                                     .format = gfx::VertexFormat::Float1};
        // Vertices are taken in pairs, so the 12 records give six separate half-axes: 0-1 is the
        // positive red one, 2-3 the negative, dashed one.
        desc.primitive = gfx::PrimitiveType::Lines;
        desc.depth.compare = gfx::CompareFunc::Always;
        return gfx::MakePipeline(desc);
    };
    return CreateThree(*this,
                       MakeVertexBuffer(std::span<const ReferenceAxesVertex>(kReferenceAxesVertices),
                                        "reference-axes-vertices"),
                       {"failed to create the reference axes buffer", "failed to create the reference axes shader",
                        "failed to create the reference axes pipeline"},
                       make_shader, make_pipeline);
}

void ReferenceAxesRenderer::Release() { ReleaseThree(*this); }

void ReferenceAxesRenderer::Draw(const FrameTransforms& transforms, cgmath::Size<int> framebuffer_size,
                                 const cgmath::Affine3<double>& context_transform) const {
    const auto points = ProjectReferenceAxes(transforms, context_transform);
    // The dashes are counted from this pixel, so its y must grow the same way as the back end's
    // window coordinates; hence the GL query.
    const cgmath::Point2<float> origin =
        AxesOriginScreen(points, framebuffer_size, gfx::IsGlBackend(gfx::QueryBackend()));
    UniformBlock block;
    // The points are already projected and divided, so w = 1 keeps them where they are. They go in
    // table order, because each vertex picks its point by index.
    for (const cgmath::Point3<float>& p : points) block.Add(std::array<float, 4>{p.x, p.y, p.z, 1.0f});
    block.Add(std::array<float, 4>{origin.x, origin.y, 0.0f, 0.0f});
    gfx::ApplyPipeline(pipeline);
    gfx::ApplyBindings(VertexBinding(vertex_buffer));
    gfx::ApplyUniforms(0, block.Floats());
    gfx::Draw(0, static_cast<int>(kReferenceAxesVertices.size()), 1);
}

// ---- both ----------------------------------------------------------------------------------

std::expected<void, RenderError> BackgroundRenderer::Initialize(int sample_count) {
    if (auto sky_ok = sky.Initialize(sample_count); !sky_ok) return sky_ok;
    // A failing renderer has already released its own objects, so a sky failure needs nothing
    // more. Here the sky is complete and must go too; the axes are then released a second time,
    // with their handles already given up.
    if (auto axes_ok = axes.Initialize(sample_count); !axes_ok) {
        Release();
        return axes_ok;
    }
    return {};
}

void BackgroundRenderer::Release() {
    axes.Release();
    sky.Release();
}

}  // namespace render::detail
