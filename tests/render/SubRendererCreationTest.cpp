// Creation of the sub-renderers through the graphics layer's fault hook: each failing object
// gives its own message (code 2), everything made before it is released and every id is 0;
// release after the graphics layer is gone makes no graphics call and still zeroes the ids.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "gfx/Gfx.h"
#include "gfx/Testing.h"
#include "gpu_support/GpuTest.h"
#include "render/BackgroundRenderer.h"
#include "render/LineRenderer.h"
#include "render/ModelPipelines.h"
#include "render/OverlayRenderer.h"
#include "render/StippleRenderer.h"

namespace {

using gfx::testing::CreationFault;
using gfx::testing::ResourceKind;
using gfx::testing::ScopedCreationFault;
using render::RenderError;
using Result = std::expected<void, RenderError>;

// An Initializer hides which renderer is being tried: it builds one, initialises it, notes whether
// its ids are zero, releases it and returns an Attempt. The failure test runs a table of these,
// with one creation fault armed for each row, while the other two tests call Initialize and
// Release directly. Two measures work together: AllZero looks at the ids a renderer holds, and
// AliveObjects at what exists in the graphics layer. An object that was forgotten after its id was
// cleared shows up only in the second.
constexpr int kSamples = gputest::kSampleCount;

// Sums the three kinds of object whose ids the AllZero overloads inspect. The total is global, so
// it means something only as a difference from an earlier sample.
std::uint64_t AliveObjects() {
    const gfx::Stats& s = gfx::QueryStats();
    return s.buffers.Alive() + s.shaders.Alive() + s.pipelines.Alive();
}

// Sky and axes are separate groups with their own buffer, shader and pipeline. A failure in the
// axes must also clear the sky, which was already complete.
bool AllZero(const render::detail::BackgroundRenderer& b) {
    return b.sky.vertex_buffer.id == 0 && b.sky.shader.id == 0 && b.sky.pipeline.id == 0 &&
           b.axes.vertex_buffer.id == 0 && b.axes.shader.id == 0 && b.axes.pipeline.id == 0;
}
bool AllZero(const render::detail::StippleRenderer& s) {
    return s.shader.id == 0 && s.world_pipeline.id == 0 && s.screen_pipeline.id == 0;
}
bool AllZero(const render::detail::LineRenderer& l) {
    return l.lines_shader.id == 0 && l.native_lines_shader.id == 0 && l.native_world_pipeline.id == 0 &&
           l.world_pipeline.id == 0 && l.screen_pipeline.id == 0;
}
// Includes the nested stipple renderer. The model shader passed to Initialize is not looked at
// here, since it stays with the caller.
bool AllZero(const render::detail::OverlayRenderer& o) {
    return AllZero(o.stipple) && o.world_triangles_pipeline.id == 0 && o.screen_triangles_pipeline.id == 0;
}

// Initialises a fresh renderer of one kind; reports its result and whether all its ids are 0.
struct Attempt {
    // The flag describes the renderer between Initialize and Release, not after the release.
    Result result;
    bool all_zero = false;
};
using Initializer = std::function<Attempt(gfx::Shader model_shader)>;

template <typename Renderer>
Initializer Plain() {
    // The shader argument is ignored; it is there so that these renderers and the overlay fit the
    // same table.
    return [](gfx::Shader) {
        Renderer renderer;
        Attempt attempt{renderer.Initialize(kSamples)};
        // Must be read before Release, which zeroes the ids itself and would hide anything a
        // failed Initialize left set.
        attempt.all_zero = AllZero(renderer);
        // Also covers an Initialize that succeeds because the fault never fired: its objects are
        // freed, so the next row starts from a clean count.
        renderer.Release();
        return attempt;
    };
}

Initializer Overlay() {
    return [](gfx::Shader model_shader) {
        render::detail::OverlayRenderer renderer;
        // The braces set only the result; the flag keeps its default of false until the next line.
        Attempt attempt{renderer.Initialize(model_shader, kSamples)};
        attempt.all_zero = AllZero(renderer);
        renderer.Release();
        return attempt;
    };
}

class SubRendererCreationTest : public gputest::GpuTest {};

TEST_F(SubRendererCreationTest, EachFailingObjectNamesItselfAndReleasesTheRest) {
    struct Case {
        const char* renderer;
        Initializer initialize;
        ResourceKind kind;
        int nth;
        const char* message;
    };
    // The nth value counts creations of one kind within a single Initialize, so the table depends
    // on creation order. In the background the sky comes before the axes, making buffer 2 the axes
    // buffer. The overlay makes its own two pipelines first, so pipeline 4 is the second of the
    // stipple's. Adding or reordering objects in a renderer means updating these numbers.
    const Case cases[] = {
        {"background", Plain<render::detail::BackgroundRenderer>(), ResourceKind::Buffer, 1,
         "failed to create the sky background buffer"},
        {"background", Plain<render::detail::BackgroundRenderer>(), ResourceKind::Shader, 1,
         "failed to create the sky background shader"},
        {"background", Plain<render::detail::BackgroundRenderer>(), ResourceKind::Pipeline, 1,
         "failed to create the sky background pipeline"},
        {"background", Plain<render::detail::BackgroundRenderer>(), ResourceKind::Buffer, 2,
         "failed to create the reference axes buffer"},
        {"background", Plain<render::detail::BackgroundRenderer>(), ResourceKind::Shader, 2,
         "failed to create the reference axes shader"},
        {"background", Plain<render::detail::BackgroundRenderer>(), ResourceKind::Pipeline, 2,
         "failed to create the reference axes pipeline"},
        {"stipple", Plain<render::detail::StippleRenderer>(), ResourceKind::Shader, 1, "failed to create stipple shader"},
        {"stipple", Plain<render::detail::StippleRenderer>(), ResourceKind::Pipeline, 1,
         "failed to create stipple pipeline"},
        {"stipple", Plain<render::detail::StippleRenderer>(), ResourceKind::Pipeline, 2,
         "failed to create stipple pipeline"},
        {"lines", Plain<render::detail::LineRenderer>(), ResourceKind::Shader, 1, "failed to create the line shader"},
        {"lines", Plain<render::detail::LineRenderer>(), ResourceKind::Shader, 2,
         "failed to create the native line shader"},
        {"lines", Plain<render::detail::LineRenderer>(), ResourceKind::Pipeline, 1,
         "failed to create a line render pipeline"},
        {"lines", Plain<render::detail::LineRenderer>(), ResourceKind::Pipeline, 3,
         "failed to create a line render pipeline"},
        {"overlay", Overlay(), ResourceKind::Pipeline, 1, "failed to create an overlay render pipeline"},
        {"overlay", Overlay(), ResourceKind::Pipeline, 2, "failed to create an overlay render pipeline"},
        {"overlay", Overlay(), ResourceKind::Shader, 1, "failed to create stipple shader"},
        {"overlay", Overlay(), ResourceKind::Pipeline, 4, "failed to create stipple pipeline"},
    };
    // Made before any fault is armed, so it does not use up a shader count: shader 1 in the
    // overlay row is the stipple shader. It is also part of every row's baseline.
    const gfx::Shader model_shader = render::detail::MakeModelShader();
    ASSERT_TRUE(gfx::IsValid(model_shader));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.renderer << ": " << c.message);
        const std::uint64_t alive = AliveObjects();
        const ScopedCreationFault fault(CreationFault{c.kind, c.nth});
        const Attempt attempt = c.initialize(model_shader);
        // Shows that the failure came from the planned object. A row whose nth is larger than the
        // number of objects made would be caught here.
        EXPECT_TRUE(fault.Fired());
        // Fatal, because asking a successful result for its error is undefined behaviour.
        ASSERT_FALSE(attempt.result.has_value());
        EXPECT_EQ(attempt.result.error(), (RenderError{2, c.message}));
        EXPECT_TRUE(attempt.all_zero);
        // Equality works both ways: a higher count means a leaked object, a lower one that the
        // shared model shader was destroyed too.
        EXPECT_EQ(AliveObjects(), alive);
    }
    gfx::Destroy(model_shader);
}

TEST_F(SubRendererCreationTest, EverySubRendererCreatesWhatItNeedsAndReleasesIt) {
    const gfx::Shader model_shader = render::detail::MakeModelShader();
    // Taken after the model shader exists, so the sums below count only what the renderers make.
    const std::uint64_t alive = AliveObjects();
    render::detail::BackgroundRenderer background;
    render::detail::LineRenderer lines;
    render::detail::OverlayRenderer overlay;
    ASSERT_TRUE(background.Initialize(kSamples).has_value());
    ASSERT_TRUE(lines.Initialize(kSamples).has_value());
    ASSERT_TRUE(overlay.Initialize(model_shader, kSamples).has_value());
    // Looking up labels through the stored ids confirms that each of these members refers to the
    // intended object, which a count alone cannot show.
    EXPECT_EQ(gfx::QueryLabel(background.sky.vertex_buffer), "sky-background-vertices");
    EXPECT_EQ(gfx::QueryLabel(background.axes.pipeline), "reference-axes-pipeline");
    EXPECT_EQ(gfx::QueryLabel(lines.native_world_pipeline), "native-world-line-pipeline");
    EXPECT_EQ(gfx::QueryLabel(overlay.screen_triangles_pipeline), "overlay-screen-triangles");
    EXPECT_EQ(gfx::QueryLabel(overlay.stipple.shader), "stipple_shader");
    // Sky and axes: three objects each; lines: two shaders and three pipelines; overlay: two
    // pipelines and the stipple's shader and two pipelines.
    EXPECT_EQ(AliveObjects(), alive + 6 + 5 + 5);
    background.Release();
    lines.Release();
    overlay.Release();
    EXPECT_TRUE(AllZero(background) && AllZero(lines) && AllZero(overlay));
    // Back at the baseline, which includes the model shader: the overlay has released its own
    // objects and left the borrowed shader alive for the caller to destroy.
    EXPECT_EQ(AliveObjects(), alive);
    gfx::Destroy(model_shader);
}

TEST_F(SubRendererCreationTest, ReleaseAfterTheGraphicsLayerIsGoneOnlyZeroesTheIds) {
    const gfx::Shader model_shader = render::detail::MakeModelShader();
    render::detail::BackgroundRenderer background;
    render::detail::LineRenderer lines;
    render::detail::OverlayRenderer overlay;
    ASSERT_TRUE(background.Initialize(kSamples).has_value());
    ASSERT_TRUE(lines.Initialize(kSamples).has_value());
    ASSERT_TRUE(overlay.Initialize(model_shader, kSamples).has_value());
    // The renderers are local objects that this call does not reach, so they still hold their old
    // ids. It is the Release calls below that must clear them.
    DestroyContext();
    background.Release();
    lines.Release();
    overlay.Release();
    EXPECT_TRUE(AllZero(background) && AllZero(lines) && AllZero(overlay));
    background.Release();  // twice is harmless
    EXPECT_TRUE(AllZero(background));
}

}  // namespace
