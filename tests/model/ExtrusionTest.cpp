#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExtrusionFixtures.h"
#include "fixtures/ModelFixtures.h"
#include "model/Extrusion.h"
#include "model/src/ModelState.h"

namespace {

using namespace extrusion_test;

// Every edge of the root used by exactly two faces in opposite directions.
void ExpectClosedOriented(const model::Model& model) {
    for (const model::Edge& edge : model.GetEntities().GetEdges()) {
        int uses = 0;
        int balance = 0;
        for (const model::Face& face : model.GetEntities().GetFaces())
            for (const model::Loop& loop : face.GetLoops())
                for (const model::EdgeUse& use : loop.GetEdgeUses())
                    if (use.GetEdge() == edge) {
                        ++uses;
                        balance += use.IsReversed() ? -1 : 1;
                    }
        EXPECT_EQ(uses, 2) << "edge " << edge.GetId().value;
        EXPECT_EQ(balance, 0) << "edge " << edge.GetId().value;
    }
}

double MinZOf(const model::Model& model) {
    double z = 1e300;
    for (const model::Vertex& v : model.GetEntities().GetVertices()) z = std::min(z, v.GetPosition().z);
    return z;
}
double MaxZOf(const model::Model& model) {
    double z = -1e300;
    for (const model::Vertex& v : model.GetEntities().GetVertices()) z = std::max(z, v.GetPosition().z);
    return z;
}

TEST(PushPull, SquaresAndCubeTopsBecomeBoxes) {
    struct Case {
        const char* name;
        bool cube;
        double distance;
        Fev counts;
        double volume;
        double min_z, max_z;
        bool cap_removed;
    };
    const Case cases[] = {
        {"isolated unit square, +1", false, 1, {6, 12, 8}, 1, 0, 1, false},
        {"isolated unit square, -1", false, -1, {6, 12, 8}, 1, -1, 0, false},
        {"unit cube top, +1", true, 1, {6, 12, 8}, 2, 0, 2, false},
        {"unit cube top, -0.5", true, -0.5, {6, 12, 8}, 0.5, 0, 0.5, false},
        {"unit cube top, -1", true, -1, {0, 0, 0}, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::UnitCube cube = fixtures::MakeUnitCube();
        fixtures::UnitSquare square = fixtures::MakeUnitSquare();
        model::Model& model = c.cube ? cube.model : square.model;
        const model::Face source = c.cube ? cube.cube.faces[fixtures::Cube::kTop] : square.face;
        const auto result = PushAndCommit(model, source, c.distance);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(ValidationError(model), "");
        EXPECT_EQ(FevOf(model), c.counts);
        EXPECT_EQ(result->cap_removed, c.cap_removed);
        EXPECT_NEAR(EnclosedVolume(model), c.volume, 1e-12);
        EXPECT_EQ(model.GetUndoName(), std::optional<std::string>("Extrude"));
        EXPECT_FALSE(source.IsValid());
        if (c.cap_removed) {
            EXPECT_FALSE(result->face.has_value());
            continue;
        }
        ExpectClosedOriented(model);
        EXPECT_EQ(MinZOf(model), c.min_z);
        EXPECT_EQ(MaxZOf(model), c.max_z);
        ASSERT_TRUE(result->face.has_value());
        const auto normal = result->face->GetNormal();
        ASSERT_TRUE(normal);
        const double cap_z = model::FaceLoopPoints(*result->face, kIdentity)[0][0].z;
        EXPECT_EQ(cap_z, c.distance > 0 ? c.max_z : (c.cube ? c.max_z : c.min_z));
        EXPECT_NEAR(normal->z, c.distance > 0 || c.cube ? 1.0 : -1.0, 1e-12);
    }
}

TEST(PushPull, ZeroDistanceWritesNothing) {
    fixtures::UnitCube cube = fixtures::MakeUnitCube();
    auto operation = cube.model.BeginOperation("Extrude");
    ASSERT_TRUE(operation.has_value());
    const model::Face top = cube.cube.faces[fixtures::Cube::kTop];
    const auto result = top.Extrude(*operation, 0, kIdentity);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_TRUE(result->face.has_value());
    EXPECT_EQ(*result->face, top);
    EXPECT_FALSE(result->cap_removed);
    EXPECT_FALSE(operation->HasChanges());
    operation->Abort();
    EXPECT_EQ(ValidationError(cube.model), "");
    EXPECT_EQ(FevOf(cube.model), (Fev{6, 12, 8}));
}

}  // namespace
