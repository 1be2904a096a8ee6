// Display modes of model drawing, end to end on small walls facing the camera: hidden faces
// and hidden objects (stippled, dotted 2-pixel edges, or not drawn), translucent paint
// inherited from a group (blended far to near, opaque from behind), the fade outside the
// edited context with the axes over the model, and a mirrored instance.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ModelFixtures.h"
#include "gpu_support/ModelShaderReference.h"
#include "model/ModelBuilder.h"
#include "model_render/RenderProbe.h"
#include "render/ModelPipelines.h"

namespace modelrender {
namespace {

using cgmath::Affine3;
using gputest::Near;

constexpr drawing::Color kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kGround{191, 191, 198, 255};
constexpr Rgba kAxisBlue{41, 98, 255, 255};
const Point kTowardsCamera{0, -1, 0};

model::Model FinishOrFail(model::ModelBuilder& builder) {
    auto model = builder.Finish();
    EXPECT_TRUE(model.has_value()) << model.error().message;
    return std::move(*model);
}

// Square face in the plane y = `y` over [x0, x1] x [z0, z1], its front towards -Y.
model::Face AddWall(model::ModelBuilder& builder, const model::Entities& context, double y, double x0, double x1,
                    double z0, double z1, const std::optional<model::Material>& front = std::nullopt,
                    bool hidden = false) {
    const std::vector<model::Vertex> corners =
        fixtures::AddVertices(builder, context, {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}});
    std::vector<model::EdgeUse> uses;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const model::Edge edge = builder.AddEdge(context, corners[i], corners[(i + 1) % corners.size()]);
        uses.push_back(builder.AddEdgeUse(context, edge, false));
    }
    const std::array<model::Loop, 1> loop{builder.AddLoop(context, uses)};
    return builder.AddFace(context, loop, front, std::nullopt, hidden);
}

// A wire edge from (0, 0, z) to (1, 0, z) with the given display flags.
void AddWire(model::ModelBuilder& builder, const model::Entities& context, double z, model::EdgeFlags flags) {
    const model::Vertex a = builder.AddVertex(context, {0, 0, z});
    const model::Vertex b = builder.AddVertex(context, {1, 0, z});
    builder.AddEdge(context, a, b, std::nullopt, flags);
}

std::array<float, 4> WithAlpha(Rgba c, float alpha) {
    std::array<float, 4> f = ToFloats(c);
    f[3] = alpha;
    return f;
}

// ---- hidden geometry and hidden objects ---------------------------------------------------

enum class Hiding { Face, Group };

// The unit wall in y = 0, hidden itself or inside a hidden group, above a hidden and a soft
// wire edge at z = -0.3 and z = -0.6.
model::Model HiddenWallModel(Hiding hiding) {
    model::ModelBuilder builder;
    if (hiding == Hiding::Face) {
        AddWall(builder, builder.GetEntities(), 0, 0, 1, 0, 1, std::nullopt, true);
    } else {
        const model::ComponentDefinition definition = builder.AddComponentDefinition("Group#1");
        AddWall(builder, definition.GetEntities(), 0, 0, 1, 0, 1);
        builder.AddGroup(builder.GetEntities(), "Hidden", definition, Affine3<double>::Identity(), std::nullopt, true);
    }
    AddWire(builder, builder.GetEntities(), -0.3, {.hidden = 1});
    AddWire(builder, builder.GetEntities(), -0.6, {.soft = 1});
    return FinishOrFail(builder);
}

struct HiddenCase {
    Hiding hiding;
    bool show;  // the display flag that reveals it
};

TEST_F(ModelRenderTest, HiddenFacesAndObjectsAreStippledOnlyWhenShown) {
    const std::array<HiddenCase, 4> cases{{
        {Hiding::Face, false}, {Hiding::Face, true}, {Hiding::Group, false}, {Hiding::Group, true}}};
    for (const HiddenCase& c : cases) {
        SCOPED_TRACE(std::string(c.hiding == Hiding::Face ? "hidden face" : "hidden group") +
                     (c.show ? ", shown" : ", not shown"));
        const model::Model model = HiddenWallModel(c.hiding);
        drawing::FrameSnapshot snapshot = Upload(model);
        snapshot.camera = StraightCamera(0.5, 0.5);
        (c.hiding == Hiding::Face ? snapshot.show_hidden_geometry : snapshot.show_hidden_objects) = c.show;
        const TestImage image = Render(snapshot);

        // A 16 x 16 window inside the wall, above the horizon: the lit face survives in the
        // 2 x 2 squares at the start of every 4 x 4 block, the sky shows elsewhere.
        const Rgba lit = Lit(snapshot, kWhite, kTowardsCamera);
        const Pixel centre = Project(snapshot, {0.5, 0, 0.75});
        int kept = 0;
        int wrong = 0;
        for (int y = centre.y - 8; y < centre.y + 8; ++y) {
            for (int x = centre.x - 8; x < centre.x + 8; ++x) {
                const bool face = c.show && shader_reference::ModelStippleKeeps(x, y, 1.0f);
                kept += face ? 1 : 0;
                const Rgba expected = face ? lit : Sky(snapshot, {x, y});
                wrong += Near(image.At(x, y), expected, 3) ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(kept, c.show ? 64 : 0);
        gputest::SaveIfFailed(image, c.hiding == Hiding::Face ? "hidden-face" : "hidden-group");
    }
}

// Columns along a wire edge at height z: the black each column holds (the line's width
// there) and how much of the edge's length is drawn.
struct DashMeasure {
    double drawn_fraction = 0;
    double mean_width = 0;
};
DashMeasure MeasureWire(const TestImage& image, const drawing::FrameSnapshot& snapshot, double z) {
    const Pixel from = Project(snapshot, {0.1, 0, z});
    const Pixel to = Project(snapshot, {0.9, 0, z});
    int drawn = 0;
    double width = 0;
    for (int x = from.x; x < to.x; ++x) {
        const double coverage = ColumnCoverage(image, x, from.y, kBlack, kGround);
        if (coverage > 1.0) {
            ++drawn;
            width += coverage;
        }
    }
    return {double(drawn) / double(to.x - from.x), drawn > 0 ? width / drawn : 0.0};
}

TEST_F(ModelRenderTest, HiddenAndSoftEdgesAreDottedTwoPixelsWideWhenShown) {
    const model::Model model = HiddenWallModel(Hiding::Face);
    drawing::FrameSnapshot snapshot = Upload(model);
    snapshot.camera = StraightCamera(0.5, 0.5);
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "shown" : "not shown");
        snapshot.show_hidden_geometry = show;
        const TestImage image = Render(snapshot);
        for (const double z : {-0.3, -0.6}) {
            SCOPED_TRACE(z);
            const DashMeasure dashes = MeasureWire(image, snapshot, z);
            if (!show) {
                EXPECT_EQ(dashes.drawn_fraction, 0.0);
                continue;
            }
            // 2 pixels drawn in every 6.
            EXPECT_NEAR(dashes.drawn_fraction, 1.0 / 3.0, 0.06);
            EXPECT_NEAR(dashes.mean_width, 2.0, 0.3);
        }
        gputest::SaveIfFailed(image, show ? "dotted-shown" : "dotted-not-shown");
    }
}

// ---- translucent paint inherited from groups ---------------------------------------------------

// A group painted in `color` holding a wall at y = `y` over [low, high] in x and z.
void AddPaintedGroup(model::ModelBuilder& builder, const std::string& name, model::Color color, double y,
                     double low = 0, double high = 1) {
    const model::Material material = builder.AddMaterial(name, color);
    const model::ComponentDefinition definition = builder.AddComponentDefinition(name + "#1");
    AddWall(builder, definition.GetEntities(), y, low, high, low, high);
    builder.AddGroup(builder.GetEntities(), name, definition, Affine3<double>::Identity(), material);
}

TEST_F(ModelRenderTest, TranslucentGroupsBlendFarthestFirstOverOpaqueFaces) {
    model::ModelBuilder builder;
    AddWall(builder, builder.GetEntities(), 1, -1, 2, -1, 2);  // white, behind everything
    // Listed near first, so that only sorting can draw the far one first.
    AddPaintedGroup(builder, "Near", {1, 0, 0, 0.5f}, 0);
    AddPaintedGroup(builder, "Far", {0, 0, 1, 0.5f}, 0.5, -0.5, 1.5);
    const model::Model model = FinishOrFail(builder);
    drawing::FrameSnapshot snapshot = Upload(model);
    snapshot.camera = StraightCamera(0.5, 0.5);
    const TestImage image = Render(snapshot);

    const Rgba white = Lit(snapshot, kWhite, kTowardsCamera);
    const Rgba red = Lit(snapshot, {1, 0, 0, 1}, kTowardsCamera);
    const Rgba blue = Lit(snapshot, {0, 0, 1, 1}, kTowardsCamera);
    const Rgba expected = Blend(WithAlpha(red, 0.5f), Blend(WithAlpha(blue, 0.5f), white));
    const Pixel centre = Project(snapshot, {0.5, 0, 0.5});
    EXPECT_TRUE(Near(image.At(centre.x, centre.y), expected, 4));
    EXPECT_GT(image.At(centre.x, centre.y).r, image.At(centre.x, centre.y).b);

    // Where only the far group covers the wall.
    const Pixel far_only = Project(snapshot, {1.3, 0.5, 1.3});
    EXPECT_TRUE(Near(image.At(far_only.x, far_only.y), Blend(WithAlpha(blue, 0.5f), white), 4));
    gputest::SaveIfFailed(image, "translucent");
}

TEST_F(ModelRenderTest, TranslucentFaceSeenFromBehindShowsAnOpaqueBack) {
    model::ModelBuilder builder;
    AddPaintedGroup(builder, "Glass", {1, 0, 0, 0.5f}, 0);
    const model::Model model = FinishOrFail(builder);
    drawing::FrameSnapshot snapshot = Upload(model);

    for (const bool from_behind : {false, true}) {
        SCOPED_TRACE(from_behind ? "from behind" : "from the front");
        snapshot.camera = StraightCamera(0.5, 0.5, from_behind);
        const TestImage image = Render(snapshot);
        // Above the horizon, so that the sky would show through.
        const Pixel probe = Project(snapshot, {0.5, 0, 0.75});
        // The back takes the group's colour with its alpha forced to 1.
        const Rgba red = Lit(snapshot, {1, 0, 0, 1}, from_behind ? Point{0, 1, 0} : kTowardsCamera);
        const Rgba expected = from_behind ? red : Blend(WithAlpha(red, 0.5f), Sky(snapshot, probe));
        EXPECT_TRUE(Near(image.At(probe.x, probe.y), expected, 4));
        gputest::SaveIfFailed(image, from_behind ? "glass-behind" : "glass-front");
    }
}

// ---- editing context -----------------------------------------------------------------------

TEST_F(ModelRenderTest, OutsideTheEditedContextIsFadedAndTheAxesShowOverTheModel) {
    model::ModelBuilder builder;
    AddWall(builder, builder.GetEntities(), 0, -1.5, -0.5, 0, 1);
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Group#1");
    AddWall(builder, definition.GetEntities(), 0, -0.5, 0.5, -0.5, 0.5);
    const auto placement = Affine3<double>::Translation({1, 0, 0.5});
    const model::Group group = builder.AddGroup(builder.GetEntities(), "Open", definition, placement);
    const model::Model model = FinishOrFail(builder);
    drawing::FrameSnapshot snapshot = Upload(model);
    snapshot.camera = StraightCamera(0, 0.5);

    const Pixel outside = Project(snapshot, {-1, 0, 0.3});  // off the group's dashed -X axis
    const Pixel inside = Project(snapshot, {0.7, 0, 0.2});
    const Pixel on_z_axis = Project(snapshot, {1, 0, 0.8});  // the group's +Z axis, over its wall
    const Rgba lit = Lit(snapshot, kWhite, kTowardsCamera);
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing the group" : "at the root");
        if (editing) {
            snapshot.context_containers = {group.GetId()};
            snapshot.context_transform = placement;
        }
        const TestImage image = Render(snapshot);
        const Rgba faded = Lit(snapshot, kWhite, kTowardsCamera, render::detail::kContextFade);
        EXPECT_TRUE(Near(image.At(outside.x, outside.y), editing ? faded : lit, 3));
        EXPECT_TRUE(Near(image.At(inside.x, inside.y), lit, 3));
        EXPECT_EQ(NearSomewhere(image, on_z_axis, 1, kAxisBlue, 90).operator bool(), editing);
        gputest::SaveIfFailed(image, editing ? "context" : "root");
    }
}

// ---- mirrored instances -----------------------------------------------------------------------

TEST_F(ModelRenderTest, MirroredInstanceShowsTheSameSidesAsAnUnmirroredOne) {
    const fixtures::UnitCube plain = fixtures::MakeUnitCube();
    drawing::FrameSnapshot snapshot = Upload(plain.model);
    const std::array<Point, 2> face_centres{Point{0.5, 0, 0.5}, Point{1, 0.5, 0.5}};
    const TestImage expected = Render(snapshot);

    // The cube (-1,0,0)-(0,1,1) mirrored in x lands where the unit cube is.
    model::ModelBuilder builder;
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Mirror");
    fixtures::AddCube(builder, definition.GetEntities(), {-1, 0, 0}, 1.0);
    builder.AddComponentInstance(builder.GetEntities(), "Mirrored", definition, Affine3<double>::Scaling(-1, 1, 1));
    const model::Model mirrored = FinishOrFail(builder);
    drawing::FrameSnapshot mirrored_snapshot = Upload(mirrored);
    const TestImage image = Render(mirrored_snapshot);

    for (const Point& centre : face_centres) {
        const Pixel p = Project(snapshot, centre);
        EXPECT_TRUE(Near(image.At(p.x, p.y), expected.At(p.x, p.y), 2));
        EXPECT_TRUE(Near(image.At(p.x, p.y), Lit(snapshot, kWhite, centre.x == 1 ? Point{1, 0, 0} : kTowardsCamera), 3));
    }
    gputest::SaveIfFailed(image, "mirrored");
}

}  // namespace
}  // namespace modelrender
