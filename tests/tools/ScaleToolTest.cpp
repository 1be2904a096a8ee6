// The Scale tool on a loose cube, a square and a segment seen from above: the
// grips of a box, rectangle and segment, typed factors, percentages and
// dimensions on corner, edge and face grips, scaling about the centre, mirrors
// past the anchor, and a revised scale kept as one undo step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolTestSession.h"
#include "TransformToolFixture.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/ScaleTool.h"

namespace {

using tool_test::Point;
using tools::ScaleTool;

constexpr double kTolerance = 1e-9;
constexpr const char* kBadScale =
    "Enter a nonzero scale, percentage, or dimension with units; separate axis values with commas.";

void ExpectNear(const Point& a, const Point& b) { tool_test::ExpectNear(a, b, kTolerance); }

using tool_test::Content;
using tool_test::MakeContent;

class ScaleFixture : public tool_test::TransformToolFixture<ScaleTool> {
protected:
    explicit ScaleFixture(Content content = Content::kCube) : TransformToolFixture(MakeContent(content)) {}

    // Index of the grip with box-normalised coordinates `grip`.
    std::size_t GripIndex(const Point& grip) const {
        const std::vector<Point>& grips = tool_.GetGrips();
        for (std::size_t i = 0; i < grips.size(); ++i) {
            if (grips[i] == grip) return i;
        }
        ADD_FAILURE() << "no such grip";
        return 0;
    }
    // Hovers the grip and clicks it: the tool scales from it without committing.
    void TakeGrip(const Point& grip) {
        Hover({0.5, 0.5, 0.5});
        const Point at = tool_.GripPosition(GripIndex(grip));
        Hover(at);
        ASSERT_EQ(tool_.GetHoveredGrip(), static_cast<int>(GripIndex(grip)));
        Click(at);
        ASSERT_EQ(tool_.GetState(), ScaleTool::kScaling);
    }
    Point Vertex(std::size_t index) const { return Root().GetVertices()[index].GetPosition(); }
};

class ScaleCube : public ScaleFixture {};

TEST(ScaleGrips, ABoxHas26GripsARectangle8AndASegment2) {
    struct Case {
        Content content;
        std::size_t grips;
    };
    for (const Case& c : {Case{Content::kCube, 26}, Case{Content::kSquare, 8}, Case{Content::kSegment, 2}}) {
        SCOPED_TRACE(c.grips);
        tool_test::Session session(MakeContent(c.content));
        session.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 10);
        for (const model::DrawingElement& element : session.Model().GetEntities().GetElements()) {
            ASSERT_TRUE(session.Selection().Add(element).has_value());
        }
        ScaleTool tool;
        ASSERT_TRUE(tool.OnPointerMove(session.Context(), 0, {10, 10}).has_value());
        EXPECT_EQ(tool.GetGrips().size(), c.grips);
    }
}

TEST_F(ScaleCube, TypedFactorOnACornerScalesAboutTheOppositeCorner) {
    SelectAll();
    TakeGrip({1, 1, 1});
    Type("2");
    EXPECT_EQ(session_.Model().GetUndoName(), "Scale");
    ExpectNear(Vertex(6), {2, 2, 2});
    ExpectNear(Vertex(0), {0, 0, 0});
    EXPECT_EQ(tool_.StatusText(), "Type to adjust the scale, or choose another grip.");
    session_.ExpectValid();

    // A revision scales the original, in the same undo step.
    Type("3");
    ExpectNear(Vertex(6), {3, 3, 3});
    session_.ExpectValid();
    EXPECT_EQ(HistoryLength(), 1u);
    ExpectNear(Vertex(6), {1, 1, 1});
}

TEST_F(ScaleCube, CtrlScalesAboutTheCentreAndShiftMakesAnEdgeGripUniform) {
    SelectAll();
    TakeGrip({1, 1, 1});
    Key(tools::ToolKey::kCtrl);
    Type("2");
    ExpectNear(Vertex(0), {-0.5, -0.5, -0.5});
    session_.Undo();

    tool_.Cancel(session_.Context(), tools::CancelReason::kEscape);
    TakeGrip({1, 1, 0});
    Key(tools::ToolKey::kShift);
    Type("2");
    ExpectNear(Vertex(6), {2, 2, 1.5});  // about the middle of the opposite edge
    session_.ExpectValid();
}

TEST_F(ScaleCube, TypedValuesOnAFaceGrip) {
    SelectAll();
    TakeGrip({1, 0, 0});
    struct Case {
        const char* text;
        double x;  // where (1, 1, 1) goes
    };
    const Case cases[] = {{"2", 2}, {"+2", 2}, {"2 ", 2}, {"50%", 0.5}, {"2m", 2}, {"-1", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Type(c.text);
        EXPECT_EQ(tool_.StatusText(), "Type to adjust the scale, or choose another grip.");
        ExpectNear(Vertex(6), {c.x, 1, 1});
        ExpectNear(Vertex(0), {0, 0, 0});
    }
    EXPECT_EQ(HistoryLength(), 1u);
}

TEST_F(ScaleCube, TwoValuesStretchAnEdgeGripsTwoAxes) {
    SelectAll();
    TakeGrip({1, 1, 0});
    Type("1.5,2");
    EXPECT_EQ(tool_.ValueText(), "1.500, 2.000");
    ExpectNear(Vertex(6), {1.5, 2, 1});
    session_.ExpectValid();
}

TEST_F(ScaleCube, RefusedTextsLeaveTheFactors) {
    SelectAll();
    TakeGrip({1, 1, 1});
    for (const char* text : {"50 %", "2,", "0", "2e10", "5cm%", "1,2"}) {
        SCOPED_TRACE(text);
        const std::string whole = text;
        Type(whole.substr(0, whole.size() - 1), false);
        const Point before = tool_.GetScale();  // what the text read before its last character
        Type(whole.substr(whole.size() - 1));
        EXPECT_EQ(tool_.StatusText(), kBadScale);
        EXPECT_EQ(tool_.GetScale(), before);
        EXPECT_FALSE(session_.Model().CanUndo());
        Erase(std::string(text).size());
    }
}

TEST_F(ScaleCube, PastTheAnchorMirrorsAndAtItRefuses) {
    SelectAll();
    TakeGrip({1, 0, 0});
    Click({0, 0.5, 0.5});
    EXPECT_EQ(tool_.StatusText(), "Scale cannot be zero.");
    EXPECT_FALSE(session_.Model().CanUndo());
    Click({-1, 0.5, 0.5});
    ASSERT_TRUE(session_.Model().CanUndo());
    EXPECT_NEAR(Vertex(6).x, -1, 1e-6);
}

}  // namespace
