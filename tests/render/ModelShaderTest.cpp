// The model shader and its six pipelines: lighting, sides and inherited colours, the context
// fade, the hidden-face stipple and culling per pipeline, drawn on a full-target quad with
// an identity view-projection (world = NDC) and probed against the CPU reference.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SubRendererFixture.h"
#include "gpu_support/ModelShaderReference.h"
#include "gfx/Gfx.h"
#include "render/ModelPipelines.h"

namespace {

using gputest::Near;
using gputest::Rgba;
using gputest::TestImage;
using render::detail::GpuVertex;
using render::detail::ModelPipeline;
using render::detail::ModelUniforms;
using rendertest::ToRgba;
using Rgba4 = std::array<float, 4>;
using Vec3 = std::array<float, 3>;

// 32 is a multiple of both stipple periods used below, 4 pixels at scale 1 and 8 at scale 2, so
// whole periods fit and exactly a quarter of the pixels is kept.
constexpr cgmath::Size<int> kSize{32, 32};

// ---- CPU reference ------------------------------------------------------------------------------

TEST(ModelShading, DiffuseTermAndFadeFollowTheLightingFormula) {
    // The expected values are worked out by hand: brightness is 0.28 + 0.72 * max(0, normal .
    // light), then the fade mixes towards 0.8. For the faded ambient case that is 0.28 * 0.35 +
    // 0.8 * 0.65 = 0.618.
    struct Case {
        const char* name;
        Vec3 normal;
        Vec3 light;
        // Mode 0 is unlit, 1 is lit, and 2 is lit and stippled; the stipple drops pixels but does
        // not change the colour of those kept.
        float mode;
        float fade;
        Rgba4 expected;
    };
    // An alpha of 0.5 shows that neither lighting nor fade touches alpha: every case expects it
    // back unchanged.
    const Rgba4 white{1, 1, 1, 0.5f};
    const Case cases[] = {
        {"facing the light: full", {0, 0, 1}, {0, 0, 1}, 1, 0, {1, 1, 1, 0.5f}},
        {"perpendicular: ambient 0.28", {1, 0, 0}, {0, 0, 1}, 1, 0, {0.28f, 0.28f, 0.28f, 0.5f}},
        {"facing away: ambient only", {0, 0, -1}, {0, 0, 1}, 1, 0, {0.28f, 0.28f, 0.28f, 0.5f}},
        {"60 degrees: 0.28 + 0.72 * 0.5", {0, 0.8660254f, 0.5f}, {0, 0, 1}, 1, 0, {0.64f, 0.64f, 0.64f, 0.5f}},
        {"unnormalised normal", {0, 0, 5}, {0, 0, 1}, 1, 0, {1, 1, 1, 0.5f}},
        {"unlit keeps the colour", {1, 0, 0}, {0, 0, 1}, 0, 0, {1, 1, 1, 0.5f}},
        {"stippled mode is lit like mode 1", {1, 0, 0}, {0, 0, 1}, 2, 0, {0.28f, 0.28f, 0.28f, 0.5f}},
        {"zero normal lit stays finite", {0, 0, 0}, {0, 0, 1}, 1, 0, {0.28f, 0.28f, 0.28f, 0.5f}},
        {"fade 0.65 towards 0.8 grey", {0, 0, 1}, {0, 0, 1}, 1, 0.65f, {0.87f, 0.87f, 0.87f, 0.5f}},
        {"fade of ambient", {1, 0, 0}, {0, 0, 1}, 1, 0.65f, {0.618f, 0.618f, 0.618f, 0.5f}},
    };
    for (const Case& c : cases) {
        // The GPU tests below take their expected colours from this function, so its results are
        // pinned to fixed numbers here first. Otherwise an error shared by reference and shader
        // would go unnoticed.
        const Rgba4 got = shader_reference::ShadeModelFragment(white, c.normal, c.light, c.mode, c.fade);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-5) << c.name << " channel " << i;
    }
}

TEST(ModelShading, PipelineFollowsSideTranslucencyAndMirroring) {
    using render::detail::SelectModelPipeline;
    // The arguments are back side, translucent and mirrored, in that order. Mirroring picks the
    // variant with the opposite culling and leaves the rest of the choice alone.
    EXPECT_EQ(SelectModelPipeline(false, false, false), ModelPipeline::FrontOpaque);
    EXPECT_EQ(SelectModelPipeline(false, false, true), ModelPipeline::FrontOpaqueMirrored);
    EXPECT_EQ(SelectModelPipeline(true, false, false), ModelPipeline::Back);
    EXPECT_EQ(SelectModelPipeline(true, true, true), ModelPipeline::BackMirrored);  // a back side is never translucent
    EXPECT_EQ(SelectModelPipeline(false, true, false), ModelPipeline::FrontTranslucent);
    EXPECT_EQ(SelectModelPipeline(false, true, true), ModelPipeline::FrontTranslucentMirrored);
}

// ---- GPU ---------------------------------------------------------------------------------------

class ModelShaderTest : public rendertest::SubRendererTest {
protected:
    void SetUp() override {
        SubRendererTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is tested here
        // before anything is made on the GPU.
        if (HasFatalFailure()) return;
        shader_ = render::detail::MakeModelShader();
        ASSERT_TRUE(gfx::IsValid(shader_));
        // The index is cast to the enum and also used as the array position, so the enumerators
        // have to run from 0 without gaps. DrawQuad looks pipelines up the same way.
        for (int i = 0; i < render::detail::kModelPipelineCount; ++i) {
            // The sample count is part of a pipeline and has to match the multisampled target that
            // the tests render into.
            pipelines_[std::size_t(i)] = render::detail::MakeModelPipeline(shader_, ModelPipeline(i), gputest::kSampleCount);
            ASSERT_TRUE(gfx::IsValid(pipelines_[std::size_t(i)])) << "pipeline " << i;
            EXPECT_EQ(gfx::QueryLabel(pipelines_[std::size_t(i)]), "model-surface-pipeline");
        }
    }

    // The defaults are an unpainted quad with the standard side colours, facing the viewer. Tests
    // name only the fields that differ.
    struct Quad {
        Rgba4 front{1, 1, 1, 1};
        Rgba4 back{0.8f, 0.8f, 0.8f, 1};
        // Bit 1 marks the front as painted and bit 2 the back, so 3 means both. A side whose bit
        // is clear may take the inherited colour.
        std::uint32_t mask = 0;
        Vec3 normal{0, 0, 1};
        bool clockwise = false;  // the winding seen on screen
        // With identity matrices this is the NDC depth directly; 0 lies inside the clip range.
        float z = 0.0f;
    };

    // Draws a quad over the whole target in the open pass.
    void DrawQuad(const Quad& quad, const ModelUniforms& uniforms, ModelPipeline pipeline) const {
        // The corners run counter-clockwise from the bottom left and fill NDC from -1 to 1, so the
        // quad covers every pixel of the target.
        const std::array<std::array<float, 2>, 4> corners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
        std::vector<GpuVertex> vertices;
        for (const auto& c : corners) vertices.push_back({{c[0], c[1], quad.z}, quad.normal, quad.front, quad.back, quad.mask});
        std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
        // Swapping the last two corners of each triangle reverses the winding but covers the same
        // area, so a change in the image can only come from culling or from the side drawn.
        if (quad.clockwise) indices = {0, 2, 1, 0, 3, 2};
        const gfx::Buffer vb = gfx::MakeBuffer({.data = std::as_bytes(std::span(vertices)), .label = "test-quad"});
        const gfx::Buffer ib = gfx::MakeBuffer(
            {.type = gfx::BufferType::Index, .data = std::as_bytes(std::span(indices)), .label = "test-quad-indices"});
        gfx::Bindings bindings;
        bindings.vertex_buffers[0] = vb;
        bindings.index_buffer = ib;
        // The pipeline is applied first, since the bindings and uniforms that follow are meant for
        // it; the draw comes last and uses all three.
        gfx::ApplyPipeline(pipelines_[std::size_t(pipeline)]);
        gfx::ApplyBindings(bindings);
        gfx::ApplyUniforms(0, uniforms.AsFloats());
        // Six indices, one instance: the two triangles that share the diagonal from corner 0 to
        // corner 2.
        gfx::Draw(0, 6, 1);
        gfx::Destroy(vb);
        gfx::Destroy(ib);
    }

    static ModelUniforms Uniforms(float mode, float side = 0, float fade = 0, Vec3 light = {0, 0, 1}) {
        ModelUniforms u;
        u.view_projection = render::detail::Mat4::Identity();
        u.model = render::detail::Mat4::Identity();
        u.normal_matrix = render::detail::Mat4::Identity();
        // The four slots are the weight of the inherited colour, the lighting mode, the side (1
        // for back) and the fade. The weight starts at 0, so an inherited colour has no effect
        // until a test raises it.
        u.options = {0, mode, side, fade};
        // The first value is the pixel scale of the stipple cells; the stipple test changes it.
        u.reveal_params = {1, 0, 0, 0};
        // The vector points towards the light, not along its rays: a normal of (0, 0, 1) with the
        // default light (0, 0, 1) is fully lit.
        u.light_direction = {light[0], light[1], light[2], 0};
        return u;
    }

    // The clear colour is what remains where the quad is culled or stippled away, and what a
    // translucent quad blends with. Tests of blending therefore choose their own.
    TestImage RenderQuad(const Quad& quad, const ModelUniforms& uniforms, ModelPipeline pipeline,
                         Rgba clear = rendertest::kBlack) {
        return Render(kSize, clear, [&] { DrawQuad(quad, uniforms, pipeline); });
    }

    gfx::Shader shader_;
    std::array<gfx::Pipeline, render::detail::kModelPipelineCount> pipelines_{};
};

// Each expected colour is the CPU reference fed with the colour and normal that the shader should
// have selected. The cases thus test the selection of side, paint and inherited colour as well as
// the lighting.
TEST_F(ModelShaderTest, SurfaceColourMatchesTheShadingReference) {
    struct Case {
        const char* name;
        Quad quad;
        ModelUniforms uniforms;
        ModelPipeline pipeline;
        Rgba4 expected;
    };
    // All three channels differ, so exchanged channels or a wrong source colour cannot pass by
    // chance.
    const Rgba4 red{0.9f, 0.2f, 0.1f, 1};
    const Rgba4 blue{0.1f, 0.3f, 0.9f, 1};
    // A unit vector with a dot product of 0.8 against the quad's normal: brightness 0.28 + 0.72 *
    // 0.8 = 0.856, between ambient and full light.
    const Vec3 slanted{0, 0.6f, 0.8f};
    using shader_reference::ShadeModelFragment;
    ModelUniforms inherit = Uniforms(1);
    inherit.inherited_color = {0.2f, 0.7f, 0.3f, 1};
    // Full weight for the inherited colour. The case with mask 2 takes it although its back is
    // painted, because only the front's bit counts when the front is drawn.
    inherit.options[0] = 1;
    const Case cases[] = {
        {"lit front, facing the light", {.front = red, .mask = 1}, Uniforms(1), ModelPipeline::FrontOpaque,
         ShadeModelFragment(red, {0, 0, 1}, {0, 0, 1}, 1, 0)},
        {"lit front, slanted light", {.front = red, .mask = 1}, Uniforms(1, 0, 0, slanted), ModelPipeline::FrontOpaque,
         ShadeModelFragment(red, {0, 0, 1}, slanted, 1, 0)},
        {"unlit front keeps its colour", {.front = red, .mask = 1}, Uniforms(0, 0, 0, {1, 0, 0}),
         ModelPipeline::FrontOpaque, red},
        {"faded front", {.front = red, .mask = 1}, Uniforms(1, 0, 0.65f, slanted), ModelPipeline::FrontOpaque,
         ShadeModelFragment(red, {0, 0, 1}, slanted, 1, 0.65f)},
        {"back side: back colour and negated normal", {.front = red, .back = blue, .mask = 3, .normal = {0, 0, -1}, .clockwise = true},
         Uniforms(1, 1, 0, {0, 0, 1}), ModelPipeline::Back, ShadeModelFragment(blue, {0, 0, 1}, {0, 0, 1}, 1, 0)},
        {"unpainted front takes the inherited colour", {.front = red, .mask = 2}, inherit, ModelPipeline::FrontOpaque,
         ShadeModelFragment(inherit.inherited_color, {0, 0, 1}, {0, 0, 1}, 1, 0)},
        {"painted front keeps its own colour", {.front = red, .mask = 1}, inherit, ModelPipeline::FrontOpaque,
         ShadeModelFragment(red, {0, 0, 1}, {0, 0, 1}, 1, 0)},
        {"unpainted without weight keeps its default", {.front = red, .mask = 0}, Uniforms(1),
         ModelPipeline::FrontOpaque, ShadeModelFragment(red, {0, 0, 1}, {0, 0, 1}, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestImage image = RenderQuad(c.quad, c.uniforms, c.pipeline);
        // One pixel is enough, as the quad has a single colour over the whole target; 2 steps in
        // 255 allow for rounding.
        EXPECT_TRUE(Near(image.At(16, 16), ToRgba(c.expected), 2));
        gputest::SaveIfFailed(image, "surface");
    }
}

TEST_F(ModelShaderTest, BackSideIsOpaqueAndTranslucentFrontBlends) {
    // The same half-transparent red is used for both sides, so the two results differ only by how
    // each pipeline treats alpha.
    const Rgba4 half_red{1, 0, 0, 0.5f};
    // Back side: alpha forced to 1, written without blending.
    const TestImage back = RenderQuad({.back = half_red, .mask = 3, .normal = {0, 0, -1}, .clockwise = true},
                                      Uniforms(0, 1), ModelPipeline::Back, gputest::kBlue);
    // Blending would have let the blue background through and given about (128, 0, 128); pure red
    // shows that the stored alpha of 0.5 was not used.
    EXPECT_TRUE(Near(back.At(16, 16), {255, 0, 0, 255}, 1));
    // Translucent front over blue: colour src*a + dst*(1-a); alpha src + dst*(1-a).
    const TestImage front = RenderQuad({.front = half_red, .mask = 1}, Uniforms(0), ModelPipeline::FrontTranslucent,
                                       gputest::kBlue);
    // Red is 1 * 0.5 and blue is 1 * 0.5, both 128 of 255. Alpha is 0.5 + 1 * 0.5 = 1, so the
    // target stays opaque.
    EXPECT_TRUE(Near(front.At(16, 16), {128, 0, 128, 255}, 2));
}

TEST_F(ModelShaderTest, PipelinesCullByWindingAndSide) {
    // Each pipeline appears with both windings and draws exactly one of them. Front pipelines draw
    // counter-clockwise, back ones clockwise, and each mirrored variant does the reverse.
    struct Case {
        ModelPipeline pipeline;
        bool clockwise;
        bool drawn;
    };
    const Case cases[] = {
        {ModelPipeline::FrontOpaque, false, true},          {ModelPipeline::FrontOpaque, true, false},
        {ModelPipeline::FrontOpaqueMirrored, true, true},   {ModelPipeline::FrontOpaqueMirrored, false, false},
        {ModelPipeline::Back, true, true},                  {ModelPipeline::Back, false, false},
        {ModelPipeline::BackMirrored, false, true},         {ModelPipeline::BackMirrored, true, false},
        {ModelPipeline::FrontTranslucent, false, true},     {ModelPipeline::FrontTranslucent, true, false},
        {ModelPipeline::FrontTranslucentMirrored, true, true}, {ModelPipeline::FrontTranslucentMirrored, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pipeline " << int(c.pipeline) << (c.clockwise ? " clockwise" : " ccw"));
        const TestImage image =
            RenderQuad({.front = {1, 1, 1, 1}, .back = {1, 1, 1, 1}, .mask = 3, .clockwise = c.clockwise}, Uniforms(0),
                       c.pipeline);
        // Both sides are opaque white and unlit, so the colour cannot depend on the side chosen:
        // black can only mean that the quad was culled.
        EXPECT_EQ(image.At(16, 16), c.drawn ? gputest::kWhite : rendertest::kBlack);
    }
}

TEST_F(ModelShaderTest, MirroredInstanceShowsItsFrontWithTheClockwisePipeline) {
    // A mirror in x turns the counter-clockwise quad clockwise on screen.
    ModelUniforms mirrored = Uniforms(1);
    // Only x is negated, which maps the full-target quad onto itself. The image still covers every
    // pixel and just the winding changes.
    mirrored.model.At(0, 0) = -1.0f;
    // The quad's normal has no x part, so it still faces the light after the mirror and the red
    // stays at full brightness below.
    mirrored.normal_matrix.At(0, 0) = -1.0f;
    const Rgba4 red{1, 0, 0, 1};
    // The plain front pipeline sees a clockwise quad and culls it. A mirrored instance drawn this
    // way would lose its front.
    const TestImage culled = RenderQuad({.front = red, .mask = 1}, mirrored, ModelPipeline::FrontOpaque);
    EXPECT_EQ(culled.At(16, 16), rendertest::kBlack);
    const TestImage shown = RenderQuad({.front = red, .mask = 1}, mirrored, ModelPipeline::FrontOpaqueMirrored);
    EXPECT_TRUE(Near(shown.At(16, 16), {255, 0, 0, 255}, 1));
}

TEST_F(ModelShaderTest, StippledModeKeepsAQuarterInCellsOfThePixelScale) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << "pixel scale " << scale);
        // White facing the light stays exactly white in this mode, so a kept pixel can be told
        // from a dropped one by equality.
        ModelUniforms uniforms = Uniforms(render::detail::kLitStippled);
        uniforms.reveal_params[0] = scale;
        const TestImage image = RenderQuad({.front = {1, 1, 1, 1}, .mask = 1}, uniforms, ModelPipeline::FrontOpaque);
        int kept = 0;
        int mismatches = 0;
        for (int y = 0; y < kSize.height; ++y) {
            for (int x = 0; x < kSize.width; ++x) {
                const bool drawn = image.At(x, y) == gputest::kWhite;
                // The reference takes pixel coordinates counted from the top left, the same way
                // the image is indexed.
                const bool expected = shader_reference::ModelStippleKeeps(x, y, scale);
                kept += drawn ? 1 : 0;
                mismatches += drawn == expected ? 0 : 1;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Half the columns and half the rows are kept, so a quarter of the area: 256 of 1024
        // pixels at either scale.
        EXPECT_EQ(kept, kSize.width * kSize.height / 4);
        // The kept squares start at the top-left pixel: 2 (or 4) pixels drawn, then 2 (or 4) skipped.
        const int run = int(2 * scale);
        // These probes fix size and origin of the pattern without the reference. At scale 2 the
        // run is 4: (0, 0) and (3, 3) are drawn, (4, 0) and (0, 4) are skipped, and (8, 8) starts
        // the next period.
        EXPECT_EQ(image.At(0, 0), gputest::kWhite);
        EXPECT_EQ(image.At(run - 1, run - 1), gputest::kWhite);
        EXPECT_EQ(image.At(run, 0), rendertest::kBlack);
        EXPECT_EQ(image.At(0, run), rendertest::kBlack);
        EXPECT_EQ(image.At(2 * run, 2 * run), gputest::kWhite);
        gputest::SaveIfFailed(image, "stipple");
    }
}

}  // namespace
