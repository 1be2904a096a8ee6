/*
 * Gives each GPU test its own context and graphics layer, and lets it draw off screen and check
 * the result on the CPU. A test makes an OffscreenTarget and a FlatPainter with the same sample
 * count, opens a pass on the target, fills rectangles, ends the pass itself, then reads the
 * resolved image into a TestImage that At and Near probe. Target and painter hold graphics-layer
 * handles, so as locals of the test body they are released before TearDown shuts the layer down.
 */
#include "gpu_support/GpuTest.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include <stb_image_write.h>

namespace gputest {

// The context has to exist before gfx::Setup. A failed ASSERT_TRUE returns from here at once;
// googletest then skips the test body but still calls TearDown.
void GpuTest::SetUp() {
    auto context = window::GlContext::Create({.title = "zeltrav-test"});
    ASSERT_TRUE(context.has_value()) << "GPU tests need an OpenGL 3.3 core context: " << context.error();
    context_.emplace(std::move(*context));
    auto setup = gfx::Setup({.environment = {.sample_count = kSampleCount}});
    ASSERT_TRUE(setup.has_value()) << setup.error();
}

void GpuTest::TearDown() { DestroyContext(); }

void GpuTest::DestroyContext() {
    // The layer goes first, because GL objects can only be deleted while their context is alive.
    gfx::Shutdown();
    context_.reset();
}

Rgba TestImage::At(int x, int y) const {
    // Four bytes per pixel, row by row: with width 10, pixel (3, 2) starts at (2 * 10 + 3) * 4 =
    // 92. A negative coordinate wraps here, but the next line rejects it before the index is used.
    const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4u;
    // Outside the image, and for the empty pixels of a failed read-back, the result is (0, 0, 0,
    // 0).
    if (x < 0 || y < 0 || x >= width || y >= height || i + 3 >= pixels.size()) return {};
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

::testing::AssertionResult Near(Rgba actual, Rgba expected, int tolerance) {
    // The bound is inclusive: with tolerance 2, 253 matches 255 and 252 does not.
    const auto close = [tolerance](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) <= tolerance; };
    if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b) &&
        close(actual.a, expected.a)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

void SaveIfFailed(const TestImage& image, std::string_view tag) {
    if (!::testing::Test::HasFailure() || image.pixels.empty()) return;
    // Null outside a running test, so this must be called from a test or its fixture.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::string(tag) + ".png";
    // Names of parameterised tests contain '/', which would otherwise be read as directories in
    // the path.
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / name;
    if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4) != 0) {
        // The test has already failed, so this extra failure only puts the path in the log.
        ADD_FAILURE() << "actual image written to " << path.string();
    }
}

// ---- off-screen target -----------------------------------------------------------------------

OffscreenTarget::OffscreenTarget(int w, int h, int sample_count) : width(w), height(h) {
    // Colour and depth share one sample count, as attachments of the same pass must; the resolve
    // image leaves it at the default.
    color = gfx::MakeImage({.usage = gfx::ImageUsage::Attachment, .width = w, .height = h, .sample_count = sample_count,
                            .label = "test-color"});
    resolved = gfx::MakeImage({.usage = gfx::ImageUsage::Attachment, .width = w, .height = h, .label = "test-resolved"});
    depth = gfx::MakeImage({.usage = gfx::ImageUsage::Attachment, .width = w, .height = h,
                            .format = gfx::PixelFormat::DepthStencil, .sample_count = sample_count,
                            .label = "test-depth"});
    color_view = gfx::MakeView({.kind = gfx::ViewKind::ColorAttachment, .image = color});
    resolve_view = gfx::MakeView({.kind = gfx::ViewKind::ResolveAttachment, .image = resolved});
    depth_view = gfx::MakeView({.kind = gfx::ViewKind::DepthStencilAttachment, .image = depth});
}

OffscreenTarget::~OffscreenTarget() {
    // Views go before the images they refer to.
    for (const gfx::View view : {color_view, resolve_view, depth_view}) gfx::Destroy(view);
    for (const gfx::Image image : {color, resolved, depth}) gfx::Destroy(image);
}

bool OffscreenTarget::Valid() const {
    return gfx::IsValid(color_view) && gfx::IsValid(resolve_view) && gfx::IsValid(depth_view);
}

void OffscreenTarget::BeginPass(const gfx::PassAction& action) const {
    gfx::PassDesc pass{.action = action, .label = "test-pass"};
    pass.attachments.colors[0] = color_view;
    pass.attachments.resolves[0] = resolve_view;
    pass.attachments.depth_stencil = depth_view;
    // The pass is left open; the caller draws and then ends it.
    gfx::BeginPass(pass);
}

TestImage OffscreenTarget::Read() const {
    auto pixels = gfx::ReadImagePixels(resolved);
    // The size is kept even on failure, so callers can tell it by the empty pixels.
    if (!pixels) return {width, height, {}};
    return {width, height, std::move(*pixels)};
}

gfx::PassAction ClearTo(Rgba c) {
    gfx::PassAction action;
    action.colors[0].clear_value = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    return action;
}

// ---- flat painter ----------------------------------------------------------------------------

namespace {

constexpr const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";

constexpr const char* kFlatFragment = R"(#version 330 core
uniform vec4 flat_params[1];
out vec4 frag_color;
void main() { frag_color = flat_params[0]; }
)";

}  // namespace

FlatPainter::FlatPainter(int sample_count) {
    gfx::ShaderDesc shader_desc{.vertex_source = kFlatVertex, .fragment_source = kFlatFragment, .label = "flat-shader"};
    // One vec4 of four floats, 16 bytes, matching flat_params[1] in the fragment shader and the
    // array Fill uploads.
    shader_desc.uniform_blocks[0] = {.size_bytes = 16, .glsl_name = "flat_params"};
    shader = gfx::MakeShader(shader_desc);
    gfx::PipelineDesc pipeline_desc{.shader = shader, .sample_count = sample_count, .label = "flat-pipeline"};
    pipeline_desc.layout.attributes[0].format = gfx::VertexFormat::Float3;
    pipeline = gfx::MakePipeline(pipeline_desc);
}

FlatPainter::~FlatPainter() {
    gfx::Destroy(pipeline);
    gfx::Destroy(shader);
}

bool FlatPainter::Valid() const { return gfx::IsValid(pipeline); }

void FlatPainter::Fill(const NdcRect& r, Rgba c) const {
    // Two triangles that share the diagonal from bottom left to top right: 6 vertices of 3 floats
    // each, hence the 6 in Draw.
    const std::array<float, 18> corners = {
        r.left, r.bottom, r.z, r.right, r.bottom, r.z, r.right, r.top, r.z,
        r.left, r.bottom, r.z, r.right, r.top,    r.z, r.left,  r.top, r.z,
    };
    const gfx::Buffer buffer = gfx::MakeBuffer({.data = std::as_bytes(std::span(corners)), .label = "flat-rect"});
    const std::array<float, 4> color = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    // The pipeline comes first, since the bindings and uniform block 0 are set for its shader. The
    // buffer serves this one draw and is released after it.
    gfx::ApplyPipeline(pipeline);
    gfx::Bindings bindings;
    bindings.vertex_buffers[0] = buffer;
    gfx::ApplyBindings(bindings);
    gfx::ApplyUniforms(0, color);
    gfx::Draw(0, 6, 1);
    gfx::Destroy(buffer);
}

}  // namespace gputest
