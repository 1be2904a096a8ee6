/*
 * Draws line records as instances, either as native one-line primitives or as screen-aligned quads
 * that can be widened and dotted. Initialize creates two shaders and three pipelines and must
 * succeed before anything is drawn. DrawLineInstances picks a pipeline by style and fills the
 * matching uniform block, for buffers that already hold records. DrawSegments packs loose points
 * into a short-lived buffer and goes through the same path.
 */
#include "render/LineRenderer.h"

#include <cstddef>
#include <vector>

#include "GpuObjects.h"
#include "ShaderSources.h"
#include "gfx/Gfx.h"

namespace render::detail {

namespace {

// Two matrices of 64 bytes and three vectors of 16 make 176; the native block has one vector less,
// so 160. Both sizes and the field order must match what DrawLineInstances adds to its block.
constexpr int kLinesUniformBytes = 176;        // view_projection, model, inherited, viewport, options
constexpr int kNativeLinesUniformBytes = 160;  // view_projection, model, inherited, options
// Two triangles of three vertices each.
constexpr int kExpandedVertices = 6;           // one screen-aligned quad per line
constexpr int kNativeVertices = 2;
// Near-clip factor k: the near plane is where z = k w (0 when clip depth runs from 0 to w).
constexpr float kGlNearClip = -1.0f;
constexpr float kZeroToOneNearClip = 0.0f;

gfx::Shader MakeLineShader(std::string_view vertex, std::string_view fragment, std::string_view block,
                           int block_bytes, std::string_view label) {
    gfx::ShaderDesc desc{.vertex_source = vertex, .fragment_source = fragment, .label = label};
    desc.uniform_blocks[0] = {.size_bytes = block_bytes, .glsl_name = block};
    return gfx::MakeShader(desc);
}

// The settings in which the line pipelines differ. A negative bias pulls the quads slightly
// towards the viewer, so that they win against surfaces at the same depth.
struct LinePipelineRow {
    bool native;
    gfx::PrimitiveType primitive;
    gfx::CompareFunc depth_compare;
    float bias;
    float bias_slope;
    const char* label;
};

// Rows: native world, world, screen.
constexpr std::array<LinePipelineRow, 3> kLinePipelines{{
    {true, gfx::PrimitiveType::Lines, gfx::CompareFunc::LessEqual, 0.0f, 0.0f, "native-world-line-pipeline"},
    {false, gfx::PrimitiveType::Triangles, gfx::CompareFunc::LessEqual, -1.0f, -1.0f, "world-line-pipeline"},
    {false, gfx::PrimitiveType::Triangles, gfx::CompareFunc::Always, 0.0f, 0.0f, "screen-line-pipeline"},
}};

gfx::Pipeline MakeLinePipeline(gfx::Shader shader, int sample_count, const LinePipelineRow& row) {
    gfx::PipelineDesc desc = EnvironmentPipeline(shader, sample_count, row.label);
    // The buffer advances once per instance, so the vertices of one line all read the same record
    // with both of its ends. Offsets and formats must follow the layout of LineInstance.
    desc.layout.buffers[0] = {.stride = sizeof(LineInstance), .step = gfx::VertexStep::PerInstance};
    desc.layout.attributes[0] = {.offset = offsetof(LineInstance, start), .format = gfx::VertexFormat::Float3};
    desc.layout.attributes[1] = {.offset = offsetof(LineInstance, end), .format = gfx::VertexFormat::Float3};
    desc.layout.attributes[2] = {.offset = offsetof(LineInstance, color), .format = gfx::VertexFormat::Float4};
    desc.layout.attributes[3] = {.offset = offsetof(LineInstance, explicit_color), .format = gfx::VertexFormat::Float1};
    desc.primitive = row.primitive;
    desc.depth.compare = row.depth_compare;
    desc.depth.bias = row.bias;
    desc.depth.bias_slope_scale = row.bias_slope;
    desc.colors[0].blend = kAlphaBlending;
    return gfx::MakePipeline(desc);
}

}  // namespace

// Creates the shaders first, since the pipelines refer to them. A failure at any stage releases
// what was already made, so the caller gets either a complete renderer or an empty one.
std::expected<void, RenderError> LineRenderer::Initialize(int sample_count) {
    lines_shader = MakeLineShader(shaders::kLinesVert, shaders::kLinesFrag, "lines_vs_params", kLinesUniformBytes,
                                  "lines_shader");
    if (!gfx::IsValid(lines_shader)) {
        Release();
        return CreationError("failed to create the line shader");
    }
    native_lines_shader = MakeLineShader(shaders::kNativeLinesVert, shaders::kNativeLinesFrag,
                                         "native_lines_vs_params", kNativeLinesUniformBytes, "native_lines_shader");
    if (!gfx::IsValid(native_lines_shader)) {
        Release();
        return CreationError("failed to create the native line shader");
    }
    native_world_pipeline = MakeLinePipeline(native_lines_shader, sample_count, kLinePipelines[0]);
    world_pipeline = MakeLinePipeline(lines_shader, sample_count, kLinePipelines[1]);
    screen_pipeline = MakeLinePipeline(lines_shader, sample_count, kLinePipelines[2]);
    if (!gfx::IsValid(native_world_pipeline) || !gfx::IsValid(world_pipeline) || !gfx::IsValid(screen_pipeline)) {
        Release();
        return CreationError("failed to create a line render pipeline");
    }
    return {};
}

// Pipelines go before the shaders they were built from. The handles are zeroed as well, so nothing
// stale remains for a later Initialize.
void LineRenderer::Release() {
    ReleaseObject(native_world_pipeline);
    ReleaseObject(world_pipeline);
    ReleaseObject(screen_pipeline);
    ReleaseObject(lines_shader);
    ReleaseObject(native_lines_shader);
}

// The buffer must hold LineInstance records covering first_instance up to first_instance +
// instance_count; the range is not checked here.
void LineRenderer::DrawLineInstances(gfx::Buffer buffer, int first_instance, int instance_count,
                                     const drawing::FrameSnapshot& snapshot, const FrameTransforms& transforms,
                                     const LineStyle& style) const {
    // Writing the width test as a negation also rejects NaN, which a plain comparison with zero
    // would let through.
    if (instance_count <= 0 || !(style.width > 0.0f) || snapshot.view_size.width <= 0 ||
        snapshot.view_size.height <= 0) {
        return;
    }
    const std::array<float, 4> inherited = style.inherited_color.value_or(drawing::Color{0, 0, 0, 0});
    // The weight tells a missing inherited colour from a real one, as the zero colour above is
    // only a filler.
    const float inherited_weight = style.inherited_color ? 1.0f : 0.0f;
    UniformBlock block;
    block.Add(transforms.view_projection).Add(style.model).Add(inherited);
    if (style.native) {
        gfx::ApplyPipeline(native_world_pipeline);
        // Native lines pass on just the colour weight and the fade; width, dotting and the
        // depth_tested flag have no effect in this branch.
        block.Add(std::array<float, 4>{inherited_weight, style.fade, 0.0f, 0.0f});
    } else {
        gfx::ApplyPipeline(style.depth_tested ? world_pipeline : screen_pipeline);
        // Has to agree with the depth range chosen for the projection in Renderer::Draw, or the
        // near plane would be taken at the wrong depth.
        const float k = gfx::IsGlBackend(gfx::QueryBackend()) ? kGlNearClip : kZeroToOneNearClip;
        block.Add(std::array<float, 4>{float(snapshot.view_size.width), float(snapshot.view_size.height), style.width, k});
        block.Add(std::array<float, 4>{inherited_weight, style.fade, style.dotted ? 1.0f : 0.0f, 0.0f});
    }
    gfx::Bindings bindings = VertexBinding(buffer);
    // The draw call takes no first instance, so the start is given as a byte offset instead:
    // first_instance 3 skips three whole records.
    bindings.vertex_buffer_offsets[0] = first_instance * static_cast<int>(sizeof(LineInstance));
    gfx::ApplyBindings(bindings);
    gfx::ApplyUniforms(0, block.Floats());
    gfx::Draw(0, style.native ? kNativeVertices : kExpandedVertices, instance_count);
}

// Draws consecutive point pairs in one explicit colour, without an inherited one, as quads rather
// than native lines.
void LineRenderer::DrawSegments(std::span<const cgmath::Point3<double>> points, const drawing::Color& color,
                                const drawing::FrameSnapshot& snapshot, const FrameTransforms& transforms, float width,
                                bool depth_tested) const {
    if (!(width > 0.0f) || points.size() < 2) return;
    std::vector<LineInstance> instances;
    instances.reserve(points.size() / 2);
    // A last point without a partner is dropped: five points give two lines, which is also what
    // was reserved.
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        const auto& a = points[i];
        const auto& b = points[i + 1];
        instances.push_back({{float(a.x), float(a.y), float(a.z)}, {float(b.x), float(b.y), float(b.z)}, color, 1.0f});
    }
    // The buffer is destroyed when this function returns, so the draw below must be issued within
    // its lifetime.
    const TransientBuffer buffer(MakeVertexBuffer(std::span<const LineInstance>(instances), "transient-line-segments"));
    if (!buffer.Valid()) return;
    DrawLineInstances(buffer.Get(), 0, static_cast<int>(instances.size()), snapshot, transforms,
                      {.width = width, .depth_tested = depth_tested});
}

}  // namespace render::detail
