// Mirroring loose faces keeps their fronts outward: a flipped cube, a mirrored
// copy of it and a negative scale leave every face normal pointing away from
// the solid's centre; undo restores the loops as they were.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/ModelFixtures.h"
#include "model/Geometry.h"
#include "model/Model.h"

namespace {

using cgmath::Affine3;
using Point = cgmath::Point3<double>;

// Every face of `faces` has a normal pointing from `center` towards the face.
void ExpectOutward(const std::vector<model::Face>& faces, const Point& center) {
    for (const model::Face& face : faces) {
        const std::optional<Point> normal = face.GetNormal();
        ASSERT_TRUE(normal.has_value());
        const Point on_face = face.GetOuterLoop().GetEdgeUses()[0].GetStart().GetPosition();
        EXPECT_GT(Dot(*normal, on_face - center), 0) << "face " << face.GetId().value;
    }
}

// The outer-loop edge-use start vertices of every face, in loop order.
std::vector<std::vector<std::uint64_t>> LoopVertices(const model::Entities& entities) {
    std::vector<std::vector<std::uint64_t>> loops;
    for (const model::Face& face : entities.GetFaces()) {
        std::vector<std::uint64_t> ids;
        for (const model::EdgeUse& use : face.GetOuterLoop().GetEdgeUses()) ids.push_back(use.GetStart().GetId().value);
        loops.push_back(ids);
    }
    return loops;
}

TEST(MirrorOrientation, MirroredLooseFacesKeepTheirFrontsOutward) {
    const Affine3<double> flip_x = Affine3<double>::FromColumns({-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    // Mirrored through z = 2, so the copy stands apart from the original (a copy
    // touching it would share the face between them).
    const Affine3<double> mirror_up = Affine3<double>::FromColumns({1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 4});
    const Affine3<double> negative_scale = Affine3<double>::Scaling(-2, -2, -2);
    struct Case {
        const char* name;
        Affine3<double> transform;
        bool copy;
        Point center;  // of the transformed cube
    };
    const Case cases[] = {
        {"flip", flip_x, false, {0.5, 0.5, 0.5}},
        {"mirror copy", mirror_up, true, {0.5, 0.5, 3.5}},
        {"negative scale", negative_scale, false, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::UnitCube cube = fixtures::MakeUnitCube();
        model::Model& model = cube.model;
        const model::Entities root = model.GetEntities();
        const auto before = LoopVertices(root);
        const std::vector<model::DrawingElement> elements = root.GetElements();
        auto operation = model.BeginOperation("Mirror");
        ASSERT_TRUE(operation.has_value());
        std::vector<model::Face> moved;
        if (c.copy) {
            auto copies = root.CopyEntities(*operation, elements, c.transform);
            ASSERT_TRUE(copies.has_value()) << copies.error().message;
            for (const model::DrawingElement& element : *copies) {
                if (auto face = element.AsFace()) moved.push_back(*face);
            }
        } else {
            ASSERT_TRUE(root.TransformEntities(*operation, elements, c.transform).has_value());
            moved = root.GetFaces();
        }
        ASSERT_TRUE(operation->Commit().has_value());
        ASSERT_EQ(moved.size(), 6u);
        ExpectOutward(moved, c.center);
        if (c.copy) ExpectOutward(std::vector<model::Face>(cube.cube.faces.begin(), cube.cube.faces.end()), {0.5, 0.5, 0.5});
        EXPECT_EQ(fixtures::ValidationError(model), "");
        ASSERT_TRUE(model.Undo().has_value());
        EXPECT_EQ(LoopVertices(root), before);
    }
}

}  // namespace
