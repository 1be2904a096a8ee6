// Creation, validity, labels, destruction and refusals of graphics-layer objects, the
// creation fault hook and the layer's set-up and shutdown.
#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/Gfx.h"
#include "gfx/Testing.h"
#include "gpu_support/GpuTest.h"

namespace {

using gputest::GpuTest;
using gfx::testing::CreationFault;
using gfx::testing::ResourceKind;
using gfx::testing::ScopedCreationFault;

// Two vec4 uniforms take 2 x 16 = 32 bytes, the size GoodShaderDesc declares for vs_params.
// Element 1 scales the position and element 0 offsets it. The vec2 at location 0 corresponds to
// attribute 0 in PipelineDescFor, so a change to either the array length or the input has to be
// repeated there.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
uniform vec4 vs_params[2];
void main() { gl_Position = vec4(position * vs_params[1].xy + vs_params[0].xy, 0.0, 1.0); }
)";

// One vec4, so the matching fs_params block is 16 bytes. Most of the vertex-side failure cases
// reuse this source so that the fragment stage cannot be the cause of the refusal.
constexpr const char* kFragment = R"(#version 330 core
uniform vec4 fs_params[1];
out vec4 frag_color;
void main() { frag_color = fs_params[0]; }
)";

// Three vertices of two floats each, 24 bytes in total. Static storage keeps the span taken over
// it in MakeTriangleBuffer valid for as long as the tests run.
constexpr std::array<float, 6> kTriangle = {-1, -1, 1, -1, 0, 1};

// Block 0 belongs to the vertex source and block 1 to the fragment source. The sizes must agree
// with the GLSL arrays above: the failing-shader test shows that a uniform array longer than its
// block is refused.
gfx::ShaderDesc GoodShaderDesc(std::string_view label = "test-shader") {
    gfx::ShaderDesc desc{.vertex_source = kVertex, .fragment_source = kFragment, .label = label};
    desc.uniform_blocks[0] = {.size_bytes = 32, .glsl_name = "vs_params"};
    desc.uniform_blocks[1] = {.size_bytes = 16, .glsl_name = "fs_params"};
    return desc;
}

// Fills in only attribute 0 and leaves the rest of the layout at its defaults. The shader handle
// is passed through unchecked, which lets a test hand in a refused shader and see the pipeline
// refused too.
gfx::PipelineDesc PipelineDescFor(gfx::Shader shader, std::string_view label = "test-pipeline") {
    gfx::PipelineDesc desc{.shader = shader, .label = label};
    desc.layout.attributes[0].format = gfx::VertexFormat::Float2;
    return desc;
}

// Sets no usage and no size, so the buffer takes the default usage, and its content comes from the
// 24 bytes of kTriangle.
gfx::Buffer MakeTriangleBuffer(std::string_view label = "test-buffer") {
    return gfx::MakeBuffer({.data = std::as_bytes(std::span(kTriangle)), .label = label});
}

// Attachment usage is what allows a view to be made on the image; BadDescriptorsAreRefused shows a
// view of a default-usage image being refused.
gfx::Image MakeAttachment(int samples = 1, gfx::PixelFormat format = gfx::PixelFormat::RGBA8) {
    return gfx::MakeImage({.usage = gfx::ImageUsage::Attachment, .width = 4, .height = 4, .format = format,
                           .sample_count = samples, .label = "test-image"});
}

// One kind of object, driven through ids so that every kind fits one table.
struct Kind {
    // Serves as the trace text, the label given to the new object and the value expected back from
    // QueryLabel.
    std::string_view label;
    // A pointer to member rather than a pointer to a counter, so it can be applied to the result
    // of each new QueryStats call and reads current numbers.
    gfx::ResourceCounters gfx::Stats::*counters;
    std::function<std::uint32_t(std::string_view)> make;
    std::function<bool(std::uint32_t)> valid;
    std::function<void(std::uint32_t)> destroy;
};

// Handle has to be named by the caller, because it cannot be deduced from a lambda that still
// needs converting to std::function. The wrappers strip the handle to its id on creation and
// rebuild it with Handle{id}, so the typed overloads of IsValid and Destroy are still the ones
// called.
template <typename Handle>
Kind KindOf(std::string_view label, gfx::ResourceCounters gfx::Stats::*counters,
            std::function<Handle(std::string_view)> make) {
    return {label, counters, [make](std::string_view l) { return make(l).id; },
            [](std::uint32_t id) { return gfx::IsValid(Handle{id}); }, [](std::uint32_t id) { gfx::Destroy(Handle{id}); }};
}

// Adds nothing to GpuTest; it only gives the tests their suite name. The tests call the layer
// without setting it up themselves, and SettingUpTwiceFails depends on it being set up already.
class GfxResources : public GpuTest {};

TEST_F(GfxResources, EveryKindIsCreatedValidLabelledAndDestroyed) {
    // The view and pipeline rows need an image and a shader to refer to. Making them ahead of the
    // loop keeps them out of the counter differences measured for each row.
    const gfx::Image image = MakeAttachment();
    const gfx::Shader shader = gfx::MakeShader(GoodShaderDesc());
    const std::vector<Kind> kinds = {
        KindOf<gfx::Buffer>("vertex-buffer", &gfx::Stats::buffers, [](auto l) { return MakeTriangleBuffer(l); }),
        KindOf<gfx::Buffer>("stream-buffer", &gfx::Stats::buffers,
                            [](auto l) {
                                return gfx::MakeBuffer(
                                    {.usage = gfx::BufferUsage::Stream, .size = 256, .label = l});
                            }),
        KindOf<gfx::Image>("texture", &gfx::Stats::images,
                           [](auto l) { return gfx::MakeImage({.width = 2, .height = 2, .label = l}); }),
        KindOf<gfx::Image>("msaa-depth", &gfx::Stats::images,
                           [](auto l) {
                               return gfx::MakeImage({.usage = gfx::ImageUsage::Attachment, .width = 8, .height = 8,
                                                      .format = gfx::PixelFormat::DepthStencil, .sample_count = 4,
                                                      .label = l});
                           }),
        KindOf<gfx::View>("color-view", &gfx::Stats::views,
                          [image](auto l) { return gfx::MakeView({.image = image, .label = l}); }),
        KindOf<gfx::Shader>("shader", &gfx::Stats::shaders, [](auto l) { return gfx::MakeShader(GoodShaderDesc(l)); }),
        KindOf<gfx::Pipeline>("pipeline", &gfx::Stats::pipelines,
                              [shader](auto l) { return gfx::MakePipeline(PipelineDescFor(shader, l)); }),
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.label);
        // A copy taken before the creation, so the later checks compare against fixed numbers:
        // created must rise by exactly one, and destroyed by exactly one even after two destroys.
        const gfx::ResourceCounters before = gfx::QueryStats().*kind.counters;
        const std::uint32_t id = kind.make(kind.label);
        // Id 0 is what a refused creation returns. The test stops here because the remaining
        // checks would say nothing about a handle that was never made.
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(kind.valid(id));
        EXPECT_EQ(gfx::QueryLabel(id), kind.label);
        EXPECT_EQ((gfx::QueryStats().*kind.counters).created, before.created + 1);
        kind.destroy(id);
        EXPECT_FALSE(kind.valid(id));
        // The label goes away with the object: a dead id yields an empty string, not the old text.
        EXPECT_EQ(gfx::QueryLabel(id), "");
        EXPECT_EQ((gfx::QueryStats().*kind.counters).destroyed, before.destroyed + 1);
        kind.destroy(id);  // a second destroy is ignored
        EXPECT_EQ((gfx::QueryStats().*kind.counters).destroyed, before.destroyed + 1);
    }
}

// The view itself is never destroyed here. Its validity follows the image, so destroying the image
// alone is enough to invalidate it.
TEST_F(GfxResources, ViewIsValidOnlyWhileItsImageIs) {
    const gfx::Image image = MakeAttachment();
    const gfx::View view = gfx::MakeView({.image = image});
    ASSERT_TRUE(gfx::IsValid(view));
    gfx::Destroy(image);
    EXPECT_FALSE(gfx::IsValid(view));
}

TEST_F(GfxResources, IdsAreNeverReused) {
    const gfx::Buffer first = MakeTriangleBuffer();
    // Destroyed before the second creation, to give the layer every chance to hand the same id out
    // again. Because it does not, a stale handle stays invalid and cannot come to mean the newer
    // buffer.
    gfx::Destroy(first);
    const gfx::Buffer second = MakeTriangleBuffer();
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(gfx::IsValid(first));
    EXPECT_TRUE(gfx::IsValid(second));
}

// Only the fragment block varies between cases; the vertex block stays at 32 bytes and is filled
// in by the loop.
struct ShaderCase {
    const char* name;
    const char* vertex;
    const char* fragment;
    gfx::UniformBlockDesc fragment_block;
};

TEST_F(GfxResources, ShaderThatDoesNotCompileOrLinkOrMatchItsBlocksIsNotValid) {
    // Each row aims at one stage of the checks. The function that is declared but never defined
    // passes compilation and fails at link. The mat4 row declares 64 bytes, the true size of a
    // mat4, so the type is what is wrong and not the size. The uniform array of four vec4s needs
    // 64 bytes against a 16-byte block, and 20 bytes is not a whole number of vec4s.
    const ShaderCase cases[] = {
        {"vertex syntax error", "#version 330 core\nvoid main() { gl_Position = ; }\n", kFragment,
         {16, "fs_params"}},
        {"fragment syntax error", kVertex, "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1) }\n",
         {16, "fs_params"}},
        {"vertex stage calls an undefined function",
         "#version 330 core\nvec4 corner();\nvoid main() { gl_Position = corner(); }\n", kFragment,
         {16, "fs_params"}},
        {"uniform is a matrix, not vec4s", kVertex,
         "#version 330 core\nuniform mat4 fs_params;\nout vec4 c;\nvoid main() { c = fs_params[0]; }\n",
         {64, "fs_params"}},
        {"uniform array longer than the block", kVertex,
         "#version 330 core\nuniform vec4 fs_params[4];\nout vec4 c;\nvoid main() { c = fs_params[3]; }\n",
         {16, "fs_params"}},
        {"block size not a multiple of 16", kVertex, kFragment, {20, "fs_params"}},
        {"no fragment source", kVertex, "", {16, "fs_params"}},
    };
    for (const ShaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::ShaderDesc desc{.vertex_source = c.vertex, .fragment_source = c.fragment, .label = c.name};
        desc.uniform_blocks[0] = {.size_bytes = 32, .glsl_name = "vs_params"};
        desc.uniform_blocks[1] = c.fragment_block;
        // Read again for every case, since each refused shader raises it by one. The pipeline
        // refused further down does not disturb it, as pipelines have their own counters.
        const std::uint64_t failed = gfx::QueryStats().shaders.failed;
        const gfx::Shader shader = gfx::MakeShader(desc);
        EXPECT_EQ(shader.id, 0u);
        EXPECT_FALSE(gfx::IsValid(shader));
        EXPECT_EQ(gfx::QueryStats().shaders.failed, failed + 1);
        // A pipeline on it is refused as well.
        EXPECT_FALSE(gfx::IsValid(gfx::MakePipeline(PipelineDescFor(shader))));
    }
    // A refused shader counts as failed and not as created. The absolute 0 relies on the counters
    // starting from zero for this test and on no valid shader being made in it.
    EXPECT_EQ(gfx::QueryStats().shaders.created, 0u);
}

TEST_F(GfxResources, BadDescriptorsAreRefused) {
    const gfx::Image texture = gfx::MakeImage({.width = 2, .height = 2});
    const gfx::Image color = MakeAttachment();
    const gfx::Image msaa_color = MakeAttachment(4);
    const gfx::Image depth = MakeAttachment(1, gfx::PixelFormat::DepthStencil);
    const gfx::Shader shader = gfx::MakeShader(GoodShaderDesc());
    // Eight bytes suit two cases: too many for a stream buffer of size 4, and too few for a 4 x 4
    // image, where they would come to half a byte per pixel.
    const std::array<std::byte, 8> bytes{};
    // Creation is wrapped in a function so that it runs inside the loop, after the counters have
    // been read.
    struct Case {
        const char* name;
        std::function<std::uint32_t()> make;
    };
    const Case cases[] = {
        {"immutable buffer without data", [] { return gfx::MakeBuffer({}).id; }},
        {"stream data larger than its size",
         [&] { return gfx::MakeBuffer({.usage = gfx::BufferUsage::Stream, .data = bytes, .size = 4}).id; }},
        {"image of width 0", [] { return gfx::MakeImage({.width = 0, .height = 4}).id; }},
        {"image without format", [] { return gfx::MakeImage({.width = 4, .height = 4, .format = {}}).id; }},
        {"multisampled texture", [] { return gfx::MakeImage({.width = 4, .height = 4, .sample_count = 4}).id; }},
        {"more samples than OpenGL allows",
         [] {
             // Derived from the limit reported at run time, so the request is one too many on
             // whatever driver runs the test.
             return gfx::MakeImage({.usage = gfx::ImageUsage::Attachment, .width = 4, .height = 4,
                                    .sample_count = gfx::QueryBackendInfo().max_samples + 1})
                 .id;
         }},
        {"texture data of the wrong size", [&] { return gfx::MakeImage({.width = 4, .height = 4, .data = bytes}).id; }},
        {"depth texture", [] { return gfx::MakeImage({.width = 4, .height = 4, .format = gfx::PixelFormat::Depth}).id; }},
        {"view of a texture", [&] { return gfx::MakeView({.image = texture}).id; }},
        {"depth view of a colour image",
         [&] { return gfx::MakeView({.kind = gfx::ViewKind::DepthStencilAttachment, .image = color}).id; }},
        {"colour view of a depth image", [&] { return gfx::MakeView({.image = depth}).id; }},
        {"resolve view of a multisampled image",
         [&] { return gfx::MakeView({.kind = gfx::ViewKind::ResolveAttachment, .image = msaa_color}).id; }},
        {"view of an unknown image", [] { return gfx::MakeView({.image = gfx::Image{0x7fffffff}}).id; }},
        {"pipeline without shader", [] { return gfx::MakePipeline({}).id; }},
        {"pipeline attribute on buffer 9",
         [&] {
             // Starts from a descriptor that is otherwise good, so the out-of-range buffer index
             // is the only reason left for a refusal.
             gfx::PipelineDesc desc = PipelineDescFor(shader);
             desc.layout.attributes[1] = {.buffer_index = 9, .format = gfx::VertexFormat::Float1};
             return gfx::MakePipeline(desc).id;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gfx::Stats before = gfx::QueryStats();
        EXPECT_EQ(c.make(), 0u);
        const gfx::Stats after = gfx::QueryStats();
        // Summing over the five kinds spares each case from naming its own. The rise must be
        // exactly one, so a refusal counted twice or under two kinds would show up as well.
        const auto failures = [](const gfx::Stats& s) {
            return s.buffers.failed + s.images.failed + s.views.failed + s.shaders.failed + s.pipelines.failed;
        };
        EXPECT_EQ(failures(after), failures(before) + 1);
    }
}

TEST_F(GfxResources, CreationFaultFailsTheNthCreationOfItsKind) {
    // Prerequisites are made before the fault is armed, so that only the counted creation fails.
    const gfx::Image image = MakeAttachment();
    const gfx::Shader shader = gfx::MakeShader(GoodShaderDesc());
    // The order matters, because the failing indexes below refer to it. The view and pipeline use
    // the objects made beforehand, not those from steps 1 and 3, so a failed image or shader does
    // not drag a later step down with it.
    const std::vector<std::function<std::uint32_t()>> sequence = {
        [] { return MakeTriangleBuffer().id; },                                      // 0
        [] { return MakeAttachment().id; },                                          // 1
        [image] { return gfx::MakeView({.image = image}).id; },                      // 2
        [] { return gfx::MakeShader(GoodShaderDesc()).id; },                         // 3
        [shader] { return gfx::MakePipeline(PipelineDescFor(shader)).id; },          // 4
        [] { return MakeTriangleBuffer().id; },                                      // 5
        [] { return gfx::MakeShader(GoodShaderDesc()).id; },                         // 6
    };
    struct Case {
        CreationFault fault;
        int failing;  // index into the sequence; -1: none fails
    };
    // The count covers only creations of the fault's kind. Any with 4 hits the fourth step, index
    // 3. Buffers occur at 0 and 5, so the second is index 5; shaders occur at 3 and 6, so the
    // second is index 6 and a third never comes, which gives -1. Adding or moving a step means
    // working these out again.
    const Case cases[] = {
        {{ResourceKind::Any, 1}, 0},      {{ResourceKind::Any, 4}, 3},      {{ResourceKind::Buffer, 2}, 5},
        {{ResourceKind::Image, 1}, 1},    {{ResourceKind::View, 1}, 2},     {{ResourceKind::Shader, 2}, 6},
        {{ResourceKind::Pipeline, 1}, 4}, {{ResourceKind::Shader, 3}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.fault.kind) << ", nth " << c.fault.nth);
        // Lives for one pass of the loop, so every case starts with a newly armed fault and its
        // own count.
        const ScopedCreationFault guard(c.fault);
        for (int i = 0; i < static_cast<int>(sequence.size()); ++i) {
            const std::uint32_t id = sequence[static_cast<std::size_t>(i)]();
            // One comparison checks both directions: the chosen step must fail and every other
            // step must succeed. With -1 the right side is never true, so all seven have to
            // succeed.
            EXPECT_EQ(id == 0, i == c.failing) << "creation " << i;
        }
        EXPECT_EQ(guard.Fired(), c.failing >= 0);
    }
}

TEST_F(GfxResources, CreationFaultGuardRestoresTheOuterFault) {
    // Set to fail the second buffer. The buffer made in the inner scope is not counted, so the
    // first one after that scope counts as 1 and succeeds, the next counts as 2 and fails. Had the
    // inner one counted, the failure would come one buffer too early.
    const ScopedCreationFault outer({ResourceKind::Buffer, 2});
    {
        const ScopedCreationFault inner({ResourceKind::Shader, 1});
        EXPECT_EQ(gfx::MakeShader(GoodShaderDesc()).id, 0u);
        EXPECT_NE(MakeTriangleBuffer().id, 0u);  // the outer fault is not counting meanwhile
    }
    EXPECT_NE(MakeTriangleBuffer().id, 0u);
    EXPECT_EQ(MakeTriangleBuffer().id, 0u);
    EXPECT_NE(MakeTriangleBuffer().id, 0u);  // a fault fires once
}

TEST_F(GfxResources, ReportsAnOpenGlBackendWithMultisampling) {
    EXPECT_EQ(gfx::QueryBackend(), gfx::Backend::GlCore);
    EXPECT_TRUE(gfx::IsGlBackend(gfx::QueryBackend()));
    EXPECT_FALSE(gfx::QueryBackendInfo().version.empty());
    // Other tests here create images with 4 samples and expect them to succeed, so a lower limit
    // would break those too.
    EXPECT_GE(gfx::QueryBackendInfo().max_samples, 4);
    EXPECT_EQ(gfx::QueryEnvironment().sample_count, gputest::kSampleCount);
    EXPECT_EQ(gfx::QueryEnvironment().color_format, gfx::PixelFormat::RGBA8);
    EXPECT_EQ(gfx::QueryEnvironment().depth_format, gfx::PixelFormat::DepthStencil);
}

TEST_F(GfxResources, SettingUpTwiceFails) {
    const auto again = gfx::Setup({});
    // Stops the test if set-up unexpectedly succeeded, since there would be no error to read on
    // the next line.
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "graphics layer is already set up");
    // The refused second call must leave the running layer as it was.
    EXPECT_TRUE(gfx::IsSetUp());
}

TEST_F(GfxResources, ShutdownDestroysEverythingAndLaterCallsDoNothing) {
    const gfx::Buffer buffer = MakeTriangleBuffer();
    const gfx::Image image = MakeAttachment();
    const gfx::View view = gfx::MakeView({.image = image});
    const gfx::Shader shader = gfx::MakeShader(GoodShaderDesc());
    const gfx::Pipeline pipeline = gfx::MakePipeline(PipelineDescFor(shader));
    // Checking the pipeline also shows that its shader was made, as a pipeline on a refused shader
    // is itself refused. Without this, the invalid results after shutdown could come from objects
    // that never existed.
    ASSERT_TRUE(gfx::IsValid(pipeline));

    gfx::Shutdown();
    EXPECT_FALSE(gfx::IsSetUp());
    EXPECT_FALSE(gfx::IsValid(buffer));
    EXPECT_FALSE(gfx::IsValid(image));
    EXPECT_FALSE(gfx::IsValid(view));
    EXPECT_FALSE(gfx::IsValid(shader));
    EXPECT_FALSE(gfx::IsValid(pipeline));
    // Statistics can still be read after shutdown. This copy shows that nothing is left alive in
    // the five kinds and is the baseline for the destroy calls below.
    const gfx::Stats stats = gfx::QueryStats();
    for (const gfx::ResourceCounters* counters :
         {&stats.buffers, &stats.images, &stats.views, &stats.shaders, &stats.pipelines}) {
        EXPECT_EQ(counters->Alive(), 0u);
    }
    gfx::Destroy(buffer);
    gfx::Destroy(pipeline);
    // Destroying a handle that shutdown has already released must not be counted a second time.
    EXPECT_EQ(gfx::QueryStats().buffers.destroyed, stats.buffers.destroyed);
    // Creation after shutdown is refused with id 0, like any other failed creation.
    EXPECT_EQ(MakeTriangleBuffer().id, 0u);
    gfx::Shutdown();  // twice is harmless
}

// A plain TEST, so the GpuTest fixture does not run for it. It needs the calling thread to have no
// current OpenGL context at this point; with one current, the expected error would not appear.
TEST(GfxSetup, FailsWithoutACurrentContext) {
    const auto setup = gfx::Setup({});
    ASSERT_FALSE(setup.has_value());
    EXPECT_EQ(setup.error(), "no current OpenGL context");
    EXPECT_FALSE(gfx::IsSetUp());
}

}  // namespace
