/*
 * Works out the values a frame needs before drawing: the light direction from the camera, the fade
 * of instances outside the open context, and the float matrices for double-precision transforms.
 * The frame drawer calls on these while preparing its instances, and asks about translucency when
 * it draws their ranges. The drawable test builds the same two matrices that the drawer stores, so
 * it checks the values as they will be sent.
 */
#include "render/FrameDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "render/ModelPipelines.h"

namespace render::detail {

namespace {

using Vec3f = cgmath::Point3<float>;

}  // namespace

std::array<float, 3> LightDirection(const FrameTransforms& transforms) {
    const Vec3f eye{static_cast<float>(transforms.eye.x), static_cast<float>(transforms.eye.y),
                    static_cast<float>(transforms.eye.z)};
    const Vec3f target{static_cast<float>(transforms.target.x), static_cast<float>(transforms.target.y),
                       static_cast<float>(transforms.target.z)};
    const Vec3f up{transforms.world_up[0], transforms.world_up[1], transforms.world_up[2]};
    const Vec3f d = cgmath::Normalized(eye - target);
    const Vec3f r = cgmath::Normalized(cgmath::Cross(up, d));
    // The light sits near the viewer, raised by 0.4 and shifted 0.1 to the left. With d = (0, -1,
    // 0) and up = (0, 0, 1), r is (1, 0, 0) and the light points along (-0.1, -1, 0.4) before
    // normalizing.
    const Vec3f light = cgmath::Normalized(d + 0.4f * cgmath::Cross(d, r) - 0.1f * r);
    return {light.x, light.y, light.z};
}

float ContextFade(std::span<const model::EntityId> context_containers, std::span<const model::EntityId> path_ids) {
    // The size test must come first, since taking a prefix longer than the path is not allowed.
    // Containers {3, 7} hold path {3, 7, 9} but not {3, 8}; an empty list holds any path.
    const bool inside = context_containers.size() <= path_ids.size() &&
                        std::ranges::equal(context_containers, path_ids.first(context_containers.size()));
    return inside ? 0.0f : kContextFade;
}

Mat4 InstanceModelMatrix(const cgmath::Affine3<double>& world) {
    Mat4 out;
    for (int c = 0; c < 4; ++c) {
        // The source stores three values per column, so the y translation, column 3 and row 1, is
        // m[10]. The bottom row is not stored and is completed below.
        for (int r = 0; r < 3; ++r) out.At(c, r) = static_cast<float>(world.m[static_cast<std::size_t>(3 * c + r)]);
    }
    out.At(3, 3) = 1.0f;
    return out;
}

Mat4 InstanceNormalMatrix(const cgmath::Affine3<double>& world) {
    // Columns of the inverse transpose are the cross products of the axis columns.
    const cgmath::Point3<double> a0 = world.Column(0), a1 = world.Column(1), a2 = world.Column(2);
    // Zero here makes the columns non-finite, which IsDrawableInstance turns into a refusal.
    const double determinant = world.Determinant();
    const std::array<cgmath::Point3<double>, 3> columns{cgmath::Cross(a1, a2) / determinant,
                                                         cgmath::Cross(a2, a0) / determinant,
                                                         cgmath::Cross(a0, a1) / determinant};
    Mat4 out;
    for (int c = 0; c < 3; ++c) {
        const cgmath::Point3<double>& column = columns[static_cast<std::size_t>(c)];
        out.At(c, 0) = static_cast<float>(column.x);
        out.At(c, 1) = static_cast<float>(column.y);
        out.At(c, 2) = static_cast<float>(column.z);
    }
    out.At(3, 3) = 1.0f;
    return out;
}

bool IsDrawableInstance(const cgmath::Affine3<double>& world) {
    const auto finite = [](const Mat4& matrix) {
        return std::ranges::all_of(matrix.m, [](float v) { return std::isfinite(v); });
    };
    return finite(InstanceModelMatrix(world)) && finite(InstanceNormalMatrix(world));
}

bool IsTranslucentFront(drawing::SurfaceKind kind, const std::optional<drawing::Color>& inherited_color) {
    if (kind == drawing::SurfaceKind::Unpainted && inherited_color.has_value() && (*inherited_color)[3] < drawing::kOpaqueAlpha) {
        return true;
    }
    return kind == drawing::SurfaceKind::Translucent;
}

}  // namespace render::detail
