// OpenGL contexts: an SDL window under a display, EGL surfaceless without one; the graphics
// layer accepts both, and only the window has a default framebuffer.
#include <gtest/gtest.h>

#include "gfx/Gfx.h"
#include "gpu_support/GpuTest.h"
#include "window/GlContext.h"

namespace {

using gputest::ClearTo;
using gputest::FlatPainter;
using gputest::OffscreenTarget;
using gputest::kRed;



// Sets the graphics layer up on the current context for one scope.
class GfxScope {
public:
    // Needs a current context. A failed setup is kept, not thrown, so each test checks Result()
    // before drawing.
    GfxScope() : setup_(gfx::Setup({.environment = {.sample_count = gputest::kSampleCount}})) {}
    ~GfxScope() { gfx::Shutdown(); }
    // A copy would call Shutdown a second time when it is destroyed.
    GfxScope(const GfxScope&) = delete;
    GfxScope& operator=(const GfxScope&) = delete;
    const std::expected<void, std::string>& Result() const { return setup_; }

private:
    std::expected<void, std::string> setup_;
};

// Draws one flat rectangle into the default framebuffer; true when the draw reached OpenGL.
bool DrawToSwapchain(int width, int height) {
    const FlatPainter painter(gputest::kSampleCount);
    // The counter is read before the pass. A draw that is dropped leaves it unchanged, and the
    // function then returns false.
    const std::uint64_t draws = gfx::QueryStats().draws;
    gfx::BeginPass({.action = ClearTo(kRed), .swapchain = {.width = width, .height = height}});
    painter.Fill({}, {0, 255, 0, 255});
    gfx::EndPass();
    gfx::Commit();
    return gfx::QueryStats().draws == draws + 1;
}

TEST(GlContext, EglSurfacelessContextDrawsOnlyOffScreen) {
    auto context = window::GlContext::Create({.surface = window::GlSurface::EglSurfaceless});
    ASSERT_TRUE(context.has_value()) << context.error();
    EXPECT_EQ(context->Surface(), window::GlSurface::EglSurfaceless);
    EXPECT_EQ(context->Window(), nullptr);
    EXPECT_EQ(context->FramebufferSize(), (cgmath::Size<int>{0, 0}));
    // Declared after the context, so it is destroyed first and the graphics layer shuts down while
    // the context still exists.
    const GfxScope gfx_scope;
    ASSERT_TRUE(gfx_scope.Result().has_value()) << gfx_scope.Result().error();
    {
        // The block releases the target before the swapchain attempt. The pass only clears, and
        // (2, 1) is the last pixel of a 3 by 2 target.
        const OffscreenTarget target(3, 2, gputest::kSampleCount);
        target.BeginPass(ClearTo(kRed));
        gfx::EndPass();
        EXPECT_EQ(target.Read().At(2, 1), kRed);
    }
    // Without a default framebuffer the draw is not counted.
    EXPECT_FALSE(DrawToSwapchain(8, 8));
}

TEST(GlContext, SdlWindowHasAMultisampledDefaultFramebuffer) {
    auto context = window::GlContext::Create(
        {.surface = window::GlSurface::SdlWindow, .width = 96, .height = 64, .sample_count = 4});
    ASSERT_TRUE(context.has_value()) << context.error();
    EXPECT_EQ(context->Surface(), window::GlSurface::SdlWindow);
    EXPECT_NE(context->Window(), nullptr);
    EXPECT_EQ(context->FramebufferSize(), (cgmath::Size<int>{96, 64}));
    const GfxScope gfx_scope;
    ASSERT_TRUE(gfx_scope.Result().has_value()) << gfx_scope.Result().error();
    EXPECT_TRUE(DrawToSwapchain(96, 64));
    context->Present();
}

TEST(GlContext, ContextCanBeMovedAndMadeCurrentAgain) {
    auto context = window::GlContext::Create({});
    ASSERT_TRUE(context.has_value()) << context.error();
    window::GlContext moved = std::move(*context);
    // Default options leave the choice of surface to Create, which must settle on a concrete kind.
    EXPECT_NE(moved.Surface(), window::GlSurface::Auto);
    // Has to come before the graphics setup, which works on whichever context is current.
    moved.MakeCurrent();
    const GfxScope gfx_scope;
    EXPECT_TRUE(gfx_scope.Result().has_value());
}

}  // namespace
