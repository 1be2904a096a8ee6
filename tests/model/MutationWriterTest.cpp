// Mutation scopes and their change logs: creating faces, list membership,
// nested scopes committing and reverting, and change recording.
#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "EditSteps.h"
#include "fixtures/ModelFixtures.h"
#include "model/Model.h"
#include "model/src/OperationHistory.h"

namespace {

using Point = cgmath::Point3<double>;
using model::ChangeFlags;
using model::detail::EntityList;
using model::detail::FaceRing;
using model::detail::ModelState;
using model::detail::MutationWriter;

// Calling value() on a failed begin throws, so a test ends here instead of at its first mutation
// scope. Each caller keeps the returned operation in a local that outlives the scopes it opens.
model::ModelOperation Begin(model::Model& model) { return model.BeginOperation("Edit").value(); }

// Needs an open operation, since it dereferences open_operation unconditionally. The reference is
// to the live record, so a test that holds it sees later recordings and reverts without fetching
// it again.
const model::detail::OperationRecord& OpenRecord(const model::Model& model) {
    return *model.GetState()->history->open_operation;
}

// The open operation holds no recorded change.
void ExpectNothingRecorded(const model::Model& model) {
    // RecordChange keeps the combined flags, the list of touched contexts and the flags per
    // context side by side, so a revert that restored only one of them would show up here.
    const model::detail::OperationRecord& record = OpenRecord(model);
    EXPECT_EQ(record.change_flags, 0);
    EXPECT_TRUE(record.touched_contexts.empty());
    EXPECT_TRUE(record.context_flags.empty());
}

// Context 0 is the root, where these tests make their edits. The list is returned by reference and
// read as it stands, inside an open scope as well.
const std::vector<std::uint64_t>& RootList(const model::Model& model, EntityList list) {
    return model.GetState()->GetList(0, list);
}

// Asks the context's list and not the slot. The two can disagree: inside the erase test's scope a
// face is marked deleted and still listed.
bool Listed(const model::Model& model, EntityList list, std::uint64_t id) {
    return model::detail::ListContains(RootList(model, list), id);
}

// The unit square's four edges as one ring, the second one reversed.
FaceRing SquareRing(const fixtures::UnitSquare& square) {
    // The vectors edges and reversed run in parallel, so reversed[i] belongs to edges[i]. With
    // only index 1 set, a flag that is dropped or shifted by one shows in the per-use check of the
    // create test.
    FaceRing ring;
    for (const model::Edge& edge : square.edges) ring.edges.push_back(edge.GetId());
    ring.reversed = {false, true, false, false};
    return ring;
}

TEST(MutationWriterCreateFace, AssignsConsecutiveIdsAndLinksEveryPart) {
    auto square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = Begin(square.model);
    ModelState& state = *square.model.GetState();
    // An id is the index of its slot in entities, so the size before the call is the id the new
    // face will get.
    const std::uint64_t first = state.entities.size();

    MutationWriter writer(state);
    // The last argument becomes the face's hidden field, which is read back as 1 below.
    writer.CreateFace(0, {SquareRing(square)}, std::nullopt, std::nullopt, true);
    writer.Commit();

    // Face, then the ring's four edge uses, then its loop.
    ASSERT_EQ(state.entities.size(), first + 6);
    // std::get throws when the slot holds another kind of payload, so these reads also check that
    // each id has the expected kind.
    const auto& face = std::get<model::detail::FaceData>(state.entities[first]->payload);
    ASSERT_EQ(face.loops.size(), 1u);
    // The loop's slot follows the face and its four uses: first + 1 + 4. A face therefore names a
    // loop with a higher id than its own uses.
    EXPECT_EQ(face.loops[0].value, first + 5);
    EXPECT_EQ(face.hidden, 1);
    const auto& loop = std::get<model::detail::LoopData>(state.entities[first + 5]->payload);
    ASSERT_EQ(loop.edge_uses.size(), 4u);
    // The links must agree in both directions: the loop lists its uses in ring order, and each use
    // names its edge, its loop and its face.
    for (std::uint64_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loop.edge_uses[i].value, first + 1 + i);
        const auto& use = std::get<model::detail::EdgeUseData>(state.entities[first + 1 + i]->payload);
        EXPECT_EQ(use.edge, square.edges[i].GetId());
        EXPECT_EQ(use.reversed, i == 1 ? 1 : 0);
        EXPECT_EQ(use.loop.value, first + 5);
        EXPECT_EQ(use.face.value, first);
        EXPECT_TRUE(Listed(square.model, EntityList::EdgeUses, first + 1 + i));
    }
    EXPECT_TRUE(Listed(square.model, EntityList::Loops, first + 5));
    EXPECT_TRUE(Listed(square.model, EntityList::Faces, first));
    EXPECT_TRUE(Listed(square.model, EntityList::Elements, first));
    // Whoever calls CreateFace has to call RecordChange as well, otherwise the operation's record
    // does not show the context as touched.
    EXPECT_EQ(OpenRecord(square.model).change_flags, 0) << "creating a face records no flags itself";
}

TEST(MutationWriterCreateFace, RevertedScopeLeavesDeletedSlotsOutOfEveryList) {
    auto square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = Begin(square.model);
    ModelState& state = *square.model.GetState();
    const std::uint64_t first = state.entities.size();
    FaceRing hole;  // a second ring: a loop of its own
    hole.edges = {square.edges[0].GetId()};
    {
        // No Commit follows, so the writer's destructor reverts the scope at the closing brace.
        MutationWriter writer(state);
        writer.CreateFace(0, {SquareRing(square), hole}, std::nullopt, std::nullopt, false);
    }
    // The first ring takes a face, four uses and a loop, which is six slots; the one-edge ring
    // adds a use and a loop, making eight. The revert marks these slots deleted but does not
    // shrink entities, which keeps ids equal to indices.
    ASSERT_EQ(state.entities.size(), first + 8);
    for (std::uint64_t id = first; id < first + 8; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(state.entities[id]->deleted, 1);
        for (EntityList list : {EntityList::Elements, EntityList::EdgeUses, EntityList::Loops, EntityList::Faces}) {
            EXPECT_FALSE(Listed(square.model, list, id));
        }
    }
    EXPECT_TRUE(square.face.IsValid()) << "the fixture's own face is untouched";
    const model::Vertex next = edit_steps::AddVertex(square.model, operation, {2, 2, 0});
    EXPECT_EQ(next.GetId().value, first + 8) << "ids are never reused";
}

TEST(MutationWriterEraseFace, MarksUsesLoopsAndFaceButKeepsEdgesAndLists) {
    auto hole = fixtures::MakeSquareWithHole(fixtures::HoleWinding::Opposite);
    model::ModelOperation operation = Begin(hole.model);
    ModelState& state = *hole.model.GetState();
    // The handles of both loops' uses are gathered before the erase, so the same ones can be asked
    // inside the scope and again after the revert.
    std::vector<model::EdgeUse> uses = hole.outer.GetEdgeUses();
    for (const model::EdgeUse& use : hole.hole.GetEdgeUses()) uses.push_back(use);
    {
        MutationWriter writer(state);
        writer.EraseFace(hole.face.GetId().value);
        EXPECT_TRUE(hole.face.IsDeleted());
        EXPECT_TRUE(hole.outer.IsDeleted());
        EXPECT_TRUE(hole.hole.IsDeleted());
        for (const model::EdgeUse& use : uses) EXPECT_TRUE(use.IsDeleted());
        // Four outer edges and four around the hole remain. Erasing a face does not remove the
        // edges that bounded it; a caller that wants them gone must do that itself.
        EXPECT_EQ(hole.model.GetEntities().GetEdges().size(), 8u);
        // The face stays in the list while its slot is already marked, so code that walks a list
        // inside an open scope must check the deleted mark too.
        EXPECT_TRUE(Listed(hole.model, EntityList::Faces, hole.face.GetId().value));
    }
    EXPECT_TRUE(hole.face.IsValid()) << "the reverted scope brings the face back";
    EXPECT_TRUE(hole.hole.IsValid());
    for (const model::EdgeUse& use : uses) EXPECT_TRUE(use.IsValid());
}

TEST(MutationWriterMembership, AddingAndRemovingInOneScopeLeavesNoEntry) {
    auto square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = Begin(square.model);
    ModelState& state = *square.model.GetState();
    const std::uint64_t id = square.vertices[2].GetId().value;
    MutationWriter writer(state);
    // The vertex starts outside Guides and inside Vertices, so the pairs cancel from both sides:
    // add then remove, and remove then add.
    writer.SetMembership(0, EntityList::Guides, id, true);
    writer.SetMembership(0, EntityList::Guides, id, false);
    writer.SetMembership(0, EntityList::Vertices, id, false);
    writer.SetMembership(0, EntityList::Vertices, id, true);
    writer.SetMembership(0, EntityList::Vertices, id, true);  // already a member: nothing
    // Looked at before Commit, while the writer's own scope is still the top of the stack.
    EXPECT_TRUE(state.history->scope_stack.back().membership_changes.empty());
    // Vertex 2 returns to its place between 1 and 3. Appending it on the second call would give 0,
    // 1, 3, 2.
    EXPECT_EQ(RootList(square.model, EntityList::Vertices), (std::vector<std::uint64_t>{0, 1, 2, 3}));
    writer.Commit();
}

TEST(MutationWriterMembership, AddToContextFollowsTheSlotsKind) {
    struct Case {
        const char* label;
        model::EntityKind kind;
        model::detail::EntityPayload payload;
        std::vector<EntityList> lists;
    };
    // The face row expects no list at all: AddToContext does not list faces, whereas CreateFace
    // puts its face into Faces and Elements itself.
    const Case cases[] = {
        {"vertex", model::EntityKind::Vertex, model::detail::VertexData{}, {EntityList::Vertices}},
        {"edge", model::EntityKind::Edge, model::detail::EdgeData{}, {EntityList::Edges, EntityList::Elements}},
        {"guide", model::EntityKind::Guide, model::detail::GuideData{}, {EntityList::Guides}},
        {"face", model::EntityKind::Face, model::detail::FaceData{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto square = fixtures::MakeUnitSquare();
        model::ModelOperation operation = Begin(square.model);
        MutationWriter writer(*square.model.GetState());
        const std::uint64_t id = writer.CreateEntity(model::detail::KindValue(c.kind), c.payload);
        writer.AddToContext(0, id);
        std::vector<EntityList> found;
        // Every list value from 0 to 9 is scanned, so an entry in a wrong list is caught as well
        // as a missing one. A list numbered 10 or more would need this bound raised.
        for (std::int32_t list = 0; list < 10; ++list) {
            if (Listed(square.model, static_cast<EntityList>(list), id)) found.push_back(static_cast<EntityList>(list));
        }
        // The scan finds lists in order of their enum values, so the expected ones are sorted the
        // same way and the table may name them in any order.
        std::vector<EntityList> expected = c.lists;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
        writer.Commit();
    }
}

// EXPECT_DEATH matches its pattern against the child process's stderr, while spdlog's default
// logger writes to stdout, so the default is replaced first. This runs only in the child; the
// logger of the other tests stays as it was.
void OpenScopeWithStderrLog(ModelState& state) {
    spdlog::set_default_logger(spdlog::stderr_color_mt("scope-check"));
    MutationWriter writer(state);
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the suffix matters and
// should survive a rename.
TEST(MutationWriterDeathTest, AScopeWithoutAnOpenOperationStopsTheProcess) {
    auto square = fixtures::MakeUnitSquare();
    EXPECT_DEATH(OpenScopeWithStderrLog(*square.model.GetState()),
                 "CHECK FAILED: .*a mutation scope needs an open model operation");
}

TEST(MutationWriterSlots, ASlotChangedTwiceKeepsItsFirstBeforeImage) {
    auto square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = Begin(square.model);
    ModelState& state = *square.model.GetState();
    const std::uint64_t id = square.vertices[1].GetId().value;
    MutationWriter writer(state);
    // Each write asks for the slot anew. The second request finds a change already logged for this
    // id and must not replace its before image with (5, 5, 5), or a revert would stop halfway.
    std::get<model::detail::VertexData>(writer.GetMutableSlot(id).payload).position = {5, 5, 5};
    std::get<model::detail::VertexData>(writer.GetMutableSlot(id).payload).position = {6, 6, 6};
    const auto& change = state.history->scope_stack.back().slot_changes.at(id);
    ASSERT_TRUE(change.before.has_value());
    EXPECT_EQ(std::get<model::detail::VertexData>(change.before->payload).position, (Point{1, 0, 0}));
    EXPECT_FALSE(change.after.has_value());
}

TEST(MutationWriterNesting, ACommittedInnerScopeIsRevertedWithItsOuterScope) {
    auto square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = Begin(square.model);
    std::optional<model::Vertex> added;
    {
        // This scope is never committed, so its end takes back both steps below, although each had
        // already returned to its caller as done.
        MutationWriter outer(*square.model.GetState());
        edit_steps::MoveVertex(square.model, operation, square.vertices[0], {3, 3, 0});
        added = edit_steps::AddVertex(square.model, operation, {4, 4, 0});
        // The flags reach the operation's record at once, without waiting for the outer scope, so
        // reverting that scope has to take them out again.
        EXPECT_EQ(OpenRecord(square.model).change_flags, ChangeFlags::Geometry | ChangeFlags::Bounds);
    }
    EXPECT_EQ(square.vertices[0].GetPosition(), (Point{0, 0, 0}));
    EXPECT_TRUE(added->IsDeleted());
    EXPECT_FALSE(Listed(square.model, EntityList::Vertices, added->GetId().value));
    ExpectNothingRecorded(square.model);
    EXPECT_TRUE(OpenRecord(square.model).log.IsEmpty());
}

TEST(MutationWriterNesting, ARevertedInnerScopeInsideACommittedOuterScopeLeavesNothing) {
    auto square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = Begin(square.model);
    ModelState& state = *square.model.GetState();
    // Recorded before either scope opens, so it belongs to the operation alone and must survive
    // the inner revert.
    square.model.GetState()->RecordChange(operation.GetToken(), 0, ChangeFlags::Appearance);
    {
        MutationWriter outer(state);
        {
            MutationWriter inner(state);
            std::get<model::detail::VertexData>(inner.GetMutableSlot(0).payload).position = {9, 9, 9};
            // The call goes to the state and not through the writer, yet the flag is undone with
            // the innermost open scope.
            state.RecordChange(operation.GetToken(), 0, ChangeFlags::Geometry);
        }
        // By now the inner scope has put everything back, so this commit has nothing to pass on to
        // the operation's log.
        outer.Commit();
    }
    EXPECT_EQ(square.vertices[0].GetPosition(), (Point{0, 0, 0}));
    const auto& record = OpenRecord(square.model);
    EXPECT_EQ(record.change_flags, ChangeFlags::Appearance) << "only what was recorded before the scopes";
    EXPECT_EQ(record.touched_contexts, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(record.context_flags, (std::map<std::uint64_t, std::uint8_t>{{0, ChangeFlags::Appearance}}));
    EXPECT_TRUE(record.log.slot_changes.empty());
}

TEST(MutationWriterContexts, ARevertedContextStaysDeadAndItsIndexIsNotReused) {
    auto square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = Begin(square.model);
    ModelState& state = *square.model.GetState();
    {
        MutationWriter writer(state);
        EXPECT_EQ(writer.CreateDrawingContext(), 1u);
        EXPECT_TRUE(state.contexts[1].live);
    }
    // The dead context keeps its place in the vector. Indices therefore stay stable, and the next
    // context gets 2 instead of bringing index 1 back to life under old handles.
    ASSERT_EQ(state.contexts.size(), 2u);
    EXPECT_FALSE(state.contexts[1].live);
    EXPECT_FALSE(model::Entities(square.model.GetState(), 1).IsValid());
    MutationWriter writer(state);
    EXPECT_EQ(writer.CreateDrawingContext(), 2u);
    writer.Commit();
}

TEST(ModelStateRecordChange, AForeignTokenChangesNothingNotEvenTheCounter) {
    auto square = fixtures::MakeUnitSquare();
    ModelState& state = *square.model.GetState();
    const std::uint64_t counter = state.change_counter;
    state.RecordChange(1, 0, ChangeFlags::Geometry);  // no operation open
    model::ModelOperation operation = Begin(square.model);
    // Zero and the open token plus one both fail to match the open operation, and a mismatch is
    // ignored without an error.
    for (const std::uint64_t token : {std::uint64_t{0}, operation.GetToken() + 1}) {
        state.RecordChange(token, 0, ChangeFlags::Geometry | ChangeFlags::Bounds);
    }
    EXPECT_EQ(state.change_counter, counter);
    ExpectNothingRecorded(square.model);
}

TEST(ModelStateRecordChange, OrsFlagsPerContextAndKeepsContextsSorted) {
    auto square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = Begin(square.model);
    ModelState& state = *square.model.GetState();
    // The fixture has only context 0, so RecordChange takes the index 2 without looking the
    // context up. It is recorded first to show that the touched contexts come out as 0, 2 and not
    // in call order.
    state.RecordChange(operation.GetToken(), 2, ChangeFlags::Appearance);
    state.RecordChange(operation.GetToken(), 0, ChangeFlags::Geometry);
    state.RecordChange(operation.GetToken(), 2, ChangeFlags::Visibility);
    const auto& record = OpenRecord(square.model);
    EXPECT_EQ(state.change_counter, 3u);
    EXPECT_EQ(record.change_flags, ChangeFlags::Appearance | ChangeFlags::Geometry | ChangeFlags::Visibility);
    EXPECT_EQ(record.touched_contexts, (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(record.context_flags.at(2), ChangeFlags::Appearance | ChangeFlags::Visibility);
}

// A reverted scope puts the operation's flags and touched contexts back but
// never the change counter (the pair revision/counter must not name two contents).
TEST(MutationWriterRevert, RestoresFlagsAndContextsButNeverLowersTheCounter) {
    auto square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = Begin(square.model);
    ModelState& state = *square.model.GetState();
    const std::uint64_t before = state.change_counter;
    std::uint64_t inside = 0;
    {
        MutationWriter outer(state);
        edit_steps::MoveVertex(square.model, operation, square.vertices[0], {1, 2, 3});
        inside = state.change_counter;
    }
    EXPECT_EQ(inside, before + 1);
    // Starting from 0, the move gives 1 and the revert must give at least 2. Going back to 0 would
    // let the next edit reach 1 again with different content.
    EXPECT_GT(state.change_counter, inside) << "the revert moves the counter on";
    ExpectNothingRecorded(square.model);

    const std::uint64_t idle = state.change_counter;
    { MutationWriter unused(state); }
    EXPECT_EQ(state.change_counter, idle) << "a scope that changed nothing leaves the counter";
}

TEST(ScratchOperation, LetsKernelCodeWriteWithoutRecordingAnything) {
    auto square = fixtures::MakeUnitSquare();
    ModelState& state = *square.model.GetState();
    {
        // Declared before the writer, so it is destroyed after it: the writer's scope needs an
        // open operation until it ends.
        model::detail::ScratchOperation scratch(state);
        MutationWriter writer(state);
        std::get<model::detail::VertexData>(writer.GetMutableSlot(0).payload).position = {2, 0, 0};
        writer.Commit();
        // Token 0 is ignored here too, so the counter stays at 0 although a vertex has really
        // moved.
        state.RecordChange(0, 0, ChangeFlags::Geometry);
        EXPECT_EQ(state.change_counter, 0u);
    }
    EXPECT_FALSE(state.history->open_operation.has_value());
    // The committed position stays in the model after the scratch operation closes, but there is
    // no undo step to take it back.
    EXPECT_EQ(square.vertices[0].GetPosition(), (Point{2, 0, 0}));
    EXPECT_FALSE(square.model.CanUndo());
    EXPECT_TRUE(square.model.BeginOperation("Next").has_value());
}

}  // namespace
