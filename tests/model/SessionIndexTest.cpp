// The topology index over a session: a square of 24 long strips (drawn in one
// operation) is cut by the lines y = 1 ... 23 one operation each, the lines
// are undone and drawn again. The index was sized for the long strips and
// only ever added to, so once the strips were cut into unit squares every
// lookup met the whole grid, and each line cost more than the one before.
// Once it has taken in about as much change as it held, it is built afresh
// for the geometry as it is; the faces stay those of the whole-context rebuild.
#include <gtest/gtest.h>

#include <optional>

#include "ModelDifference.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/edit/FacePhase.h"

namespace {

using Point = cgmath::Point3<double>;
using model::detail::FacePhasePath;

constexpr int kStrips = 24;

void Insert(model::Model& model, model::ModelOperation& operation, const Point& a, const Point& b) {
    ASSERT_TRUE(model.GetEntities().InsertEdge(operation, a, b, std::nullopt).has_value());
}

void DrawLines(model::Model& model) {
    for (int j = 1; j < kStrips; ++j) {
        auto operation = model.BeginOperation("Line");
        ASSERT_TRUE(operation.has_value());
        Insert(model, *operation, {0, double(j), 0}, {double(kStrips), double(j), 0});
        ASSERT_TRUE(operation->Commit().has_value());
    }
}

// The strips, the lines, the lines undone and drawn again, on the given face phase path.
model::Model Session(FacePhasePath path) {
    const FacePhasePath saved = model::detail::CurrentFacePhasePath();
    model::detail::CurrentFacePhasePath() = path;
    model::ModelBuilder builder;
    model::Model model = std::move(*builder.Finish());
    const double s = kStrips;
    {
        auto operation = model.BeginOperation("Strips");
        Insert(model, *operation, {0, 0, 0}, {s, 0, 0});
        Insert(model, *operation, {s, 0, 0}, {s, s, 0});
        Insert(model, *operation, {s, s, 0}, {0, s, 0});
        Insert(model, *operation, {0, s, 0}, {0, 0, 0});
        for (int i = 1; i < kStrips; ++i) Insert(model, *operation, {double(i), 0, 0}, {double(i), s, 0});
        EXPECT_TRUE(operation->Commit().has_value());
    }
    DrawLines(model);
    for (int j = 1; j < kStrips; ++j) EXPECT_TRUE(model.Undo().has_value());
    DrawLines(model);
    model::detail::CurrentFacePhasePath() = saved;
    return model;
}

TEST(SessionIndex, CellsFollowTheStripsCutIntoSquaresAndTheFacesStayTheReferences) {
    const model::Model local = Session(FacePhasePath::Local);
    const model::Model reference = Session(FacePhasePath::WholeContext);
    EXPECT_EQ(local.GetEntities().GetFaces().size(), std::size_t{kStrips * kStrips});
    EXPECT_EQ(model_test::Difference(local, reference), "");
    // Cells about twice the average face: unit squares, not 24 m strips.
    const model::detail::TopologyIndex& index = local.GetState()->topology;
    ASSERT_TRUE(index.IsBuilt());
    EXPECT_LE(index.CellSize(), 4.0);
}

}  // namespace
