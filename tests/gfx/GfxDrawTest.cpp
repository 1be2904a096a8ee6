// Drawing through the graphics layer, checked on read-back pixels: passes and their load
// actions, MSAA resolve, image orientation, pipeline state (culling, depth, blending, masks),
// bindings with offsets, indexed and instanced draws, uniform blocks, textures and streams.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/Gfx.h"
#include "gpu_support/GpuTest.h"

namespace {

using gputest::ClearTo;
using gputest::FlatPainter;
using gputest::GpuTest;
using gputest::Near;
using gputest::NdcRect;
using gputest::OffscreenTarget;
using gputest::Rgba;
using gputest::kRed;
using gputest::kGreen;
using gputest::kBlue;
using gputest::kWhite;
using gputest::TestImage;

// Allowed difference per channel, out of 255, where blending has to round.
constexpr int kTolerance = 2;

// Per-vertex position and colour.
struct ColorVertex {
    // Clip space coordinates, because the vertex shader only adds w = 1. The struct is seven
    // packed floats, 28 bytes, and ColorPipeline names the offsets 0 and 12 by hand: change the
    // two together.
    float x, y, z;
    float r, g, b, a;
};

// The locations 0 and 1 must match the attribute slots that ColorPipeline fills.
constexpr const char* kColorVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
out vec4 vertex_color;
void main() { gl_Position = vec4(position, 1.0); vertex_color = color; }
)";

constexpr const char* kColorFragmentShader = R"(#version 330 core
in vec4 vertex_color;
out vec4 frag_color;
void main() { frag_color = vertex_color; }
)";

// Two triangles that share the diagonal from bottom left to top right, both counter-clockwise.
// Channels are scaled to 0..1, so an alpha of 128 becomes about 0.502.
std::array<ColorVertex, 6> Quad(const NdcRect& r, Rgba c) {
    const float cr = c.r / 255.0f, cg = c.g / 255.0f, cb = c.b / 255.0f, ca = c.a / 255.0f;
    return {{{r.left, r.bottom, r.z, cr, cg, cb, ca},
             {r.right, r.bottom, r.z, cr, cg, cb, ca},
             {r.right, r.top, r.z, cr, cg, cb, ca},
             {r.left, r.bottom, r.z, cr, cg, cb, ca},
             {r.right, r.top, r.z, cr, cg, cb, ca},
             {r.left, r.top, r.z, cr, cg, cb, ca}}};
}

// A shader and pipeline over ColorVertex; `tweak` adjusts the pipeline state.
class ColorPipeline {
public:
    // The sample count must match the target that is drawn to, which is why it defaults to the 4
    // used by most targets here.
    explicit ColorPipeline(const std::function<void(gfx::PipelineDesc&)>& tweak = {}, int samples = 4) {
        shader_ = gfx::MakeShader(
            {.vertex_source = kColorVertexShader, .fragment_source = kColorFragmentShader, .label = "color-shader"});
        gfx::PipelineDesc desc{.shader = shader_, .sample_count = samples, .label = "color-pipeline"};
        desc.layout.attributes[0] = {.offset = 0, .format = gfx::VertexFormat::Float3};
        desc.layout.attributes[1] = {.offset = 12, .format = gfx::VertexFormat::Float4};
        // Runs after the defaults are set and before the pipeline is made, so a tweak can override
        // any of them. The check is needed because calling an empty std::function throws.
        if (tweak) tweak(desc);
        pipeline_ = gfx::MakePipeline(desc);
    }
    ~ColorPipeline() {
        // The pipeline was made from the shader, so it goes first.
        gfx::Destroy(pipeline_);
        gfx::Destroy(shader_);
    }
    // A copy would hold the same handles and destroy them a second time.
    ColorPipeline(const ColorPipeline&) = delete;
    ColorPipeline& operator=(const ColorPipeline&) = delete;

    bool Valid() const { return gfx::IsValid(pipeline_); }
    gfx::Pipeline pipeline() const { return pipeline_; }

    // Uploads the vertices for this one call and draws them as a triangle list. It has to run
    // inside a pass; outside one the draw is dropped, which a later test relies on.
    void DrawVertices(std::span<const ColorVertex> vertices) const {
        const gfx::Buffer buffer = gfx::MakeBuffer({.data = std::as_bytes(vertices), .label = "color-vertices"});
        // The pipeline comes before the bindings, because applying a pipeline makes earlier
        // bindings invalid.
        gfx::ApplyPipeline(pipeline_);
        gfx::Bindings bindings;
        bindings.vertex_buffers[0] = buffer;
        gfx::ApplyBindings(bindings);
        gfx::Draw(0, static_cast<int>(vertices.size()), 1);
        // The buffer is released while the pass is still open. The draw has been issued by then,
        // and GL keeps the data alive for it.
        gfx::Destroy(buffer);
    }

private:
    gfx::Shader shader_;
    gfx::Pipeline pipeline_;
};

class GfxDraw : public GpuTest {};

TEST_F(GfxDraw, ClearedTargetResolvesToExactlyTheClearColour) {
    struct Case {
        int width, height, samples;
    };
    // Odd sizes and a single pixel catch row padding and rounding mistakes; the sample counts
    // cover targets with and without a multisample resolve.
    for (const Case c : {Case{3, 2, 4}, Case{3, 2, 1}, Case{1, 1, 4}, Case{5, 3, 2}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.samples << " samples");
        const OffscreenTarget target(c.width, c.height, c.samples);
        ASSERT_TRUE(target.Valid());
        target.BeginPass(ClearTo(kRed));
        // Nothing is drawn, so the clear alone must reach the image that is read back.
        gfx::EndPass();
        const TestImage image = target.Read();
        // Tightly packed RGBA: 3 x 2 pixels are 24 bytes. Checked first, because At reads from
        // this data.
        ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(c.width * c.height * 4));
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) EXPECT_EQ(image.At(x, y), kRed) << x << "," << y;
        }
    }
}

TEST_F(GfxDraw, UpperHalfOfClipSpaceComesBackAsTheFirstRows) {
    const OffscreenTarget target(6, 4, 4);
    const FlatPainter painter(4);
    ASSERT_TRUE(target.Valid() && painter.Valid());
    target.BeginPass(ClearTo(kBlue));
    // Raising the bottom edge to 0 leaves y from 0 to 1, the upper half of clip space.
    painter.Fill({.bottom = 0.0f}, kGreen);
    gfx::EndPass();
    const TestImage image = target.Read();
    for (int x = 0; x < 6; ++x) {
        // GL counts rows from the bottom, while the image that comes back starts at the top. Green
        // in rows 0 and 1 shows that the rows were turned over on the way.
        EXPECT_EQ(image.At(x, 0), kGreen);
        EXPECT_EQ(image.At(x, 1), kGreen);
        EXPECT_EQ(image.At(x, 2), kBlue);
        EXPECT_EQ(image.At(x, 3), kBlue);
    }
    gputest::SaveIfFailed(image, "top-half");
}

TEST_F(GfxDraw, MultisampledEdgeIsResolvedToAnAverage) {
    // A triangle edge from corner to corner of pixels covers about half of their samples.
    const OffscreenTarget target(4, 4, 4);
    const ColorPipeline pipeline;
    ASSERT_TRUE(target.Valid() && pipeline.Valid());
    target.BeginPass(ClearTo({0, 0, 0, 255}));
    // The long edge runs from the top left to the bottom right corner, so it crosses the pixels
    // (i, i) of the 4 x 4 image. The triangle fills the side below it.
    const std::array<ColorVertex, 3> triangle = {{{-1, -1, 0, 1, 1, 1, 1}, {1, -1, 0, 1, 1, 1, 1}, {-1, 1, 0, 1, 1, 1, 1}}};
    pipeline.DrawVertices(triangle);
    gfx::EndPass();
    const TestImage image = target.Read();
    int partial = 0;
    // White on black makes the red channel a direct measure of coverage: half of the samples give
    // about 128, while a target without multisampling gives 0 or 255.
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t r = image.At(i, i).r;  // pixels the edge cuts from corner to corner
        partial += r > 20 && r < 235 ? 1 : 0;
    }
    // Three of four leaves room for sample positions, which differ between drivers.
    EXPECT_GE(partial, 3);
    // The bottom left corner lies fully inside the triangle and the top right one fully outside,
    // so neither may be averaged.
    EXPECT_EQ(image.At(0, 3), kWhite);
    EXPECT_EQ(image.At(3, 0), (Rgba{0, 0, 0, 255}));
}

TEST_F(GfxDraw, CullModeAndFrontFaceWindingDecideWhichTrianglesShow) {
    struct Case {
        gfx::CullMode cull;
        gfx::FaceWinding winding;
        bool counter_clockwise_on_screen;
        bool drawn;
    };
    using C = gfx::CullMode;
    using W = gfx::FaceWinding;
    // The winding names the front face and the cull mode then removes front or back. In the last
    // row front means clockwise, so the counter-clockwise triangle is a back face and survives the
    // culling of front faces.
    const Case cases[] = {
        {C::None, W::CounterClockwise, true, true},  {C::None, W::CounterClockwise, false, true},
        {C::Back, W::CounterClockwise, true, true},  {C::Back, W::CounterClockwise, false, false},
        {C::Front, W::CounterClockwise, true, false}, {C::Front, W::CounterClockwise, false, true},
        {C::Back, W::Clockwise, false, true},         {C::Back, W::Clockwise, true, false},
        {C::Front, W::Clockwise, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cull " << int(c.cull) << ", winding " << int(c.winding) << ", ccw "
                                        << c.counter_clockwise_on_screen);
        const OffscreenTarget target(4, 4, 4);
        const ColorPipeline pipeline([&](gfx::PipelineDesc& d) {
            d.cull_mode = c.cull;
            d.face_winding = c.winding;
        });
        ASSERT_TRUE(pipeline.Valid());
        // Counter-clockwise, and large enough to cover the whole target, so one pixel is enough to
        // tell.
        std::array<ColorVertex, 3> triangle = {
            {{-3, -1, 0, 0, 1, 0, 1}, {3, -1, 0, 0, 1, 0, 1}, {0, 3, 0, 0, 1, 0, 1}}};
        // Swapping two corners reverses the winding but covers the same area.
        if (!c.counter_clockwise_on_screen) std::swap(triangle[1], triangle[2]);
        target.BeginPass(ClearTo(kRed));
        pipeline.DrawVertices(triangle);
        gfx::EndPass();
        EXPECT_EQ(target.Read().At(2, 2), c.drawn ? kGreen : kRed);
    }
}

TEST_F(GfxDraw, DepthCompareWriteAndBiasDecideWhichQuadStays) {
    struct Case {
        const char* name;
        gfx::CompareFunc compare;
        bool write;
        float bias;      // of the second quad only
        float first_z;   // red
        float second_z;  // blue
        Rgba expected;
    };
    using F = gfx::CompareFunc;
    // Smaller z is nearer. With depth writes off the first quad leaves no depth behind, so the
    // later one wins even though it is farther. For equal depths Less rejects the second quad
    // until a bias of -1 brings it forward, and LessEqual accepts it until a bias of 1 pushes it
    // back.
    const Case cases[] = {
        {"near first, tested and written", F::LessEqual, true, 0, -0.5f, 0.5f, kRed},
        {"far first, tested and written", F::LessEqual, true, 0, 0.5f, -0.5f, kBlue},
        {"near first, not written", F::LessEqual, false, 0, -0.5f, 0.5f, kBlue},
        {"always passes", F::Always, true, 0, -0.5f, 0.5f, kBlue},
        {"coplanar, strictly less", F::Less, true, 0, 0.0f, 0.0f, kRed},
        {"coplanar, biased towards the viewer", F::Less, true, -1.0f, 0.0f, 0.0f, kBlue},
        {"coplanar, biased away", F::LessEqual, true, 1.0f, 0.0f, 0.0f, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OffscreenTarget target(4, 4, 4);
        const ColorPipeline first([&](gfx::PipelineDesc& d) {
            d.depth = {.compare = c.compare, .write_enabled = c.write};
        });
        // The bias goes to the second pipeline alone; given to both, it would move the quads
        // together and change nothing between them.
        const ColorPipeline second([&](gfx::PipelineDesc& d) {
            d.depth = {.compare = c.compare, .write_enabled = c.write, .bias = c.bias};
        });
        ASSERT_TRUE(first.Valid() && second.Valid());
        target.BeginPass(ClearTo(kWhite));
        // The order is part of the test: red is always first, so blue has to pass the depth
        // comparison against it.
        first.DrawVertices(Quad({.z = c.first_z}, kRed));
        second.DrawVertices(Quad({.z = c.second_z}, kBlue));
        gfx::EndPass();
        EXPECT_EQ(target.Read().At(1, 1), c.expected);
    }
}

TEST_F(GfxDraw, ClipDepthRunsFromMinusOneToOne) {
    // The GL convention: clip z between -w and w is visible (callers take their GL branches).
    struct Case {
        float z;
        bool drawn;
    };
    const FlatPainter painter(4);
    // The case -0.9 tells the conventions apart, since it would be clipped if depth ran from 0 to
    // 1. The values just beyond 1 in both directions check that clipping does happen.
    for (const Case c : {Case{-0.9f, true}, Case{0.9f, true}, Case{-1.1f, false}, Case{1.1f, false}}) {
        SCOPED_TRACE(c.z);
        const OffscreenTarget target(2, 2, 4);
        target.BeginPass(ClearTo(kRed));
        painter.Fill({.z = c.z}, kGreen);
        gfx::EndPass();
        EXPECT_EQ(target.Read().At(0, 0), c.drawn ? kGreen : kRed);
    }
}

TEST_F(GfxDraw, BlendingAndWriteMaskCombineWithTheTarget) {
    struct Case {
        const char* name;
        gfx::BlendState blend;
        std::uint8_t mask;
        Rgba source;
        Rgba expected;
    };
    // Alpha uses the factor One for the source, so an opaque target stays opaque: 128 + 255 * (1 -
    // 128/255) = 255. With SrcAlpha there it would drop to about 191.
    const gfx::BlendState alpha_blend{.enabled = true,
                                      .src_rgb = gfx::BlendFactor::SrcAlpha,
                                      .dst_rgb = gfx::BlendFactor::OneMinusSrcAlpha,
                                      .src_alpha = gfx::BlendFactor::One,
                                      .dst_alpha = gfx::BlendFactor::OneMinusSrcAlpha};
    // Half red over blue: red is 255 * 128/255 = 128 and blue is 255 * 127/255 = 127. With red and
    // alpha masked in, white adds its red, while green stays 0 and blue stays 255 from the target.
    const Case cases[] = {
        {"half red over blue", alpha_blend, gfx::kColorMaskAll, {255, 0, 0, 128}, {128, 0, 127, 255}},
        {"no blending replaces", {}, gfx::kColorMaskAll, {255, 0, 0, 128}, {255, 0, 0, 128}},
        {"red and alpha masked in", {}, gfx::kColorMaskR | gfx::kColorMaskA, kWhite, {255, 0, 255, 255}},
        {"nothing written", {}, 0, kWhite, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OffscreenTarget target(2, 2, 4);
        const ColorPipeline pipeline([&](gfx::PipelineDesc& d) {
            d.colors[0].blend = c.blend;
            d.colors[0].write_mask = c.mask;
        });
        target.BeginPass(ClearTo(kBlue));
        pipeline.DrawVertices(Quad({}, c.source));
        gfx::EndPass();
        EXPECT_TRUE(Near(target.Read().At(0, 0), c.expected, kTolerance));
    }
}

TEST_F(GfxDraw, ClearAfterAMaskedPipelineStillClearsEverything) {
    const OffscreenTarget target(2, 2, 4);
    // Leaves colour and depth writes off when its pass ends. GL applies these masks to clears as
    // well, so the next pass has to switch them on again before it clears.
    const ColorPipeline masked([](gfx::PipelineDesc& d) {
        d.colors[0].write_mask = 0;
        d.depth = {.compare = gfx::CompareFunc::LessEqual, .write_enabled = false};
    });
    target.BeginPass(ClearTo(kBlue));
    // The draw is what puts the masks in force; making the pipeline alone would not test anything.
    masked.DrawVertices(Quad({}, kWhite));
    gfx::EndPass();
    target.BeginPass(ClearTo(kGreen));
    gfx::EndPass();
    // Blue here would mean that the second clear was still masked.
    EXPECT_EQ(target.Read().At(1, 1), kGreen);
}

TEST_F(GfxDraw, LoadActionKeepsWhatTheLastPassLeft) {
    // With 4 samples the second pass continues on the multisampled image, so that image must still
    // hold the red after the first pass has resolved it.
    const OffscreenTarget target(4, 2, 4);
    const FlatPainter painter(4);
    target.BeginPass(ClearTo(kRed));
    gfx::EndPass();
    gfx::PassAction load;
    load.colors[0].load_action = gfx::LoadAction::Load;
    target.BeginPass(load);
    // Covers x from -1 to 0, which is columns 0 and 1 of 4.
    painter.Fill({.right = 0.0f}, kGreen);
    gfx::EndPass();
    const TestImage image = target.Read();
    EXPECT_EQ(image.At(0, 0), kGreen);
    EXPECT_EQ(image.At(1, 1), kGreen);
    // The right half is not drawn in the second pass, so its red can only come from the first.
    EXPECT_EQ(image.At(2, 0), kRed);
    EXPECT_EQ(image.At(3, 1), kRed);
}

TEST_F(GfxDraw, ViewportAndScissorRectanglesMeasureFromTheChosenOrigin) {
    struct Case {
        const char* name;
        bool scissor;  // else viewport
        bool origin_top_left;
        int x, y;  // the quadrant's pixel origin (top-left, in image rows) that is painted
    };
    // The four cases use the same rectangle at x = 4, y = 0. Measured from the top it covers image
    // rows 0 to 3, measured from the bottom rows 4 to 7.
    const Case cases[] = {
        {"scissor from top", true, true, 4, 0},
        {"scissor from bottom", true, false, 4, 4},
        {"viewport from top", false, true, 4, 0},
        {"viewport from bottom", false, false, 4, 4},
    };
    // One sample: llvmpipe's multisampled scissor test lets half a pixel through at the
    // rectangle's lower left edges, which is not what is under test here.
    const FlatPainter painter(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OffscreenTarget target(8, 8, 1);
        // The clear comes before the rectangle is set, so the pixels outside it are red and not
        // left undefined.
        target.BeginPass(ClearTo(kRed));
        if (c.scissor) {
            gfx::ApplyScissorRect(4, 0, 4, 4, c.origin_top_left);
        } else {
            gfx::ApplyViewport(4, 0, 4, 4, c.origin_top_left);
        }
        // Fills the whole clip space: a viewport squeezes that into the rectangle, while a scissor
        // cuts it off there.
        painter.Fill({}, kGreen);
        gfx::EndPass();
        const TestImage image = target.Read();
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= c.x && x < c.x + 4 && y >= c.y && y < c.y + 4;
                EXPECT_EQ(image.At(x, y), inside ? kGreen : kRed) << x << "," << y;
            }
        }
    }
}

// Corners from a buffer that starts with unused bytes, per-instance shifts with an integer
// colour index, and indices from an offset and a base element.
TEST_F(GfxDraw, IndexedInstancedDrawReadsFromOffsetsAndSteps) {
    // The colour index is declared flat because integers cannot be interpolated between vertices.
    constexpr const char* vertex = R"(#version 330 core
layout(location = 0) in vec2 corner;
layout(location = 1) in vec2 shift;
layout(location = 2) in uint color_index;
flat out uint index;
void main() { gl_Position = vec4(corner + shift, 0.0, 1.0); index = color_index; }
)";
    constexpr const char* fragment = R"(#version 330 core
flat in uint index;
out vec4 frag_color;
void main() {
    vec4 palette[3] = vec4[3](vec4(1, 1, 1, 1), vec4(0, 1, 0, 1), vec4(0, 0, 1, 1));
    frag_color = palette[index];
}
)";
    // 12 bytes without padding. The layout below takes its stride from sizeof and names the offset
    // 8 of color_index by hand.
    struct Instance {
        float dx, dy;
        std::uint32_t color_index;
    };
    // The two unused corners take 16 bytes, the binding offset of four floats. If that offset were
    // ignored, the quad would use corners at (9, 9) and miss its place.
    const std::array<float, 12> corners = {9, 9, 9, 9,  // unused: skipped by the binding offset
                                           -0.5f, -1, 0.5f, -1, 0.5f, 1, -0.5f, 1};
    // The first instance shifts the quad to the left half with palette entry 1, green; the second
    // shifts it right with entry 2, blue. Entry 0 is white, so an index read as zero would be
    // seen.
    const std::array<Instance, 2> instances = {{{-0.5f, 0, 1}, {0.5f, 0, 2}}};
    const gfx::Buffer corner_buffer = gfx::MakeBuffer({.data = std::as_bytes(std::span(corners))});
    const gfx::Buffer instance_buffer = gfx::MakeBuffer({.data = std::as_bytes(std::span(instances))});
    const gfx::Shader shader = gfx::MakeShader({.vertex_source = vertex, .fragment_source = fragment});

    for (const gfx::IndexType type : {gfx::IndexType::UInt16, gfx::IndexType::UInt32}) {
        SCOPED_TRACE(int(type));
        // Two unused indices before the offset, one more skipped by the base element.
        const std::array<std::uint16_t, 9> small = {7, 7, 7, 0, 1, 2, 0, 2, 3};
        // The same indices at both widths, so a layer that assumed one size would read wrong
        // numbers for the other.
        const std::array<std::uint32_t, 9> large = {7, 7, 7, 0, 1, 2, 0, 2, 3};
        const gfx::Buffer index_buffer = gfx::MakeBuffer(
            {.type = gfx::BufferType::Index,
             .data = type == gfx::IndexType::UInt16 ? std::span<const std::byte>(std::as_bytes(std::span(small)))
                                                   : std::span<const std::byte>(std::as_bytes(std::span(large)))});
        const int index_size = type == gfx::IndexType::UInt16 ? 2 : 4;

        gfx::PipelineDesc desc{.shader = shader, .index_type = type, .sample_count = 4};
        // Advances once per instance; with the default step each corner would take its own shift
        // and colour.
        desc.layout.buffers[1] = {.stride = sizeof(Instance), .step = gfx::VertexStep::PerInstance};
        desc.layout.attributes[0] = {.buffer_index = 0, .offset = 0, .format = gfx::VertexFormat::Float2};
        desc.layout.attributes[1] = {.buffer_index = 1, .offset = 0, .format = gfx::VertexFormat::Float2};
        // An integer format, because the shader input is a uint; data converted to float would not
        // arrive as 1 and 2.
        desc.layout.attributes[2] = {.buffer_index = 1, .offset = 8, .format = gfx::VertexFormat::UInt1};
        const gfx::Pipeline pipeline = gfx::MakePipeline(desc);
        ASSERT_TRUE(gfx::IsValid(pipeline));

        const OffscreenTarget target(8, 2, 4);
        target.BeginPass(ClearTo(kRed));
        gfx::ApplyPipeline(pipeline);
        gfx::Bindings bindings;
        bindings.vertex_buffers = {corner_buffer, instance_buffer};
        bindings.vertex_buffer_offsets = {4 * static_cast<int>(sizeof(float)), 0};
        bindings.index_buffer = index_buffer;
        // In bytes, so it depends on the index type: 4 for 16 bit and 8 for 32 bit indices.
        bindings.index_buffer_offset = 2 * index_size;
        gfx::ApplyBindings(bindings);
        const std::uint64_t draws = gfx::QueryStats().draws;
        // The base element 1 counts from the binding offset of 2, so reading starts at entry 3: 0,
        // 1, 2, 0, 2, 3, the two triangles of the quad.
        gfx::Draw(1, 6, 2);
        // Both instances count as a single draw.
        EXPECT_EQ(gfx::QueryStats().draws, draws + 1);
        gfx::EndPass();
        const TestImage image = target.Read();
        // Corners from -0.5 to 0.5 shifted by -0.5 cover x from -1 to 0, which is columns 0 to 3.
        for (int x = 0; x < 8; ++x) EXPECT_EQ(image.At(x, 1), x < 4 ? kGreen : kBlue) << x;
        gputest::SaveIfFailed(image, "instances");
        gfx::Destroy(pipeline);
        gfx::Destroy(index_buffer);
    }
}

TEST_F(GfxDraw, UniformBlockIsFilledAsAnArrayOfVec4) {
    constexpr const char* vertex = R"(#version 330 core
layout(location = 0) in vec2 position;
uniform vec4 vs_params[3];  // 0: offset, 1: scale, 2: colour
out vec4 color;
void main() { gl_Position = vec4(position * vs_params[1].xy + vs_params[0].xy, 0.0, 1.0); color = vs_params[2]; }
)";
    constexpr const char* fragment = R"(#version 330 core
in vec4 color;
out vec4 frag_color;
void main() { frag_color = color; }
)";
    gfx::ShaderDesc shader_desc{.vertex_source = vertex, .fragment_source = fragment};
    // Three vec4 of 16 bytes each. The name must be that of the uniform array in the shader.
    shader_desc.uniform_blocks[0] = {.size_bytes = 48, .glsl_name = "vs_params"};
    const gfx::Shader shader = gfx::MakeShader(shader_desc);
    gfx::PipelineDesc desc{.shader = shader, .sample_count = 4};
    desc.layout.attributes[0].format = gfx::VertexFormat::Float2;
    const gfx::Pipeline pipeline = gfx::MakePipeline(desc);
    const std::array<float, 12> quad = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    const gfx::Buffer buffer = gfx::MakeBuffer({.data = std::as_bytes(std::span(quad))});

    const OffscreenTarget target(8, 2, 4);
    target.BeginPass(ClearTo(kRed));
    gfx::ApplyPipeline(pipeline);
    gfx::Bindings bindings;
    bindings.vertex_buffers[0] = buffer;
    gfx::ApplyBindings(bindings);
    // A scale of 0.5 and an offset of 0.5 map x from -1..1 to 0..1; y keeps its full range.
    const std::array<float, 12> params = {0.5f, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 1};  // right half, blue
    gfx::ApplyUniforms(0, params);
    // 32 bytes instead of 48. If these zeros were written, the scale would become 0, the quad
    // would shrink to nothing and the right half would stay red.
    const std::array<float, 8> wrong_size = {};
    gfx::ApplyUniforms(0, wrong_size);  // refused: the block keeps its values
    gfx::ApplyUniforms(1, params);      // no such block: refused
    gfx::Draw(0, 6, 1);
    gfx::EndPass();
    const TestImage image = target.Read();
    for (int x = 0; x < 8; ++x) EXPECT_EQ(image.At(x, 0), x < 4 ? kRed : kBlue) << x;
}

TEST_F(GfxDraw, TextureIsSampledWithItsFirstRowAtVZero) {
    constexpr const char* vertex = R"(#version 330 core
layout(location = 0) in vec2 position;
out vec2 uv;
void main() { gl_Position = vec4(position, 0.0, 1.0); uv = position * 0.5 + 0.5; }
)";
    constexpr const char* fragment = R"(#version 330 core
uniform sampler2D picture;
in vec2 uv;
out vec4 frag_color;
void main() { frag_color = texture(picture, uv); }
)";
    // The four texels differ, so a flip in either direction or a transposed upload would be
    // noticed. GL puts the first row at v = 0, and the shader places v = 0 at the bottom, so red
    // and green appear in the lower half.
    const std::array<std::uint8_t, 16> texels = {255, 0, 0, 255, 0, 255, 0, 255,      // first row: red, green
                                                 0, 0, 255, 255, 255, 255, 255, 255};  // second: blue, white
    // Nearest keeps the colours unmixed: each texel fills a 2 x 2 block of the 4 x 4 target.
    const gfx::Image texture = gfx::MakeImage(
        {.width = 2, .height = 2, .data = std::as_bytes(std::span(texels)), .filter = gfx::Filter::Nearest});
    gfx::ShaderDesc shader_desc{.vertex_source = vertex, .fragment_source = fragment};
    // Ties slot 0 to the sampler's name in the shader; the texture bound to slot 0 below then
    // reaches it.
    shader_desc.textures[0] = {.glsl_name = "picture"};
    const gfx::Shader shader = gfx::MakeShader(shader_desc);
    gfx::PipelineDesc desc{.shader = shader, .sample_count = 4};
    desc.layout.attributes[0].format = gfx::VertexFormat::Float2;
    const gfx::Pipeline pipeline = gfx::MakePipeline(desc);
    const std::array<float, 12> quad = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    const gfx::Buffer buffer = gfx::MakeBuffer({.data = std::as_bytes(std::span(quad))});
    ASSERT_TRUE(gfx::IsValid(texture) && gfx::IsValid(pipeline));

    const OffscreenTarget target(4, 4, 4);
    target.BeginPass(ClearTo({0, 0, 0, 255}));
    gfx::ApplyPipeline(pipeline);
    gfx::Bindings bindings;
    bindings.vertex_buffers[0] = buffer;
    bindings.textures[0] = texture;
    gfx::ApplyBindings(bindings);
    gfx::Draw(0, 6, 1);
    gfx::EndPass();
    const TestImage image = target.Read();
    EXPECT_EQ(image.At(0, 3), kRed);    // bottom left: v = 0, u = 0
    EXPECT_EQ(image.At(3, 3), kGreen);  // bottom right
    EXPECT_EQ(image.At(0, 0), kBlue);   // top left
    EXPECT_EQ(image.At(3, 0), kWhite);
}

TEST_F(GfxDraw, StreamBufferDrawsItsLatestContent) {
    const FlatPainter painter(4);
    const std::array<float, 18> left = {-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, -1, 0, 0, 1, 0, -1, 1, 0};
    std::array<float, 36> right_twice{};  // larger than the first content: the buffer grows
    for (std::size_t i = 0; i < 18; ++i) {
        // Every third float is an x, and adding 1 moves it from -1..0 to 0..1. The shape is
        // written twice, which gives 12 vertices.
        right_twice[i] = right_twice[i + 18] = i % 3 == 0 ? left[i] + 1.0f : left[i];
    }
    const gfx::Buffer stream = gfx::MakeBuffer(
        {.usage = gfx::BufferUsage::Stream, .data = std::as_bytes(std::span(left)), .label = "stream"});
    const gfx::Buffer immutable = gfx::MakeBuffer({.data = std::as_bytes(std::span(left))});
    gfx::UpdateBuffer(immutable, std::as_bytes(std::span(right_twice)));  // refused

    // Draws a buffer into a target of its own, so pixels from an earlier call cannot remain. It
    // goes around FlatPainter's own vertices by using just its pipeline, with the colour passed in
    // uniform block 0.
    const auto draw = [&](gfx::Buffer buffer, int count) {
        const OffscreenTarget target(4, 2, 4);
        target.BeginPass(ClearTo(kRed));
        gfx::ApplyPipeline(painter.pipeline);
        gfx::Bindings bindings;
        bindings.vertex_buffers[0] = buffer;
        gfx::ApplyBindings(bindings);
        const std::array<float, 4> green = {0, 1, 0, 1};
        gfx::ApplyUniforms(0, green);
        gfx::Draw(0, count, 1);
        gfx::EndPass();
        return target.Read();
    };
    EXPECT_EQ(draw(stream, 6).At(0, 0), kGreen);
    // Grows the content from 72 to 144 bytes; the buffer handle stays the same.
    gfx::UpdateBuffer(stream, std::as_bytes(std::span(right_twice)));
    const TestImage updated = draw(stream, 12);
    // Red on the left shows that the old vertices are gone, and green on the right that the new
    // ones are in use.
    EXPECT_EQ(updated.At(0, 0), kRed);
    EXPECT_EQ(updated.At(3, 0), kGreen);
    // The immutable buffer still draws the left half, so the refused update changed nothing.
    EXPECT_EQ(draw(immutable, 6).At(0, 0), kGreen);
}

TEST_F(GfxDraw, TwoColourAttachmentsAreResolvedSeparately) {
    constexpr const char* fragment = R"(#version 330 core
layout(location = 0) out vec4 first;
layout(location = 1) out vec4 second;
void main() { first = vec4(1, 0, 0, 1); second = vec4(0, 0, 1, 1); }
)";
    constexpr const char* vertex = R"(#version 330 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
    const gfx::Shader shader = gfx::MakeShader({.vertex_source = vertex, .fragment_source = fragment});
    // The colour count has to match the two attachments of the pass.
    gfx::PipelineDesc desc{.shader = shader, .color_count = 2, .sample_count = 4};
    desc.layout.attributes[0].format = gfx::VertexFormat::Float2;
    const gfx::Pipeline pipeline = gfx::MakePipeline(desc);
    // A single triangle that reaches past clip space and so covers the whole target.
    const std::array<float, 6> triangle = {-1, -1, 3, -1, -1, 3};
    const gfx::Buffer buffer = gfx::MakeBuffer({.data = std::as_bytes(std::span(triangle))});
    std::array<gfx::Image, 4> images{};
    std::array<gfx::View, 4> views{};
    // Images 0 and 1 are the multisampled attachments, 2 and 3 the single-sample images they
    // resolve into.
    for (int i = 0; i < 4; ++i) {
        const bool resolve = i >= 2;
        images[i] = gfx::MakeImage({.usage = gfx::ImageUsage::Attachment, .width = 2, .height = 2,
                                    .sample_count = resolve ? 1 : 4});
        views[i] = gfx::MakeView(
            {.kind = resolve ? gfx::ViewKind::ResolveAttachment : gfx::ViewKind::ColorAttachment, .image = images[i]});
    }
    gfx::PassDesc pass{.action = ClearTo(kWhite)};
    // Gives the second attachment the same clear as the first; ClearTo is only relied on for
    // attachment 0.
    pass.action.colors[1] = pass.action.colors[0];
    pass.attachments.colors = {views[0], views[1]};
    // Paired by position: colour 0 resolves into images[2] and colour 1 into images[3].
    pass.attachments.resolves = {views[2], views[3]};
    gfx::BeginPass(pass);
    gfx::ApplyPipeline(pipeline);
    gfx::Bindings bindings;
    bindings.vertex_buffers[0] = buffer;
    gfx::ApplyBindings(bindings);
    gfx::Draw(0, 3, 1);
    gfx::EndPass();
    const auto read = [](gfx::Image image) {
        return TestImage{2, 2, gfx::ReadImagePixels(image).value_or(std::vector<std::uint8_t>())};
    };
    // Different colours in the two outputs would reveal a resolve that read the same attachment
    // twice.
    EXPECT_EQ(read(images[2]).At(1, 1), kRed);
    EXPECT_EQ(read(images[3]).At(1, 1), kBlue);
}

TEST_F(GfxDraw, DrawsWithoutValidStateReachNothing) {
    const ColorPipeline plain;
    const ColorPipeline indexed([](gfx::PipelineDesc& d) { d.index_type = gfx::IndexType::UInt16; });
    const auto quad = Quad({}, kGreen);
    const gfx::Buffer vertices = gfx::MakeBuffer({.data = std::as_bytes(std::span(quad))});
    gfx::Bindings good;
    good.vertex_buffers[0] = vertices;
    gfx::Bindings vertex_as_index = good;
    // A valid buffer of the wrong type, to show that the index slot checks more than whether the
    // handle exists.
    vertex_as_index.index_buffer = vertices;
    const gfx::Pipeline unknown{0x7ffffff0};
    struct Case {
        const char* name;
        gfx::Pipeline pipeline;
        // Empty means that ApplyBindings is not called at all, unlike a default Bindings, which is
        // applied but names no vertex buffer.
        std::optional<gfx::Bindings> bindings;
        bool reapply_pipeline;  // after the bindings: they must then be applied again
        int instances;
        bool drawn;
    };
    // The valid case proves that the setup can draw, so the others fail for their named reason
    // alone. The case without bindings follows cases that applied good ones, so it also shows that
    // bindings do not carry over into a new pass.
    const Case cases[] = {
        {"valid", plain.pipeline(), good, false, 1, true},
        {"unknown pipeline", unknown, good, false, 1, false},
        {"no bindings", plain.pipeline(), std::nullopt, false, 1, false},
        {"pipeline applied again after the bindings", plain.pipeline(), good, true, 1, false},
        {"missing vertex buffer", plain.pipeline(), gfx::Bindings{}, false, 1, false},
        {"vertex buffer given as index buffer", indexed.pipeline(), vertex_as_index, false, 1, false},
        {"zero instances", plain.pipeline(), good, false, 0, false},
    };
    const OffscreenTarget target(2, 2, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.BeginPass(ClearTo(kRed));
        // Read after the pass has begun, so only the Draw below can change it.
        const std::uint64_t draws = gfx::QueryStats().draws;
        gfx::ApplyPipeline(c.pipeline);
        if (c.bindings) gfx::ApplyBindings(*c.bindings);
        if (c.reapply_pipeline) gfx::ApplyPipeline(c.pipeline);
        gfx::Draw(0, 6, c.instances);
        // Counter and pixel are both checked: a draw that was counted but painted nothing, or the
        // reverse, would fail.
        EXPECT_EQ(gfx::QueryStats().draws, draws + (c.drawn ? 1 : 0));
        gfx::EndPass();
        EXPECT_EQ(target.Read().At(0, 0), c.drawn ? kGreen : kRed);
    }
    // Outside any pass nothing draws either.
    const std::uint64_t draws = gfx::QueryStats().draws;
    // Goes through pipeline, bindings and draw with valid objects; only the open pass is lacking.
    plain.DrawVertices(quad);
    EXPECT_EQ(gfx::QueryStats().draws, draws);
}

TEST_F(GfxDraw, PassOnMismatchedAttachmentsDrawsNothing) {
    const OffscreenTarget small(2, 2, 4);
    const OffscreenTarget large(4, 4, 4);
    const FlatPainter painter(4);
    gfx::PassDesc pass{.action = ClearTo(kRed)};
    // A 2 x 2 colour view with a 4 x 4 depth view. Both are valid by themselves, and only the
    // combination is refused.
    pass.attachments.colors[0] = small.color_view;
    pass.attachments.depth_stencil = large.depth_view;
    const gfx::Stats before = gfx::QueryStats();
    gfx::BeginPass(pass);
    painter.Fill({}, kGreen);
    // Still called, so that the refused pass is closed like any other.
    gfx::EndPass();
    EXPECT_EQ(gfx::QueryStats().draws, before.draws);
    // The pass is counted even though its draws are dropped.
    EXPECT_EQ(gfx::QueryStats().passes, before.passes + 1);
}

TEST_F(GfxDraw, ReadBackNeedsASingleSampleColourImage) {
    const OffscreenTarget target(2, 2, 4);
    // A multisampled colour image, a depth image, an empty handle and an unknown one: all four
    // give the same error.
    for (const gfx::Image image : {target.color, target.depth, gfx::Image{}, gfx::Image{0x7ffffff0}}) {
        const auto pixels = gfx::ReadImagePixels(image);
        ASSERT_FALSE(pixels.has_value());
        EXPECT_EQ(pixels.error(), gfx::ReadbackError::NoImage);
    }
    // The resolved image of the same target can be read even though no pass has run on it yet.
    EXPECT_TRUE(gfx::ReadImagePixels(target.resolved).has_value());
}

}  // namespace
