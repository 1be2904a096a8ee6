// The per-frame and per-instance values of model drawing: the camera-fixed light, the
// context fade, an instance's model and normal matrices, and which fronts are translucent.
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "cgmath/Affine3.h"
#include "drawing/FrameTransforms.h"
#include "render/FrameDrawing.h"
#include "render/ModelPipelines.h"

namespace {

using cgmath::Affine3;
using drawing::SurfaceKind;
using model::EntityId;
using render::detail::ContextFade;
using render::detail::FrameTransforms;
using render::detail::InstanceModelMatrix;
using render::detail::InstanceNormalMatrix;
using render::detail::IsDrawableInstance;
using render::detail::IsTranslucentFront;
using render::detail::LightDirection;

std::array<double, 3> Normalized(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

struct LightCase {
    const char* name;
    cgmath::Point3<double> eye;
    cgmath::Point3<double> target;
    std::array<float, 3> up;
    std::array<double, 3> light;
};

// light = normalise(d + 0.4 (d x r) - 0.1 r): d towards the viewer, r the viewer's right;
// d x r is the up direction as seen by the viewer.
TEST(FrameDrawing, LightComesFromTheCameraTiltedUpAndLeft) {
    const std::array<LightCase, 4> cases{{
        // Looking along +Y: d = -Y, right = +X, viewer's up = +Z.
        {"looking north", {0, -5, 0}, {0, 0, 0}, {0, 0, 1}, Normalized(-0.1, -1, 0.4)},
        // An up hint that is not perpendicular to the view gives the same light.
        {"tilted up hint", {0, -5, 0}, {0, 0, 0}, {0, 0.6f, 0.8f}, Normalized(-0.1, -1, 0.4)},
        // Looking along -X from a moved target: d = +X, right = +Y.
        {"looking west", {8, 2, 1}, {3, 2, 1}, {0, 0, 1}, Normalized(1, -0.1, 0.4)},
        // Looking down with +Y up: d = +Z, right = +X, viewer's up = +Y.
        {"looking down", {0, 0, 4}, {0, 0, 0}, {0, 1, 0}, Normalized(-0.1, 0.4, 1)},
    }};
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameTransforms transforms;
        transforms.eye = c.eye;
        transforms.target = c.target;
        transforms.world_up = c.up;
        const std::array<float, 3> light = LightDirection(transforms);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(light[static_cast<std::size_t>(i)], c.light[static_cast<std::size_t>(i)], 1e-6);
    }
}

struct FadeCase {
    const char* name;
    std::vector<EntityId> containers;
    std::vector<EntityId> path;
    float fade;
};

TEST(FrameDrawing, EverythingOutsideTheEditedContextIsFaded) {
    const EntityId a{1}, b{2}, c{3};
    const std::array<FadeCase, 7> cases{{
        {"root context, root instance", {}, {}, 0.0f},
        {"root context, nested instance", {}, {a, b}, 0.0f},
        {"inside the context", {a}, {a, b}, 0.0f},
        {"the context itself", {a, b}, {a, b}, 0.0f},
        {"root instance while editing", {a}, {}, 0.65f},
        {"path shorter than the context", {a, b}, {a}, 0.65f},
        {"another branch", {a, c}, {a, b}, 0.65f},
    }};
    for (const FadeCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        EXPECT_EQ(ContextFade(fc.containers, fc.path), fc.fade);
    }
}

TEST(FrameDrawing, ModelMatrixCarriesTheAxesAndTheTranslation) {
    const auto world = Affine3<double>::FromColumns({0, 2, 0}, {-3, 0, 0}, {0, 0, 4}, {10, 20, 30});
    const render::detail::Mat4 m = InstanceModelMatrix(world);
    const std::array<float, 16> expected{0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1};
    EXPECT_EQ(m.m, expected);
}

// N must satisfy N^T A = I for the 3x3 part A, so that normals stay perpendicular to
// transformed surfaces; a mirror flips them with the geometry.
TEST(FrameDrawing, NormalMatrixIsTheInverseTransposeOfTheLinearPart) {
    const std::array<Affine3<double>, 4> transforms{
        Affine3<double>::Scaling(2, 3, 4),
        Affine3<double>::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 6, 7}),  // rotation
        Affine3<double>::Scaling(-1, 1, 1),                                       // mirror
        Affine3<double>::FromColumns({1, 0.5, 0}, {0.25, 2, 0}, {0, 0.3, 0.5}, {}),  // shear
    };
    for (std::size_t t = 0; t < transforms.size(); ++t) {
        SCOPED_TRACE(t);
        const Affine3<double>& a = transforms[t];
        const render::detail::Mat4 n = InstanceNormalMatrix(a);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                double product = 0;  // (N^T A)(i, j) = column i of N . column j of A
                for (int k = 0; k < 3; ++k) product += n.At(i, k) * a.m[static_cast<std::size_t>(3 * j + k)];
                EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-6);
            }
            EXPECT_EQ(n.At(3, i), 0.0f);
            EXPECT_EQ(n.At(i, 3), 0.0f);
        }
        EXPECT_EQ(n.At(3, 3), 1.0f);
    }
    EXPECT_FLOAT_EQ(InstanceNormalMatrix(Affine3<double>::Scaling(-1, 1, 1)).At(0, 0), -1.0f);
}

struct TranslucencyCase {
    SurfaceKind kind;
    std::optional<drawing::Color> inherited;
    bool translucent;
};

// An instance scaled past single precision would draw NaNs; it is skipped instead.
TEST(FrameDrawing, InstancesSinglePrecisionCannotHoldAreNotDrawn) {
    EXPECT_TRUE(IsDrawableInstance(Affine3<double>::Translation({1e15, 0, 0})));
    EXPECT_TRUE(IsDrawableInstance(Affine3<double>::Scaling(1e30, 1e30, 1e30)));
    EXPECT_FALSE(IsDrawableInstance(Affine3<double>::Translation({1e39, 0, 0})));
    EXPECT_FALSE(IsDrawableInstance(Affine3<double>::Scaling(1e39, 1, 1)));
    EXPECT_FALSE(IsDrawableInstance(Affine3<double>::Scaling(1e-39, 1e-39, 1e-39))) << "its normal matrix overflows";
}

TEST(FrameDrawing, UnpaintedFrontsTakeTheInheritedColoursTranslucency) {
    const drawing::Color half{1, 0, 0, 0.5f};
    const drawing::Color solid{1, 0, 0, 1};
    const drawing::Color almost{1, 0, 0, 0.999f};
    const std::array<TranslucencyCase, 8> cases{{
        {SurfaceKind::Opaque, std::nullopt, false},
        {SurfaceKind::Translucent, std::nullopt, true},
        {SurfaceKind::Unpainted, std::nullopt, false},
        {SurfaceKind::Unpainted, half, true},
        {SurfaceKind::Unpainted, solid, false},
        {SurfaceKind::Unpainted, almost, false},
        {SurfaceKind::Opaque, half, false},  // its own paint wins
        {SurfaceKind::Translucent, solid, true},
    }};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(IsTranslucentFront(cases[i].kind, cases[i].inherited), cases[i].translucent);
    }
}

}  // namespace
