// How many occurrences a model's placements may make: a few kilobytes of nested
// placements (seven levels of ten) ask the scene for millions of copies, so the
// model refuses more than kMaxPlacedCopies when it is built, pasted into or copied.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SharedEdgeMesh.h"
#include "model/Component.h"
#include "model/EntitySnapshot.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Occurrences.h"

namespace {

using Transform = cgmath::Affine3<double>;
using shared_mesh::ValidationError;

const Transform kIdentity = Transform::Identity();

// The root places `root_copies` instances of "A", which places `nested` empty "Leaf"s:
// root_copies * (1 + nested) occurrences.
std::expected<model::Model, model::ModelError> TwoLevels(std::uint64_t root_copies, std::uint64_t nested) {
    model::ModelBuilder builder;
    const model::ComponentDefinition leaf = builder.AddComponentDefinition("Leaf");
    const model::ComponentDefinition a = builder.AddComponentDefinition("A");
    for (std::uint64_t i = 0; i < nested; ++i) builder.AddComponentInstance(a.GetEntities(), "", leaf, kIdentity);
    for (std::uint64_t i = 0; i < root_copies; ++i) {
        builder.AddComponentInstance(builder.GetEntities(), "", a, Transform::Translation({double(i), 0, 0}));
    }
    return builder.Finish();
}

// `levels` levels of placements, each placing the next definition `fan` times.
std::expected<model::Model, model::ModelError> Fan(int levels, int fan) {
    model::ModelBuilder builder;
    std::vector<model::ComponentDefinition> definitions;
    for (int level = 0; level < levels; ++level) {
        definitions.push_back(builder.AddComponentDefinition("L" + std::to_string(level)));
    }
    for (int level = 0; level < levels; ++level) {
        const model::Entities placing = level == 0 ? builder.GetEntities() : definitions[level - 1].GetEntities();
        for (int i = 0; i < fan; ++i) builder.AddComponentInstance(placing, "", definitions[level], kIdentity);
    }
    return builder.Finish();
}

std::string FinishError(const std::expected<model::Model, model::ModelError>& built) {
    return built ? "" : built.error().message;
}

TEST(PlacedCopies, ABuiltModelPlacesAtMostTheLimit) {
    ASSERT_EQ(model::kMaxPlacedCopies, 5'000'000u) << "the cases below sit on either side of the limit";
    struct Case {
        const char* name;
        std::expected<model::Model, model::ModelError> built;
        std::string message;
    };
    const Case cases[] = {
        {"six levels of ten: 1,111,110", Fan(6, 10), ""},
        {"seven levels of ten: 11,111,110", Fan(7, 10),
         "The model places 11111110 copies of its geometry; at most 5000000 can be shown."},
        {"exactly the limit", TwoLevels(2500, 1999), ""},
        {"one more placement of A", TwoLevels(2501, 1999),
         "The model places 5002000 copies of its geometry; at most 5000000 can be shown."},
        {"twenty levels of ten count up to the largest number, not round",
         Fan(20, 10), model::PlacedCopiesMessage(UINT64_MAX)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FinishError(c.built), c.message);
        if (!c.built) {
            EXPECT_EQ(c.built.error().code, model::ModelError::kUnsupported);
        }
    }
}

// The root places 2,500 instances of A (2,000 occurrences each), exactly the limit:
// a paste or copy of one more A would pass it.
TEST(PlacedCopies, PasteAndCopyPastTheLimitAreRefusedAndChangeNothing) {
    model::Model model = TwoLevels(2500, 1999).value();
    const model::Entities root = model.GetEntities();
    const std::vector<model::ComponentInstance> instances = root.GetComponentInstances();
    const std::vector<model::DrawingElement> one{instances.front()};
    const model::EntitySnapshot snapshot = model::EntitySnapshot::Capture(root, one).value();
    const std::string refusal = "The model places 5002000 copies of its geometry; at most 5000000 can be shown.";

    model::ModelOperation operation = model.BeginOperation("Grow").value();
    const auto pasted = root.PasteEntities(operation, snapshot, Transform::Translation({0, 5, 0}));
    ASSERT_FALSE(pasted.has_value());
    EXPECT_EQ(pasted.error().message, refusal);
    const auto copied = root.CopyEntities(operation, one, Transform::Translation({0, 5, 0}));
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error().message, refusal);

    EXPECT_EQ(root.GetComponentInstances().size(), 2500u);
    EXPECT_EQ(ValidationError(model), "");
    const auto changes = operation.Commit();
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->GetContextFlags(root), 0u);
}

// Below the limit the same paste goes through: the check counts, it does not guess.
TEST(PlacedCopies, APasteUpToTheLimitIsKept) {
    model::Model model = TwoLevels(2499, 1999).value();
    const model::Entities root = model.GetEntities();
    const std::vector<model::DrawingElement> one{root.GetComponentInstances().front()};
    const model::EntitySnapshot snapshot = model::EntitySnapshot::Capture(root, one).value();
    model::ModelOperation operation = model.BeginOperation("Paste").value();
    ASSERT_TRUE(root.PasteEntities(operation, snapshot, Transform::Translation({0, 5, 0})).has_value());
    EXPECT_EQ(root.GetComponentInstances().size(), 2500u);
    EXPECT_EQ(ValidationError(model), "");
}

}  // namespace
