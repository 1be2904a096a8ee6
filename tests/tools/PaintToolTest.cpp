// Paint and Pick material on a row of faces seen from above: which side or
// object a click paints, repeated paint, drags, Alt picks and the picker tool.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "ToolTestSession.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/BuiltinToolTable.h"
#include "tools/PaintSource.h"
#include "tools/PaintTool.h"

namespace {

using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::PaintTool;

constexpr std::uint32_t kAlt = tools::kModifierAlt;

// The paint source a test chooses directly.
struct ChosenPaint final : tools::PaintSource {
    std::optional<model::Color> color;
    std::optional<model::Material> material;
    // A material wins over a colour, and its own colour is reported then. With both unset the two
    // methods return nothing, which stands for the default paint.
    std::optional<model::Color> CurrentColor() const override { return material ? material->GetColor() : color; }
    std::optional<model::Material> CurrentMaterial() const override { return material; }
};

// Four unit squares along +X in z = 0, all seen from above:
// - front: (0,0)-(1,1) at the root, normal +Z;
// - back: (2,0)-(3,1) at the root, wound clockwise, so its back faces up;
// - grouped: (4,0)-(5,1) in group "green" (identity, painted green);
// - mirrored: (6,0)-(7,1) in a group placed with z mirrored, so its back faces up.
struct PaintRow {
    model::Model model;
    model::Material red;
    model::Material green;
    model::Face front;
    model::Face back;
    model::Group group;
    model::Face grouped;
    model::Group mirror;
    model::Face mirrored;
};

PaintRow MakePaintRow() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Material red = builder.AddMaterial("red", {1, 0, 0, 1});
    const model::Material green = builder.AddMaterial("green", {0, 1, 0, 1});
    const model::Face front = fixtures::AddSquare(builder, root, {0, 0, 0});
    const model::Face back =
        fixtures::AddPolygonFace(builder, root, {{{2, 0, 0}, {2, 1, 0}, {3, 1, 0}, {3, 0, 0}}}).face;
    const model::ComponentDefinition group_definition = builder.AddComponentDefinition("");
    const model::Face grouped = fixtures::AddSquare(builder, group_definition.GetEntities(), {4, 0, 0});
    const model::Group group = builder.AddGroup(root, "green", group_definition, {}, green);
    const model::ComponentDefinition mirror_definition = builder.AddComponentDefinition("");
    const model::Face mirrored = fixtures::AddSquare(builder, mirror_definition.GetEntities(), {6, 0, 0});
    // The square lies in z = 0, so scaling z by -1 leaves its points in place and only turns it
    // over.
    const model::Group mirror =
        builder.AddGroup(root, "mirror", mirror_definition, cgmath::Affine3<double>::Scaling(1, 1, -1));
    return {fixtures::Finish(builder), red, green, front, back, group, grouped, mirror, mirrored};
}

class PaintOnRow : public testing::Test {
protected:
    PaintOnRow() : row_(MakePaintRow()), session_(row_.model), paint_(source_, false), picker_(source_, true) {
        session_.View().GetCamera() = tool_test::TopDown(3.5, 0.5);
    }
    Screen At(double x) const { return session_.ScreenOf({x, 0.5, 0}); }

    // The order of these members matters, since they are initialised in it: the session takes the
    // model from row_, and both tools take source_. The tests set source_ after the tools are
    // built and expect it to count, so it has to live as long as they do. The handles in row_ are
    // read after clicks to see what the session did to the model.
    PaintRow row_;
    Session session_;
    ChosenPaint source_;
    PaintTool paint_;
    PaintTool picker_;
};

// What a click paints depends on the edited context: from the root it is the whole group, inside
// the open group it is the face. For a face, the side towards the camera takes the paint, and that
// is the back when the winding or a mirrored placement turns it over.
TEST_F(PaintOnRow, PaintsTheVisibleSideOrTheObjectOfTheEditedContext) {
    source_.material = row_.red;
    struct Case {
        const char* name;
        std::vector<model::DrawingElement> edited;  // containers of the edited context
        double x;
        // Functions rather than values, because the materials have to be read after the click. The
        // second one names what the click must leave without paint: the opposite side, or for a
        // group the face inside it.
        std::function<std::optional<model::Material>()> painted;
        std::function<std::optional<model::Material>()> other_side;
    };
    // The order of the rows counts, since they share one model. The group row expects the grouped
    // face to have no material yet, so it must come before the row that opens the group and paints
    // that face.
    const std::vector<Case> cases{
        {"front face", {}, 0.5, [&] { return row_.front.GetMaterial(); }, [&] { return row_.front.GetBackMaterial(); }},
        {"back face", {}, 2.5, [&] { return row_.back.GetBackMaterial(); }, [&] { return row_.back.GetMaterial(); }},
        {"group from the root", {}, 4.5, [&] { return row_.group.GetMaterial(); },
         [&] { return row_.grouped.GetMaterial(); }},
        {"face of the open group", {row_.group}, 4.5, [&] { return row_.grouped.GetMaterial(); },
         [&] { return row_.grouped.GetBackMaterial(); }},
        {"face of the open mirrored group", {row_.mirror}, 6.5, [&] { return row_.mirrored.GetBackMaterial(); },
         [&] { return row_.mirrored.GetMaterial(); }},
    };
    std::uint64_t revision = session_.Model().GetRevision();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_.Edit(tool_test::PathThrough(session_.Model(), c.edited));
        tools::ToolResult result = session_.Click(paint_, At(c.x));
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_TRUE(result->changes.has_value());
        ASSERT_TRUE(c.painted().has_value());
        EXPECT_TRUE(*c.painted() == row_.red);
        EXPECT_FALSE(c.other_side().has_value());
        EXPECT_EQ(session_.Model().GetUndoName(), "Paint");
        EXPECT_GT(session_.Model().GetRevision(), revision);
        revision = session_.Model().GetRevision();

        // The same paint again changes nothing and adds no step.
        result = session_.Click(paint_, At(c.x));
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->handled);
        EXPECT_FALSE(result->changes.has_value());
        EXPECT_EQ(session_.Model().GetRevision(), revision);
    }
    // Still red and green: painting with a material of the model reuses it and adds none.
    EXPECT_EQ(session_.Model().GetMaterials().size(), 2u);
    session_.ExpectValid();
}

// A colour without a material becomes a new material, the third next to red and green. Once the
// colour is reset too, the source offers nothing and a click takes the paint off. That is a change
// of the model, unlike painting the same material twice.
TEST_F(PaintOnRow, PlainColoursAndTheDefaultPaint) {
    source_.color = model::Color{0, 0, 1, 1};
    ASSERT_TRUE(session_.Click(paint_, At(0.5)).has_value());
    ASSERT_TRUE(row_.front.GetMaterial().has_value());
    EXPECT_EQ(row_.front.GetMaterial()->GetColor(), (model::Color{0, 0, 1, 1}));
    EXPECT_EQ(session_.Model().GetMaterials().size(), 3u);

    // Neither colour nor material removes the paint.
    source_.color.reset();
    const tools::ToolResult result = session_.Click(paint_, At(0.5));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->changes.has_value());
    EXPECT_FALSE(row_.front.GetMaterial().has_value());
    session_.ExpectValid();
}

TEST_F(PaintOnRow, ADragNeitherPaintsNorPicks) {
    source_.material = row_.red;
    const tools::ToolContext context = session_.Context();
    for (const std::uint32_t modifiers : {0u, kAlt}) {
        SCOPED_TRACE(modifiers);
        ASSERT_TRUE(paint_.OnLeftDown(context, modifiers, At(0.5)).has_value());
        // The release comes 5 pixels from the press, which makes this a drag. The tool still
        // reports it as handled, but with neither changes nor an action, whether Alt is down or
        // not.
        const tools::ToolResult result = paint_.OnLeftUp(context, modifiers, At(0.5) + Screen{5, 0});
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->handled);
        EXPECT_FALSE(result->changes.has_value());
        EXPECT_EQ(result->action.index(), 0u);
    }
    EXPECT_FALSE(row_.front.GetMaterial().has_value());
    EXPECT_EQ(session_.Model().GetRevision(), 0u);
}

// Alt at either end of the click is enough to pick instead of paint. Red is the current paint, yet
// the revision stays 0.
TEST_F(PaintOnRow, AltAtThePressOrAtTheReleasePicks) {
    source_.material = row_.red;
    const tools::ToolContext context = session_.Context();
    struct Case {
        const char* name;
        std::uint32_t at_press;
        std::uint32_t at_release;
        double x;
        std::optional<model::Material> picked;
    };
    // A face without paint still gives a pick, one that holds no material, which differs from no
    // pick at all. The second face has no paint of its own, so the green of its group is the
    // answer.
    const Case cases[] = {
        {"alt at the press only, face without paint", kAlt, 0, 0.5, std::nullopt},
        {"alt at the release only, face in a green group", 0, kAlt, 4.5, row_.green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(paint_.OnLeftDown(context, c.at_press, At(c.x)).has_value());
        const tools::ToolResult result = paint_.OnLeftUp(context, c.at_release, At(c.x));
        ASSERT_TRUE(result.has_value());
        const auto* picked = std::get_if<tools::PickedMaterial>(&result->action);
        ASSERT_NE(picked, nullptr);
        EXPECT_EQ(picked->material.has_value(), c.picked.has_value());
        if (c.picked) {
            EXPECT_TRUE(*picked->material == *c.picked);
        }
        EXPECT_FALSE(result->next_tool.has_value());
        EXPECT_FALSE(result->changes.has_value());
    }
    EXPECT_EQ(session_.Model().GetRevision(), 0u);
}

// Sampling, and with it the status text, lasts while Alt is held. The B key is reported as not
// handled, and Escape names no follow-up tool, unlike in the picker.
TEST_F(PaintOnRow, AltKeysSwitchSampling) {
    const tools::ToolContext context = session_.Context();
    EXPECT_FALSE(paint_.IsSampling());
    EXPECT_EQ(paint_.StatusText(), "Click a face or object to paint. Alt-click picks a material. Escape cancels.");
    tools::ToolResult result = paint_.OnKeyDown(context, tools::ToolKey::kAlt, false, kAlt);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->handled);
    EXPECT_TRUE(paint_.IsSampling());
    EXPECT_EQ(paint_.StatusText(), "Click a surface to pick its material. Escape cancels.");
    result = paint_.OnKeyUp(context, tools::ToolKey::kAlt, 0);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->handled);
    EXPECT_FALSE(paint_.IsSampling());
    result = paint_.OnKeyDown(context, tools::ToolKey::kB, false, 0);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->handled);
    EXPECT_FALSE(paint_.ToolAfterCancel(tools::CancelReason::kEscape).has_value());
}

TEST_F(PaintOnRow, ThePickerHandsOverToPaint) {
    // Face: its back material first, since the back faces up.
    {
        auto operation = session_.Model().BeginOperation("Prepare");
        ASSERT_TRUE(operation.has_value());
        // The last argument chooses the back. The two sides get different materials so that the
        // pick shows which one was read: green if the back, red if the front.
        ASSERT_TRUE(row_.back.PaintMaterial(*operation, row_.green, true).has_value());
        ASSERT_TRUE(row_.back.PaintMaterial(*operation, row_.red, false).has_value());
        auto changes = operation->Commit();
        ASSERT_TRUE(changes.has_value());
        // This change was committed outside a tool, so the session has to be told of it before the
        // next click.
        session_.Sync(*changes);
    }
    EXPECT_TRUE(picker_.IsSampling());
    tools::ToolResult result = session_.Click(picker_, At(2.5));
    ASSERT_TRUE(result.has_value());
    const auto* picked = std::get_if<tools::PickedMaterial>(&result->action);
    ASSERT_NE(picked, nullptr);
    ASSERT_TRUE(picked->material.has_value());
    EXPECT_TRUE(*picked->material == row_.green);
    EXPECT_EQ(result->next_tool, tools::builtin::kPaint);

    // Empty space picks nothing and the picker stays.
    result = session_.Click(picker_, session_.ScreenOf({3.5, 3, 0}));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->handled);
    EXPECT_EQ(result->action.index(), 0u);
    EXPECT_FALSE(result->next_tool.has_value());

    EXPECT_EQ(picker_.ToolAfterCancel(tools::CancelReason::kEscape), tools::builtin::kPaint);
    // Escape leads to Paint, but a tool switch already has its target, so the picker names none.
    EXPECT_FALSE(picker_.ToolAfterCancel(tools::CancelReason::kToolSwitch).has_value());
    EXPECT_EQ(session_.Model().GetUndoName(), "Prepare");
}

TEST_F(PaintOnRow, PickFailuresAnswerTheViewportText) {
    // This view has the usual size but no model bound to it. The press still succeeds, and the
    // failure comes out at the release as the tool's own error, with code 5 and a text about the
    // view.
    viewport::View unbound;
    unbound.Resize(tool_test::kViewSize, tool_test::kViewSize, 1.0f);
    tools::ToolContext context = session_.Context();
    context.view = &unbound;
    ASSERT_TRUE(paint_.OnLeftDown(context, 0, {100, 100}).has_value());
    const tools::ToolResult result = paint_.OnLeftUp(context, 0, {100, 100});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (tools::ToolError{5, "view has no bound model"}));
}

}  // namespace
