/*
 * Draws overlay primitives, given in world or screen coordinates, into a frame in numbered passes.
 * DrawOverlayPrimitives runs one pass: PassOf decides which primitives belong to it, and a visitor
 * hands them to the world, screen or marker routine. Screen points are first turned into world
 * points just beyond the near plane, so that both sorts go through the same view-projection
 * matrix. Lines end in the LineRenderer, solid fills in DrawOverlayTriangles and stippled fills in
 * the stipple renderer. OverlayRenderer::Initialize has to succeed first, since the fills use the
 * pipelines it makes.
 */
#include "render/OverlayRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <utility>
#include <variant>

#include "GpuObjects.h"
#include "gfx/Gfx.h"
#include "render/LinePatterns.h"
#include "render/ModelPipelines.h"

namespace render::detail {

namespace {

using P3 = cgmath::Point3<double>;

// Screen points are placed just beyond the near plane, never nearer than this to the eye.
constexpr double kMinScreenDepth = 0.001;
// Relative step past the near plane, so that rounding does not put a screen point in front of it:
// a near plane at 0.5 gives a depth of 0.505.
constexpr double kScreenDepthFactor = 1.01;
constexpr float kMarkerLineWidth = 1.0f;
// Overlay triangles: both sides count as having their own colour.
constexpr std::uint32_t kOwnColorBothSides = 3;

// The camera basis as the overlay maths uses it: view direction, right, up, tan(fov/2).
struct CameraBasis {
    P3 eye;
    P3 f;
    P3 r;
    P3 u;
    // Half the view's height at depth 1, so a perspective view reaches from -t * d to t * d at
    // depth d.
    double t = 0.0;
};

// Needs an eye apart from the target and an up vector that is not parallel to the view direction;
// otherwise a vector to normalise has no length.
CameraBasis MakeBasis(const drawing::Camera& camera) {
    CameraBasis basis;
    basis.eye = camera.GetEye();
    basis.f = cgmath::Normalized(camera.GetTarget() - camera.GetEye());
    basis.r = cgmath::Normalized(cgmath::Cross(basis.f, camera.GetUp()));
    // The camera's up vector may lean towards the view direction, so the up used here is rebuilt
    // at right angles to f and r.
    basis.u = cgmath::Normalized(cgmath::Cross(basis.r, basis.f));
    // The field of view is in degrees and spans the whole height: 90 degrees gives tan(45 degrees)
    // = 1.
    basis.t = std::tan(camera.GetFieldOfView() * std::numbers::pi / 180.0 / 2.0);
    return basis;
}

// Starts from the environment pipeline and overrides what overlay triangles need. The vertex
// layout has to match the GpuVertex records that DrawOverlayTriangles fills; the depth comparison
// is what sets world and screen fills apart.
gfx::Pipeline MakeOverlayPipeline(gfx::Shader model_shader, int sample_count, gfx::CompareFunc depth_compare,
                                  std::string_view label) {
    gfx::PipelineDesc desc = EnvironmentPipeline(model_shader, sample_count, label);
    desc.layout = GpuVertexLayout();
    desc.primitive = gfx::PrimitiveType::Triangles;
    // Overlay triangles come in either winding, so neither side is culled.
    desc.cull_mode = gfx::CullMode::None;
    desc.face_winding = gfx::FaceWinding::CounterClockwise;
    desc.depth.compare = depth_compare;
    desc.colors[0].blend = kAlphaBlending;
    return gfx::MakePipeline(desc);
}

// Segment pairs of a world line primitive: segments as given, a polyline joined point to point.
std::vector<P3> SegmentPairs(const drawing::WorldPrimitive& primitive) {
    if (primitive.kind != drawing::kPolyline) return primitive.points;
    std::vector<P3> pairs;
    // Points A, B, C become A, B, B, C. Writing the test as i + 1 < size keeps an empty list from
    // wrapping below zero, and a single point gives no segment.
    for (std::size_t i = 0; i + 1 < primitive.points.size(); ++i) {
        pairs.push_back(primitive.points[i]);
        pairs.push_back(primitive.points[i + 1]);
    }
    return pairs;
}

// Guide lines are far longer than any scene: keep only what lies in the frame's depth range.
std::vector<P3> ClipGuidePairs(std::span<const P3> pairs, const FrameTransforms& transforms) {
    std::vector<P3> out;
    // Takes two points at a time; a last point without a partner is left out.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (auto part = ClipToDepthRange(pairs[i], pairs[i + 1], transforms)) {
            out.push_back(part->first);
            out.push_back(part->second);
        }
    }
    return out;
}

// Holds references only, so it must not outlive the DrawOverlayPrimitives call that builds it.
struct PassContext {
    const LineRenderer& lines;
    const drawing::FrameSnapshot& snapshot;
    const FrameTransforms& transforms;
    const OverlayRenderer& overlay;
};

void DrawWorld(const PassContext& c, const drawing::WorldPrimitive& primitive) {
    if (primitive.kind == drawing::kTriangles) {
        if (primitive.fill_mode == drawing::kStippledFill) {
            c.overlay.stipple.DrawTriangles(primitive.points, primitive.color, c.snapshot, c.transforms, true);
        } else {
            DrawOverlayTriangles(primitive.points, primitive.color, c.overlay.world_triangles_pipeline, c.transforms);
        }
        return;
    }
    // Kinds other than triangles, segments and polylines draw nothing here.
    if (primitive.kind != drawing::kSegments && primitive.kind != drawing::kPolyline) return;
    std::vector<P3> pairs = SegmentPairs(primitive);
    // Clipping comes before the dash split, so the pattern is laid only over the part of a guide
    // line that lies in the depth range.
    if (primitive.guide) pairs = ClipGuidePairs(pairs, c.transforms);
    const std::vector<P3> dashes = SplitWorldPattern(pairs, primitive.line_pattern, c.transforms, c.snapshot.view_size);
    c.lines.DrawSegments(dashes, primitive.color, c.snapshot, c.transforms, primitive.line_width, true);
}

void DrawScreen(const PassContext& c, const drawing::ScreenPrimitive& primitive) {
    if (c.snapshot.view_size.width <= 0 || c.snapshot.view_size.height <= 0) return;  // no pixels to map from
    const auto to_world = [&c](std::span<const cgmath::Point2<float>> points) {
        std::vector<P3> out;
        out.reserve(points.size());
        for (const auto& p : points) out.push_back(ScreenPointToWorld(p, c.snapshot, c.transforms));
        return out;
    };
    if (primitive.kind == drawing::kTriangles) {
        const std::vector<P3> points = to_world(primitive.points);
        if (primitive.fill_mode == drawing::kStippledFill) {
            c.overlay.stipple.DrawTriangles(points, primitive.color, c.snapshot, c.transforms, false);
        } else {
            DrawOverlayTriangles(points, primitive.color, c.overlay.screen_triangles_pipeline, c.transforms);
        }
        return;
    }
    // The pattern is split while the points are still in screen coordinates, so dash lengths do
    // not depend on the camera; the pieces are mapped to world points afterwards.
    const std::vector<P3> points = to_world(SplitScreenPattern(primitive));
    c.lines.DrawSegments(points, primitive.color, c.snapshot, c.transforms, primitive.line_width, false);
}

void DrawMarkers(const PassContext& c, const drawing::MarkerPrimitive& markers) {
    std::vector<P3> segments;
    // MarkerCross returns four points, the ends of two segments, for a marker.
    segments.reserve(markers.points.size() * 4);
    for (const P3& p : markers.points) {
        const auto cross = MarkerCross(p, markers.size, c.snapshot);
        segments.insert(segments.end(), cross.begin(), cross.end());
    }
    c.lines.DrawSegments(segments, markers.color, c.snapshot, c.transforms, kMarkerLineWidth, true);
}

// The pass in which a primitive is drawn, or -1 for never.
int PassOf(const drawing::OverlayPrimitive& primitive, bool fills_first) {
    // The case numbers are positions in the drawing::OverlayPrimitive variant, so they must change
    // along with the order of its alternatives.
    switch (primitive.index()) {
        case 0: {
            const auto& world = std::get<drawing::WorldPrimitive>(primitive);
            // Stippled world triangles go in pass 0 whatever fills_first says, solid ones only
            // when it is set; world lines stay in pass 1.
            const bool early_fill =
                world.kind == drawing::kTriangles && (fills_first || world.fill_mode == drawing::kStippledFill);
            return early_fill ? 0 : 1;
        }
        case 1: return 2;
        case 2: return 1;
        default: return -1;  // text labels belong to the user interface
    }
}

}  // namespace

// ---- overlay renderer ------------------------------------------------------------------------

std::expected<void, RenderError> OverlayRenderer::Initialize(gfx::Shader model_shader, int sample_count) {
    world_triangles_pipeline =
        MakeOverlayPipeline(model_shader, sample_count, gfx::CompareFunc::LessEqual, "overlay-world-triangles");
    // Screen fills pass the depth test against whatever is already drawn, while the world fills
    // above can be hidden by nearer geometry.
    screen_triangles_pipeline =
        MakeOverlayPipeline(model_shader, sample_count, gfx::CompareFunc::Always, "overlay-screen-triangles");
    // Both pipelines are tried before the check, so Release may meet one valid and one invalid
    // handle.
    if (!gfx::IsValid(world_triangles_pipeline) || !gfx::IsValid(screen_triangles_pipeline)) {
        Release();
        return CreationError("failed to create an overlay render pipeline");
    }
    if (auto stipple_ok = stipple.Initialize(sample_count); !stipple_ok) {
        Release();
        return stipple_ok;
    }
    return {};
}

// Also runs on the failure paths of Initialize, when some of these objects may not have been made.
void OverlayRenderer::Release() {
    stipple.Release();
    ReleaseObject(world_triangles_pipeline);
    ReleaseObject(screen_triangles_pipeline);
}

// ---- drawing ----------------------------------------------------------------------------------

void DrawOverlayTriangles(std::span<const cgmath::Point3<double>> points, const drawing::Color& color,
                          gfx::Pipeline pipeline, const FrameTransforms& transforms) {
    if (points.empty()) return;
    std::vector<GpuVertex> vertices;
    vertices.reserve(points.size());
    for (const P3& p : points) {
        // The normal stays zero, and the colour is given to both faces with the mask that marks
        // both as having their own, so either side shows the same colour.
        vertices.push_back({{float(p.x), float(p.y), float(p.z)}, {0, 0, 0}, color, color, kOwnColorBothSides});
    }
    const TransientBuffer buffer(MakeVertexBuffer(std::span<const GpuVertex>(vertices), "view-drawing-buffer"));
    // Without a buffer the triangles are skipped for this frame and no error is reported.
    if (!buffer.Valid()) return;
    ModelUniforms uniforms;
    uniforms.view_projection = transforms.view_projection;
    // The points are already in world coordinates, so the model and normal matrices leave them as
    // they are.
    uniforms.model = Mat4::Identity();
    uniforms.normal_matrix = Mat4::Identity();
    gfx::ApplyPipeline(pipeline);
    gfx::ApplyBindings(VertexBinding(buffer.Get()));
    gfx::ApplyUniforms(0, uniforms.AsFloats());
    gfx::Draw(0, static_cast<int>(vertices.size()), 1);
}

void DrawOverlayPrimitives(const LineRenderer& lines, const drawing::FrameSnapshot& snapshot,
                           const FrameTransforms& transforms, const OverlayRenderer& overlay,
                           std::span<const drawing::OverlayPrimitive> primitives, int pass, bool fills_first) {
    // A primitive belongs to one pass, so drawing the whole list once takes passes 0, 1 and 2 with
    // the same fills_first value. Within a pass the order of the list is kept.
    const PassContext context{lines, snapshot, transforms, overlay};
    for (const drawing::OverlayPrimitive& primitive : primitives) {
        if (PassOf(primitive, fills_first) != pass) continue;
        std::visit(
            [&context](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, drawing::WorldPrimitive>) {
                    DrawWorld(context, value);
                } else if constexpr (std::is_same_v<T, drawing::ScreenPrimitive>) {
                    DrawScreen(context, value);
                } else if constexpr (std::is_same_v<T, drawing::MarkerPrimitive>) {
                    DrawMarkers(context, value);
                }
            },
            primitive);
    }
}

// ---- screen and marker geometry -----------------------------------------------------------------

cgmath::Point3<double> ScreenPointToWorld(cgmath::Point2<float> point, const drawing::FrameSnapshot& snapshot,
                                          const FrameTransforms& transforms) {
    // Width and height must be positive, because both are divisors below; DrawScreen returns early
    // when they are not.
    const double width = snapshot.view_size.width;
    const double height = snapshot.view_size.height;
    // Maps pixels to the range -1 to 1: in a view 800 wide, x = 200 gives -0.5.
    const double ndc_x = 2.0 * point.x / width - 1.0;
    // Screen y grows downwards and clip y upwards, hence the flip: in a view 600 high, y = 150
    // gives 0.5.
    const double ndc_y = 1.0 - 2.0 * point.y / height;
    const double depth = std::max(kMinScreenDepth, kScreenDepthFactor * transforms.near_plane);
    const drawing::Camera& camera = snapshot.camera;
    const CameraBasis b = MakeBasis(camera);
    const double aspect = width / height;
    if (camera.IsPerspective()) {
        // The bracket is a ray with a forward part of 1, so scaling it by depth puts the point
        // exactly at that depth.
        return b.eye + depth * (b.f + b.u * (b.t * ndc_y) + b.r * (b.t * aspect * ndc_x));
    }
    // In an orthographic view the half-height is fixed by the target's distance, so the depth only
    // shifts the point along f and does not scale its offsets.
    const double h = b.t * cgmath::Distance(camera.GetEye(), camera.GetTarget());
    return b.eye + depth * b.f + b.u * (h * ndc_y) + b.r * (h * aspect * ndc_x);
}

// Returns the horizontal segment's two ends and then the vertical one's, in the pairs DrawSegments
// takes.
std::array<cgmath::Point3<double>, 4> MarkerCross(const cgmath::Point3<double>& point, float size,
                                                  const drawing::FrameSnapshot& snapshot) {
    const drawing::Camera& camera = snapshot.camera;
    const CameraBasis b = MakeBasis(camera);
    // World units per pixel: they grow with the depth in perspective; an orthographic view
    // shows every depth at the scale of the target's distance, so the cross keeps its size.
    const double depth = camera.IsPerspective() ? std::max(kMinScreenDepth, cgmath::Dot(point - b.eye, b.f))
                                                : cgmath::Distance(camera.GetEye(), camera.GetTarget());
    const double height = std::max(snapshot.view_size.height, 1);
    // A pixel covers 2 * t * depth / height world units, and half the size cancels the 2. With t =
    // 0.5, depth 10, height 500 and size 10, a pixel is 0.02 units and half is 0.1, so the arm
    // pair spans 0.2 units or 10 pixels.
    const double half = size * b.t * depth / height;
    return {point - b.r * half, point + b.r * half, point - b.u * half, point + b.u * half};
}

}  // namespace render::detail
