// The model validator: each row builds a small model, bends it the way a bad
// file would, and expects the first error {code, message, ids, related}.
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "StateAccess.h"
#include "fixtures/ModelFixtures.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"

namespace {

using model::detail::EntityList;
using Affine = cgmath::Affine3<double>;
using Point = cgmath::Point3<double>;

// All 64 bits set, the value of an EntityId that names nothing. In messages it prints as
// 18446744073709551615.
constexpr std::uint64_t kNoId = ~std::uint64_t{0};
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The vectors are compared element by element, so the order of ids matters: the entity at fault
// comes first, then what it refers to. `related` holds drawing context indices rather than entity
// ids, with 0 for the root and 1 for the first definition's context.
struct Expected {
    int code = 0;
    std::string message;
    std::vector<std::uint64_t> ids;
    std::vector<std::uint64_t> related;
};

// `name` becomes the suffix of the generated test name, so it must be unique in the table and made
// of letters, digits or underscores. `strict` is handed unchanged to ValidateModel.
struct Row {
    const char* name;
    bool strict;
    // Builds the model and returns the error it must be refused with, or nothing.
    std::function<std::optional<Expected>(model::ModelBuilder&)> build;
};

// The value doubles as the index of the entity's slot in `entities`, which the rows rely on when
// they edit a payload directly.
std::uint64_t Id(const model::Entity& entity) { return entity.GetId().value; }

// The wording is spelled out here instead of calling EntityLabel, so a change to that function's
// text makes the rows fail rather than being echoed.
std::string Label(const model::Entity& entity) { return fmt::format("entity {}", Id(entity)); }

std::vector<std::uint64_t> Values(const std::vector<model::EntityId>& ids) {
    std::vector<std::uint64_t> values;
    for (model::EntityId id : ids) values.push_back(id.value);
    return values;
}

// Returns a reference into the builder's own state, so assigning through it bends the stored
// record. Groups and component instances both keep their data as PlacementData, which is why one
// helper serves both.
model::detail::PlacementData& PlacementPayload(model::ModelBuilder& builder, const model::Entity& placement) {
    return model::detail::GetPayload<model::detail::PlacementData>(model_test::BuilderState(builder).entities[Id(placement)]->payload);
}

// A closed triangle face (0,0)-(1,0)-(0,1) in `context`.
fixtures::PolygonFace Triangle(model::ModelBuilder& builder, const model::Entities& context) {
    // One ring gives one loop, so loops[0] of the result is the outer loop.
    return fixtures::AddPolygonFace(builder, context, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
}

// For guides that must be refused. The expected error is the same whether the position or the
// direction is at fault. A direction of 1e200 is finite itself, but its square would be 1e400,
// beyond the range of a double, so it is refused as well.
std::optional<Expected> Guide(model::ModelBuilder& builder, Point position, Point direction) {
    const model::Guide guide = builder.AddGuide(builder.GetEntities(), position, direction);
    return Expected{1, Label(guide) + " has non-finite guide geometry", {Id(guide)}, {0}};
}

// The builders run inside the test, each on a new ModelBuilder. Expected ids are taken from the
// returned handles, so adding an entity to a row does not mean renumbering its expectation. Most
// rows contain a single defect; where there could be several, the expected error also fixes which
// check comes first.
const Row kRows[] = {
    {"EmptyModelIsValid", true, [](model::ModelBuilder&) -> std::optional<Expected> { return std::nullopt; }},
    {"DeletedEntriesAreSkipped", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         // A NaN position would be refused on a live vertex, so passing shows that the deleted
         // flag is looked at before the position.
         const model::Vertex v = b.AddVertex(b.GetEntities(), {kNan, 0, 0});
         model_test::BuilderState(b).entities[Id(v)]->deleted = 1;
         return std::nullopt;
     }},
    {"VertexInTwoContexts", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::Vertex v = b.AddVertex(b.GetEntities(), {0, 0, 0});
         b.AddComponentDefinition("D");
         // The new definition owns context 1. The vertex is still listed in context 0, so both
         // indices appear in `related`, in the order the contexts are visited.
         model_test::BuilderState(b).contexts[1].List(EntityList::Vertices).push_back(Id(v));
         return Expected{0, Label(v) + " belongs to multiple drawing contexts", {Id(v)}, {0, 1}};
     }},
    {"VertexListedAsEdge", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::Vertex v = b.AddVertex(b.GetEntities(), {0, 0, 0});
         // The slot exists and is live, but its kind does not fit the list naming it. The id alone
         // is therefore not enough for an entry to be valid.
         model_test::BuilderState(b).contexts[0].List(EntityList::Edges).push_back(Id(v));
         return Expected{0, "drawing context contains an invalid " + Label(v), {Id(v)}, {0}};
     }},
    {"NonFiniteVertex", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         // One infinite coordinate is enough; the other two are finite.
         const model::Vertex v = b.AddVertex(b.GetEntities(), {0, kInf, 0});
         return Expected{1, Label(v) + " has a non-finite position", {Id(v)}, {0}};
     }},
    {"GuidePointPasses", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         // An all-zero direction marks a guide point, so it is exempt from the minimum length that
         // the next rows probe.
         b.AddGuide(b.GetEntities(), {1, 2, 3}, {0, 0, 0});
         return std::nullopt;
     }},
    {"GuideDirectionBelow1e12Fails", true,
     [](model::ModelBuilder& b) { return Guide(b, {0, 0, 0}, {1e-13, 0, 0}); }},
    {"GuideDirection2e12Passes", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         // Squared this is 4e-24, above the 1e-24 limit, whereas 1e-13 in the row before squares
         // to 1e-26 and is refused.
         b.AddGuide(b.GetEntities(), {0, 0, 0}, {2e-12, 0, 0});
         return std::nullopt;
     }},
    {"GuideSquaredLengthExactly1e24Passes", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         // Guards the premise of the row: the product must round to the very double that the
         // literal 1e-24 denotes. Otherwise the guide would lie slightly to one side of the limit
         // and would not show that the limit itself is accepted.
         EXPECT_EQ(1e-12 * 1e-12, 1e-24);
         b.AddGuide(b.GetEntities(), {0, 0, 0}, {1e-12, 0, 0});
         return std::nullopt;
     }},
    {"GuideNonFinitePosition", true, [](model::ModelBuilder& b) { return Guide(b, {kNan, 0, 0}, {1, 0, 0}); }},
    {"GuideOverflowingDirection", true, [](model::ModelBuilder& b) { return Guide(b, {0, 0, 0}, {1e200, 0, 0}); }},
    {"CurveListHoldingAVertex", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::Vertex v = b.AddVertex(b.GetEntities(), {0, 0, 0});
         // Unlike the edge case above, the message for a wrong curve entry carries no entity
         // label, so the id is found only in `ids`.
         model_test::BuilderState(b).contexts[0].List(EntityList::Curves).push_back(Id(v));
         return Expected{0, "drawing context contains an invalid curve", {Id(v)}, {0}};
     }},
    {"EdgeReachingIntoADefinition", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         // D owns context 1, so `inner` lives there while the edge is listed in the root.
         // `related` gives the edge's context first and then the vertex's, hence {0, 1}.
         const model::ComponentDefinition d = b.AddComponentDefinition("D");
         const model::Vertex inner = b.AddVertex(d.GetEntities(), {0, 0, 0});
         const model::Vertex outer = b.AddVertex(b.GetEntities(), {1, 0, 0});
         const model::Edge e = b.AddEdge(b.GetEntities(), inner, outer);
         return Expected{0, Label(e) + " crosses a drawing-context boundary through " + Label(inner),
                         {Id(e), Id(inner)}, {0, 1}};
     }},
    {"EdgeWithIdenticalEndpoints", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::Vertex v = b.AddVertex(b.GetEntities(), {0, 0, 0});
         // The builder accepts the same vertex at both ends, so it is left to validation to refuse
         // the edge.
         const model::Edge e = b.AddEdge(b.GetEntities(), v, v);
         return Expected{1, Label(e) + " has identical endpoints", {Id(e), Id(v)}, {0}};
     }},
    {"EdgeUseNeverPutInALoop", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const fixtures::Segment s = fixtures::AddSegment(b, b.GetEntities(), {0, 0, 0}, {1, 0, 0});
         // An edge use gets its loop only when AddLoop takes it in. This one never does, so its
         // loop reference keeps the invalid id, which appears both in the message and as the
         // second id.
         const model::EdgeUse use = b.AddEdgeUse(b.GetEntities(), s.edge, false);
         return Expected{0, Label(use) + " has an invalid reference to entity 18446744073709551615",
                         {Id(use), kNoId}, {0}};
     }},
    {"TriangleWithAWrongReversedFlag", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::Entities root = b.GetEntities();
         const auto v = fixtures::AddVertices(b, root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
         // The first use runs v0 to v1. The second is reversed, so it runs v2 to v1 and starts at
         // v2 instead of v1. The break is therefore reported at uses[1], the use that fails to
         // continue its predecessor.
         const model::EdgeUse uses[] = {b.AddEdgeUse(root, b.AddEdge(root, v[0], v[1]), false),
                                        b.AddEdgeUse(root, b.AddEdge(root, v[1], v[2]), true),
                                        b.AddEdgeUse(root, b.AddEdge(root, v[2], v[0]), false)};
         const model::Loop loop = b.AddLoop(root, uses);
         b.AddFace(root, std::span(&loop, 1));
         return Expected{1, Label(loop) + " is disconnected", {Id(loop), Id(uses[1])}, {0}};
     }},
    {"LoopRunningBackAndForthIsDegenerate", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::Entities root = b.GetEntities();
         const model::Edge e = fixtures::AddSegment(b, root, {0, 0, 0}, {1, 0, 0}).edge;
         // Four uses satisfy the minimum of three, and the walk v0, v1, v0, v1, v0 is connected
         // and closed. Only degeneracy is left to report. With just two uses the count check would
         // answer instead, as in LoopOfTwoEdgeUses.
         const model::EdgeUse uses[] = {b.AddEdgeUse(root, e, false), b.AddEdgeUse(root, e, true),
                                        b.AddEdgeUse(root, e, false), b.AddEdgeUse(root, e, true)};
         const model::Loop loop = b.AddLoop(root, uses);
         b.AddFace(root, std::span(&loop, 1));
         return Expected{1, Label(loop) + " is degenerate", {Id(loop)}, {0}};
     }},
    {"OpenLoop", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::Entities root = b.GetEntities();
         const auto v = fixtures::AddVertices(b, root, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
         // Each use starts where the last one ended, and three uses are enough for a loop, so
         // neither of those checks fires. The walk ends at v[3] and never gets back to v[0].
         const model::EdgeUse uses[] = {b.AddEdgeUse(root, b.AddEdge(root, v[0], v[1]), false),
                                        b.AddEdgeUse(root, b.AddEdge(root, v[1], v[2]), false),
                                        b.AddEdgeUse(root, b.AddEdge(root, v[2], v[3]), false)};
         const model::Loop loop = b.AddLoop(root, uses);
         b.AddFace(root, std::span(&loop, 1));
         return Expected{1, Label(loop) + " is open", {Id(loop)}, {0}};
     }},
    {"LoopOfTwoEdgeUses", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::Entities root = b.GetEntities();
         const model::Edge e = fixtures::AddSegment(b, root, {0, 0, 0}, {1, 0, 0}).edge;
         // The walk v0, v1, v0 is connected and closed, leaving the number of uses as the reported
         // fault.
         const model::EdgeUse uses[] = {b.AddEdgeUse(root, e, false), b.AddEdgeUse(root, e, true)};
         const model::Loop loop = b.AddLoop(root, uses);
         b.AddFace(root, std::span(&loop, 1));
         return Expected{1, Label(loop) + " has fewer than three edge uses", {Id(loop)}, {0}};
     }},
    {"FaceWithoutLoops", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         // The builder takes an empty loop list; the first loop of a face is its outer one, so
         // here there is none.
         const model::Face f = b.AddFace(b.GetEntities(), {});
         return Expected{1, Label(f) + " has no outer loop", {Id(f)}, {0}};
     }},
    {"LoopTakenOverByALaterFace", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const fixtures::PolygonFace first = Triangle(b, b.GetEntities());
         // Adding the second face makes the loop name that face as its parent. The first face
         // still lists the loop, and being checked earlier it is the one reported, not the
         // newcomer.
         const model::Loop both[] = {first.loops[0], first.loops[0]};
         b.AddFace(b.GetEntities(), both);
         return Expected{1, Label(first.loops[0]) + " has an inconsistent parent face",
                         {Id(first.face), Id(first.loops[0])}, {0}};
     }},
    {"EdgeMovedToAnotherCurve", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::Entities root = b.GetEntities();
         const auto v = fixtures::AddVertices(b, root, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
         const model::Edge edges[] = {b.AddEdge(root, v[0], v[1]), b.AddEdge(root, v[1], v[2])};
         const model::Curve first = b.AddCurve(root, edges);
         // The second curve claims edges[1], whose single curve reference then no longer matches
         // the first curve that still lists it. The first curve is checked earlier, so it leads
         // the ids.
         b.AddCurve(root, std::span(&edges[1], 1));
         return Expected{1, Label(edges[1]) + " has inconsistent curve membership", {Id(first), Id(edges[1])}, {0}};
     }},
    {"CurveWithAGap", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::Entities root = b.GetEntities();
         // Each AddSegment call makes its own two vertices. The segments meet at (1,0,0) in space
         // but share no vertex, so the curve counts as disconnected: edges are joined by vertex
         // identity, not by position.
         const model::Edge edges[] = {fixtures::AddSegment(b, root, {0, 0, 0}, {1, 0, 0}).edge,
                                      fixtures::AddSegment(b, root, {1, 0, 0}, {2, 0, 0}).edge};
         const model::Curve curve = b.AddCurve(root, edges);
         return Expected{1, Label(curve) + " has disconnected edges", {Id(curve), Id(edges[1])}, {0}};
     }},
    {"PlacementOfAVertex", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::ComponentDefinition d = b.AddComponentDefinition("D");
         const model::ComponentInstance i = b.AddComponentInstance(b.GetEntities(), "", d, Affine::Identity());
         const model::Vertex v = b.AddVertex(b.GetEntities(), {0, 0, 0});
         // The instance was built with a proper definition and is redirected afterwards. The new
         // target is a live entity, so the refusal comes from its kind and not from a missing
         // slot.
         PlacementPayload(b, i).definition = v.GetId();
         return Expected{0, Label(i) + " references an invalid component definition", {Id(i), Id(v)}, {0}};
     }},
    {"PlacementOfADefinitionMissingFromTheModelList", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::ComponentDefinition d = b.AddComponentDefinition("D");
         const model::Group g = b.AddGroup(b.GetEntities(), "", d, Affine::Identity());
         // The definition's slot stays live and of the right kind. Dropping it from the model list
         // alone makes the placement invalid, so a placement's target must be listed as well as
         // exist.
         model_test::BuilderState(b).definition_list.clear();
         return Expected{0, Label(g) + " references an invalid component definition", {Id(g), Id(d)}, {0}};
     }},
    {"PlacementWithAVertexAsMaterial", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::ComponentDefinition d = b.AddComponentDefinition("D");
         const model::Group g = b.AddGroup(b.GetEntities(), "", d, Affine::Identity());
         const model::Vertex v = b.AddVertex(b.GetEntities(), {0, 0, 0});
         // As with the definition above, a live entity of the wrong kind is refused. A placement
         // without any material is fine, as the mirrored group below shows.
         PlacementPayload(b, g).material = v.GetId();
         return Expected{0, Label(g) + " references an invalid material", {Id(g), Id(v)}, {0}};
     }},
    {"GroupWithAZeroScale", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::ComponentDefinition d = b.AddComponentDefinition("D");
         // A zero scale on one axis makes the determinant 1 * 0 * 1 = 0, so the transform cannot
         // be inverted. The error names the placed definition too.
         const model::Group g = b.AddGroup(b.GetEntities(), "", d, Affine::Scaling(1, 0, 1));
         return Expected{2, Label(g) + " has a non-finite or singular transform", {Id(g), Id(d)}, {0}};
     }},
    {"MirroredGroupPasses", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::ComponentDefinition d = b.AddComponentDefinition("D");
         // The determinant is -1: negative but not zero, so a mirroring transform is accepted.
         b.AddGroup(b.GetEntities(), "", d, Affine::Scaling(-1, 1, 1));
         return std::nullopt;
     }},
    {"DefinitionListHoldingAVertex", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::Vertex v = b.AddVertex(b.GetEntities(), {0, 0, 0});
         // The definition list belongs to the whole model and not to a drawing context, which is
         // why `related` is empty here.
         model_test::BuilderState(b).definition_list.push_back(Id(v));
         return Expected{0, "model contains an invalid component definition", {Id(v)}, {}};
     }},
    {"DefinitionOwningTheRoot", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::ComponentDefinition d = b.AddComponentDefinition("D");
         // Context 0 belongs to the model itself, so no definition may name it. The rejected index
         // is what `related` reports.
         std::get<model::detail::ComponentDefinitionData>(model_test::BuilderState(b).entities[Id(d)]->payload).context = 0;
         return Expected{0, Label(d) + " has an invalid definition context", {Id(d)}, {0}};
     }},
    {"TwoDefinitionsNamingOneContext", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::ComponentDefinition a = b.AddComponentDefinition("A");
         const model::ComponentDefinition d = b.AddComponentDefinition("B");
         // The second definition was given context 2 and now names context 1, which the first
         // already owns. The later definition in the list is the one at fault, and the earlier
         // owner follows it in `ids`.
         std::get<model::detail::ComponentDefinitionData>(model_test::BuilderState(b).entities[Id(d)]->payload).context = 1;
         return Expected{0, Label(d) + " shares its drawing context with " + Label(a), {Id(d), Id(a)}, {1}};
     }},
    {"DefinitionPlacingItself", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::ComponentDefinition d = b.AddComponentDefinition("D");
         // The instance is put into the definition's own context, the shortest possible cycle.
         // `related` is 1, the context that the definition owns.
         b.AddComponentInstance(d.GetEntities(), "", d, Affine::Identity());
         return Expected{3, "component definition cycle reaches " + Label(d), {Id(d)}, {1}};
     }},
    {"DefinitionsPlacingEachOtherReportTheFirst", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::ComponentDefinition a = b.AddComponentDefinition("A");
         const model::ComponentDefinition d = b.AddComponentDefinition("B");
         // A holds B through a group and B holds A through an instance, so both kinds of placement
         // count as links in a cycle. The search starts from A, the first in the definition list,
         // and names it when the path returns there.
         b.AddGroup(a.GetEntities(), "", d, Affine::Identity());
         b.AddComponentInstance(d.GetEntities(), "", a, Affine::Identity());
         return Expected{3, "component definition cycle reaches " + Label(a), {Id(a)}, {1}};
     }},
    {"OverlappingHolesPassWhenNotStrict", false,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         // The two holes span 1 to 2.5 and 2 to 3 on both axes, so they overlap in the square from
         // 2 to 2.5. Each loop is sound by itself, and without `strict` the relation between holes
         // is not refused.
         fixtures::AddPolygonFace(b, b.GetEntities(),
                                  {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},
                                   {{1, 1, 0}, {1, 2.5, 0}, {2.5, 2.5, 0}, {2.5, 1, 0}},
                                   {{2, 2, 0}, {2, 3, 0}, {3, 3, 0}, {3, 2, 0}}});
         return std::nullopt;
     }},
    {"OverlappingHolesFailWhenStrict", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const model::Face f = fixtures::AddPolygonFace(b, b.GetEntities(),
                                                        {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},
                                                         {{1, 1, 0}, {1, 2.5, 0}, {2.5, 2.5, 0}, {2.5, 1, 0}},
                                                         {{2, 2, 0}, {2, 3, 0}, {3, 3, 0}, {3, 2, 0}}})
                                   .face;
         // This message says "face" followed by the id, not the "entity" wording of Label, so it
         // is formatted by hand.
         return Expected{1, fmt::format("face {} has overlapping or nested holes", Id(f)), {Id(f)}, {0}};
     }},
    {"MembershipErrorOfALaterContextWinsOverAReferenceErrorOfTheRoot", true,
     [](model::ModelBuilder& b) -> std::optional<Expected> {
         const fixtures::Segment s = fixtures::AddSegment(b, b.GetEntities(), {0, 0, 0}, {1, 0, 0});
         // The loose edge use in the root would be refused with code 0, as in
         // EdgeUseNeverPutInALoop. The NaN vertex in context 1 is reported instead, so list
         // membership and positions are checked across all contexts before references are followed
         // in any of them. Merging the two passes into one loop over contexts would change which
         // error comes first.
         b.AddEdgeUse(b.GetEntities(), s.edge, false);
         const model::ComponentDefinition d = b.AddComponentDefinition("D");
         const model::Vertex v = b.AddVertex(d.GetEntities(), {kNan, 0, 0});
         return Expected{1, Label(v) + " has a non-finite position", {Id(v)}, {1}};
     }},
};

class ModelValidation : public testing::TestWithParam<Row> {};

TEST_P(ModelValidation, ReportsTheFirstErrorWithItsIdsAndLeavesTheStateAlone) {
    const Row& row = GetParam();
    model::ModelBuilder builder;
    // The row has to run before the state is read, since it fills the builder and bends its
    // records. Finish is not called: the validator gets the builder's state directly, together
    // with the row's own `strict` flag.
    const std::optional<Expected> expected = row.build(builder);
    const model::detail::ModelState& state = model_test::BuilderState(builder);
    const std::size_t slots = state.entities.size();

    const std::optional<model::ModelError> error = model::detail::ValidateModel(state, row.strict);
    // Stopping here when only one side holds an error keeps the dereferences below valid. The
    // unexpected message is printed to show which check fired.
    ASSERT_EQ(error.has_value(), expected.has_value()) << (error ? error->message : "no error");
    if (expected) {
        EXPECT_EQ(error->code, expected->code);
        EXPECT_EQ(error->message, expected->message);
        EXPECT_EQ(Values(error->ids), expected->ids);
        EXPECT_EQ(Values(error->related_ids), expected->related);
    }
    // Validation never changes the state: the same answer again, nothing added.
    EXPECT_EQ(model::detail::ValidateModel(state, row.strict), error);
    EXPECT_EQ(state.entities.size(), slots);
}

// The row's name replaces the default numeric suffix, so a failing row can be read from the test
// name and picked with a filter.
INSTANTIATE_TEST_SUITE_P(Rows, ModelValidation, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row_info) { return std::string(row_info.param.name); });

TEST(ModelValidationLabels, EntityLabelPrintsTheUnsignedId) {
    EXPECT_EQ(model::detail::EntityLabel(model::EntityId{12}), "entity 12");
    // A default-constructed EntityId is the invalid one; it must print as a large unsigned number
    // and not as -1.
    EXPECT_EQ(model::detail::EntityLabel(model::EntityId{}), "entity 18446744073709551615");
}

// A chain of `levels` definitions, each placing the next one level up by 1 m;
// the last holds one vertex at the origin. The root places the first.
model::ModelBuilder DefinitionChain(std::size_t levels) {
    model::ModelBuilder builder;
    std::vector<model::ComponentDefinition> chain;
    // All definitions are made before anything is placed, so level i gets id i and context i + 1,
    // and the outermost one is entity 0.
    for (std::size_t i = 0; i < levels; ++i) chain.push_back(builder.AddComponentDefinition(fmt::format("L{}", i)));
    // Needs at least one level, since back() and front() are undefined on an empty vector.
    builder.AddVertex(chain.back().GetEntities(), {0, 0, 0});
    const Affine up = Affine::Translation({0, 0, 1});
    builder.AddComponentInstance(builder.GetEntities(), "", chain.front(), up);
    // Links each level to the next, giving levels - 1 placements besides the one in the root.
    // Writing i + 1 < levels avoids subtracting from an unsigned count. Every placement lifts by
    // 1, so the vertex ends at z = levels.
    for (std::size_t i = 0; i + 1 < levels; ++i) builder.AddComponentInstance(chain[i].GetEntities(), "", chain[i + 1], up);
    return builder;
}

TEST(ModelValidationNesting, TheDeepestAcceptedChainFinishesWithExactBounds) {
    // The limit is 256 levels: one placement in the root plus 255 between definitions lift the
    // vertex by 256. Sums of whole numbers this small are exact in a double, so the bounds are
    // compared with plain equality. With a single vertex, min and max coincide.
    model::ModelBuilder builder = DefinitionChain(model::detail::kMaxDefinitionNesting);
    const model::Model model = builder.Finish().value();
    const auto bounds = model.GetEntities().GetBounds();
    ASSERT_TRUE(bounds.has_value());
    EXPECT_EQ(bounds->min, (Point{0, 0, 256}));
    EXPECT_EQ(bounds->max, (Point{0, 0, 256}));
}

TEST(ModelValidationNesting, OneLevelMoreIsRefusedNamingTheOutermostDefinition) {
    model::ModelBuilder builder = DefinitionChain(model::detail::kMaxDefinitionNesting + 1);
    // The root's only instance places the outermost definition, so its handle is the one the error
    // must name. It is fetched before Finish is called on the builder.
    const model::ComponentDefinition first = builder.GetEntities().GetComponentInstances().front().GetDefinition();
    const auto result = builder.Finish();
    ASSERT_FALSE(result.has_value());
    // Compares the whole error: code, text, ids and related ids. The last EntityId{1} is the
    // outermost definition's context index wrapped as an id, not a reference to entity 1, which is
    // the second definition.
    EXPECT_EQ(result.error(), (model::ModelError{model::ModelError::kUnsupported,
                                                 Label(first) + " nests component definitions more than 256 levels deep",
                                                 {first.GetId()},
                                                 {model::EntityId{1}}}));
}

TEST(ModelValidationNesting, AHundredThousandLevelsAreRefusedWithoutExhaustingTheStack) {
    // Far beyond the limit of 256, so a check that recursed once per level without a bound could
    // run out of stack before it returned an error. Only the code is compared here; the test above
    // covers the text.
    model::ModelBuilder builder = DefinitionChain(100000);
    const auto result = builder.Finish();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, model::ModelError::kUnsupported);
}

}  // namespace
