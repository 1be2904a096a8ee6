// Shared by GPU tests: a hidden GL 3.3 core context with the graphics layer set up around
// every test (a test fails loudly when no context can be made), off-screen targets, a
// flat-colour painter and pixel probes with tolerance.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/Gfx.h"
#include "window/GlContext.h"

namespace gputest {

inline constexpr int kSampleCount = 4;  // as the window uses

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Shuts the graphics layer down and destroys the context before the test ends.
    void DestroyContext();

private:
    std::optional<window::GlContext> context_;
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(Rgba, Rgba) = default;
    friend std::ostream& operator<<(std::ostream& out, Rgba c) {
        return out << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << ')';
    }
};

inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};

// RGBA8 pixels, rows from the top.
struct TestImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    Rgba At(int x, int y) const;
};

// Every channel within tolerance.
::testing::AssertionResult Near(Rgba actual, Rgba expected, int tolerance);

// Writes the image as PNG into the test temporary directory when the running test has
// failed, and names the file in the test log.
void SaveIfFailed(const TestImage& image, std::string_view tag);

// An MSAA colour + depth target resolved into a single-sample image.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height, int sample_count);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool Valid() const;
    void BeginPass(const gfx::PassAction& action) const;
    TestImage Read() const;  // after EndPass; empty pixels when the read-back fails

    gfx::Image color, resolved, depth;
    gfx::View color_view, resolve_view, depth_view;
    int width = 0;
    int height = 0;
};

// A pass action that clears colour 0 to c, depth to 1.
gfx::PassAction ClearTo(Rgba c);

struct NdcRect {
    float left = -1, bottom = -1, right = 1, top = 1;
    float z = 0;
};

// Fills NDC rectangles with one colour each (no depth test, no blending), in the open pass.
class FlatPainter {
public:
    explicit FlatPainter(int sample_count);
    ~FlatPainter();
    FlatPainter(const FlatPainter&) = delete;
    FlatPainter& operator=(const FlatPainter&) = delete;

    bool Valid() const;
    void Fill(const NdcRect& rect, Rgba color) const;

    gfx::Shader shader;
    gfx::Pipeline pipeline;
};

}  // namespace gputest
