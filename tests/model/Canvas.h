// One open operation "Draw" on a model, for the drawing tests: draws edges into
// the root context and reads back what the edits left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "SharedEdgeMesh.h"
#include "cgmath/Point.h"
#include "fixtures/ModelFixtures.h"
#include "model/EdgeInsertion.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"

namespace canvas {

using Point = cgmath::Point3<double>;
using shared_mesh::Counts;

inline model::Model EmptyModel() {
    model::ModelBuilder builder;
    return fixtures::Finish(builder);
}

class Canvas {
public:
    explicit Canvas(model::Model model = EmptyModel()) : model_(std::move(model)) {
        auto operation = model_.BeginOperation("Draw");
        EXPECT_TRUE(operation.has_value());
        operation_.emplace(std::move(*operation));
    }

    const model::Model& Model() const { return model_; }
    model::Entities Root() const { return model_.GetEntities(); }
    model::ModelOperation& Operation() { return *operation_; }

    std::expected<model::EdgeInsertion, model::ModelError> Draw(const Point& a, const Point& b,
                                                                std::optional<model::Material> material = {}) {
        return Root().InsertEdge(*operation_, a, b, std::move(material));
    }
    // Draws and expects success.
    model::EdgeInsertion Line(const Point& a, const Point& b) {
        auto inserted = Draw(a, b);
        EXPECT_TRUE(inserted.has_value()) << inserted.error().message;
        return inserted ? std::move(*inserted) : model::EdgeInsertion{};
    }
    // Draws the closed polygon through `points`; returns the last insertion.
    model::EdgeInsertion Polygon(const std::vector<Point>& points) {
        model::EdgeInsertion last;
        for (std::size_t i = 0; i < points.size(); ++i) last = Line(points[i], points[(i + 1) % points.size()]);
        return last;
    }

    Counts Count() const { return shared_mesh::CountOf(Root()); }
    // Areas of the live faces, in face order.
    std::vector<double> Areas() const {
        std::vector<double> areas;
        for (const model::Face& face : Root().GetFaces()) areas.push_back(shared_mesh::Area(face));
        return areas;
    }
    // The strict model check's finding, empty for a consistent model.
    std::string ValidationError() const { return shared_mesh::ValidationError(model_); }
    // Commits the operation and returns the flags it recorded for the root.
    std::uint8_t CommitRootFlags() {
        auto changes = operation_->Commit();
        EXPECT_TRUE(changes.has_value());
        return changes ? changes->GetContextFlags(Root()) : 0;
    }

private:
    model::Model model_;
    std::optional<model::ModelOperation> operation_;
};

}  // namespace canvas
