// Shared by the sub-renderer picture tests: draws into a 4-sample snapshot target and
// reads the resolved image back, with frames whose view-projection is the identity (world
// = NDC) or comes from a camera.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "cgmath/Point.h"
#include "drawing/FrameSnapshot.h"
#include "drawing/FrameTransforms.h"
#include "gfx/Gfx.h"
#include "gpu_support/GpuTest.h"
#include "render/SnapshotTarget.h"

namespace rendertest {

// A snapshot whose view and framebuffer are both `size` (pixel scale 1) unless `pixel_scale` says otherwise.
inline drawing::FrameSnapshot SnapshotOfSize(cgmath::Size<int> size, float pixel_scale = 1.0f) {
    drawing::FrameSnapshot snapshot;
    snapshot.framebuffer_size = size;
    snapshot.view_size = {int(size.width / pixel_scale), int(size.height / pixel_scale)};
    snapshot.pixel_scale = pixel_scale;
    return snapshot;
}

// World coordinates are NDC: x, y in -1..1 across the target, z -1 (near) to 1 (far).
inline render::detail::FrameTransforms IdentityTransforms() {
    render::detail::FrameTransforms transforms;
    transforms.view_projection = render::detail::Mat4::Identity();
    transforms.inverse_view_projection = render::detail::Mat4::Identity();
    transforms.near_plane = 1.0f;
    transforms.far_plane = 2.0f;
    return transforms;
}

// The frame transforms of a snapshot without scene bounds, GL depth convention.
inline render::detail::FrameTransforms TransformsOf(const drawing::FrameSnapshot& snapshot) {
    return render::detail::ComputeFrameTransforms(snapshot, std::nullopt, false);
}

class SubRendererTest : public gputest::GpuTest {
protected:
    // Clears a size target to `clear`, runs `draw` inside the pass and returns the image.
    gputest::TestImage Render(cgmath::Size<int> size, gputest::Rgba clear, const std::function<void()>& draw) {
        render::SnapshotTarget target;
        auto prepared = target.Prepare(size, gputest::kSampleCount);
        EXPECT_TRUE(prepared.has_value()) << prepared.error();
        if (!prepared) return {};
        target.BeginPass(gputest::ClearTo(clear));
        draw();
        gfx::EndPass();
        auto pixels = target.ReadPixels();
        EXPECT_TRUE(pixels.has_value()) << pixels.error();
        if (!pixels) return {};
        return {size.width, size.height, std::move(*pixels)};
    }
};

// A sub-renderer of type R initialised for `kSampleCount` samples before each test and
// released after it.
template <class R>
class InitializedSubRendererTest : public SubRendererTest {
protected:
    void SetUp() override {
        SubRendererTest::SetUp();
        if (HasFatalFailure()) return;
        auto ok = renderer_.Initialize(gputest::kSampleCount);
        ASSERT_TRUE(ok.has_value()) << ok.error().message;
    }
    void TearDown() override {
        renderer_.Release();
        SubRendererTest::TearDown();
    }

    R renderer_;
};

inline constexpr gputest::Rgba kBlack{0, 0, 0, 255};

inline gputest::Rgba ToRgba(const std::array<float, 4>& c) {
    const auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])};
}

}  // namespace rendertest
