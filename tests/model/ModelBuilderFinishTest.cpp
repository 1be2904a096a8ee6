// Finishing a build: the pending misuse or the strict validation's first error
// is returned (and again on a second call), success hands the very state over,
// and hole normalisation runs only on a clean build outside any operation.
#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "StateAccess.h"
#include "fixtures/ModelFixtures.h"
#include "model/ModelBuilder.h"
#include "model/src/FaceNormalization.h"
#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"

namespace {

using Point = cgmath::Point3<double>;

TEST(ModelBuilderFinish, APendingMisuseIsReturnedOnEveryCallAndTheStateKept) {
    model::ModelBuilder other;
    model::ModelBuilder builder;
    const model::Vertex foreign = other.AddVertex(other.GetEntities(), {0, 0, 0});
    const model::Vertex own = builder.AddVertex(builder.GetEntities(), {0, 0, 0});
    builder.AddEdge(builder.GetEntities(), own, foreign);

    const auto first = builder.Finish();
    const auto second = builder.Finish();
    ASSERT_FALSE(first.has_value());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(first.error(), (model::ModelError{0, "edge end uses an entity from another model", {foreign.GetId()}}));
    EXPECT_EQ(second.error(), first.error());
    EXPECT_EQ(builder.NormalizeHoles().error(), first.error());
    EXPECT_TRUE(own.IsValid());
    EXPECT_EQ(model_test::BuilderState(builder).entities.size(), 2u);
}

TEST(ModelBuilderFinish, AnInconsistentStateIsRefusedOnEveryCallAndTheStateKept) {
    model::ModelBuilder builder;
    const fixtures::Segment s = fixtures::AddSegment(builder, builder.GetEntities(), {0, 0, 0}, {1, 0, 0});
    const model::EdgeUse loose = builder.AddEdgeUse(builder.GetEntities(), s.edge, false);

    const auto first = builder.Finish();
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().message,
              "entity " + std::to_string(loose.GetId().value) + " has an invalid reference to entity 18446744073709551615");
    EXPECT_EQ(builder.Finish().error(), first.error());
    EXPECT_TRUE(loose.IsValid());
}

TEST(ModelBuilderFinish, SuccessHandsTheStateOverWithHandlesRevisionZeroAndNoHistory) {
    model::ModelBuilder builder;
    const fixtures::PolygonFace square =
        fixtures::AddPolygonFace(builder, builder.GetEntities(), {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}});
    const model::detail::ModelState* state = &model_test::BuilderState(builder);

    model::Model model = builder.Finish().value();
    EXPECT_EQ(model.GetState().get(), state);
    EXPECT_EQ(model.GetEntities().GetFaces(), std::vector<model::Face>{square.face});
    EXPECT_EQ(square.face.GetOuterLoop(), square.loops[0]);
    EXPECT_EQ(model.GetRevision(), 0u);
    EXPECT_FALSE(model.CanUndo());
    EXPECT_FALSE(model.CanRedo());
    EXPECT_FALSE(model.TakeChanges().has_value());
    EXPECT_EQ(model.GetEntities().GetVertices().size(), 4u);
    EXPECT_EQ(model.GetEntities().GetEdges().size(), 4u);
    EXPECT_EQ(model.GetEntities().GetLoops().size(), 1u);

    // Spent: a second Finish says so; the handed-over model is untouched.
    const auto again = builder.Finish();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), (model::ModelError{4, "model builder has already finished"}));
    EXPECT_TRUE(square.face.IsValid());
}

// Runs in the death test's child: the check line goes to the default logger.
void AddWithStderrLog(model::ModelBuilder& builder) {
    spdlog::set_default_logger(spdlog::stderr_color_mt("check"));
    builder.AddMaterial("late", {});
}

// A list long enough that its check runs in chunks side by side still reports
// the first broken entry in list order: two edges with identical endpoints,
// one in the middle and one at the end of seventeen thousand edges on a line.
TEST(ModelBuilderFinish, ALongListReportsItsFirstBrokenEntry) {
    constexpr int kEdges = 17000;
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    std::vector<model::Vertex> line;
    for (int i = 0; i <= kEdges; ++i) line.push_back(builder.AddVertex(root, {double(i), 0, 0}));
    model::Edge middle, last;
    for (int i = 0; i < kEdges; ++i) {
        builder.AddEdge(root, line[i], line[i + 1]);
        if (i == kEdges / 2) middle = builder.AddEdge(root, line[i], line[i]);
    }
    last = builder.AddEdge(root, line[0], line[0]);
    const auto finished = builder.Finish();
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error().message, model::detail::EntityLabel(middle.GetId()) + " has identical endpoints");
    EXPECT_NE(middle.GetId(), last.GetId());
}

TEST(ModelBuilderFinishDeathTest, AddingToASpentBuilderIsAFatalCheck) {
    model::ModelBuilder builder;
    const model::Model model = builder.Finish().value();
    EXPECT_DEATH(AddWithStderrLog(builder), "model builder used after Finish");
}

TEST(ModelBuilderNormalizeHoles, ACleanBuildCountsNothingAndChangesNothing) {
    model::ModelBuilder builder;
    fixtures::AddPolygonFace(builder, builder.GetEntities(),
                             {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},
                              {{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}},
                              {{3, 3, 0}, {3, 3.5, 0}, {3.5, 3.5, 0}, {3.5, 3, 0}}});
    const std::size_t slots = model_test::BuilderState(builder).entities.size();
    EXPECT_EQ(builder.NormalizeHoles(), 0u);
    EXPECT_EQ(model_test::BuilderState(builder).entities.size(), slots);
    const model::Model model = builder.Finish().value();
    EXPECT_EQ(model.GetEntities().GetFaces().size(), 1u);
    EXPECT_EQ(model.GetEntities().GetLoops().size(), 3u);
    EXPECT_EQ(model.GetRevision(), 0u);
    EXPECT_FALSE(model.CanUndo());
}

TEST(ModelBuilderNormalizeHoles, AnInconsistentBuildIsRefusedWithTheValidationError) {
    model::ModelBuilder builder;
    const fixtures::Segment s = fixtures::AddSegment(builder, builder.GetEntities(), {0, 0, 0}, {1, 0, 0});
    builder.AddEdgeUse(builder.GetEntities(), s.edge, false);
    const auto result = builder.NormalizeHoles();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), builder.Finish().error());
}

// Finish relies on the validation a successful repair ended with only while
// nothing was added after it: a loose edge use added after the repair is
// still refused, with the error a build without the repair gets.
TEST(ModelBuilderNormalizeHoles, AnEntityAddedAfterTheRepairIsStillValidatedByFinish) {
    model::ModelBuilder builder;
    const fixtures::Segment s = fixtures::AddSegment(builder, builder.GetEntities(), {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(builder.NormalizeHoles(), 0u);
    const model::EdgeUse loose = builder.AddEdgeUse(builder.GetEntities(), s.edge, false);
    const auto finished = builder.Finish();
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error().message,
              "entity " + std::to_string(loose.GetId().value) + " has an invalid reference to entity 18446744073709551615");
}

TEST(ModelBuilderNormalizeHoles, AnOpenOperationIsRefusedAndKept) {
    fixtures::SquareWithHole square = fixtures::MakeSquareWithHole(fixtures::HoleWinding::Opposite);
    model::ModelOperation operation = square.model.BeginOperation("Edit").value();
    const auto result = model::detail::NormalizeAllFaces(square.model.GetState());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (model::ModelError{4, "face normalization cannot run during a model operation"}));
    EXPECT_TRUE(operation.IsActive());
    EXPECT_TRUE(operation.Commit().has_value());
    EXPECT_FALSE(square.model.CanUndo());
}

}  // namespace
