// Editing the model from scripts: operation blocks as undo steps, the refusals outside a
// block, the roll-back of a whole block on any refused change, operation misuse, history
// and what add_edges returns. Every test ends with the model validator and exact counts.
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <pybind11/stl.h>

#include "ModelApiSupport.h"

namespace {

using scriptingtest::CountsOf;
using scriptingtest::Failure;
using scriptingtest::FixtureModule;
using scriptingtest::MakeMixed;
using scriptingtest::RunScript;
using scriptingtest::TestHost;
using Counts = scriptingtest::Counts;

// The host is built in place in the caller's variable, never moved, so its selection is not
// separated from the path it was made from. value() throws if the empty model cannot be finished.
TestHost EmptyHost() { return TestHost(model::ModelBuilder().Finish().value()); }

// The number of undo entries, stepping back through all of them and forward again.
int HistoryDepth(model::Model& model) {
    // Undoes until nothing is left, then redoes the same number of steps, so the model ends where
    // it began and callers can go on checking its state.
    int depth = 0;
    while (model.CanUndo()) {
        EXPECT_TRUE(model.Undo());
        ++depth;
    }
    for (int i = 0; i < depth; ++i) EXPECT_TRUE(model.Redo());
    return depth;
}

TEST(ModelEdit, ASquareAndABoxAreOneUndoStepEach) {
    TestHost host = EmptyHost();
    // The closing point repeats the first one, so five points give four edges and the loop becomes
    // a face. Undoing the box keeps the handle `face` valid, because the square it names belongs
    // to the earlier step. The empty block at the end must not add a history entry.
    auto ran = RunScript(host, R"(
with m.operation("Square") as bound:
    drawn = m.entities.add_edges([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 0)])
assert bound is None and len(drawn) == 4
face, = of(zeltrav.Face)
with m.operation("Box"):
    top = face.extrude(1.0)
assert type(top) is zeltrav.Face and len(of(zeltrav.Face)) == 6
m.undo()
assert len(of(zeltrav.Face)) == 1 and face.is_valid
m.redo()
assert len(of(zeltrav.Face)) == 6
with m.operation("Nothing"):
    pass
)");
    ASSERT_TRUE(ran) << Failure(ran);
    model::Model& model = host.Model();
    // The six faces and twelve edges of a box, present again after the script's undo and redo.
    EXPECT_EQ(CountsOf(model.GetEntities()), (Counts{6, 12}));
    EXPECT_EQ(model.GetUndoName(), "Box");
    // Two entries for three blocks: "Nothing" changed nothing and left none.
    EXPECT_EQ(HistoryDepth(model), 2);
    // HistoryDepth has redone everything, so this step takes back exactly the box and leaves the
    // square with its four edges.
    ASSERT_TRUE(model.Undo());
    EXPECT_EQ(model.GetUndoName(), "Square");
    EXPECT_EQ(CountsOf(model.GetEntities()), (Counts{1, 4}));
    EXPECT_EQ(fixtures::ValidationError(model), "");
}

TEST(ModelEdit, EveryMutationNeedsAnOpenBlock) {
    scriptingtest::MixedSession session;
    TestHost& host = session.host;
    // Each lambda makes one kind of change with valid arguments, so the missing block is the only
    // reason for a refusal. The loop passes the call's number to its assertions, which tells a
    // failing call apart.
    auto ran = RunScript(host, R"(
import fixture
T = Transformation()
f, g, e, v = fixture.get("square"), fixture.get("G"), fixture.get("arc_edge"), fixture.get("vertex")
calls = [lambda: setattr(f, "hidden", True), lambda: setattr(f, "visible", False),
         lambda: setattr(g, "name", "x"), lambda: setattr(fixture.get("I1"), "name", "x"),
         lambda: setattr(fixture.get("D"), "name", "x"), lambda: setattr(g, "transformation", T),
         lambda: f.extrude(1.0), lambda: g.transform(T), lambda: fixture.get("I1").transform(T),
         lambda: m.entities.transform_entities(T, [f]), lambda: m.entities.copy_entities(T, [f]),
         lambda: m.entities.add_edges([(0, 0, 5), (1, 0, 5)]), lambda: m.entities.erase(e),
         lambda: m.entities.erase_edges([e])]
for number, call in enumerate(calls):
    try:
        call()
    except ModelError as error:
        assert str(error) == "Mutation requires an active model.operation block", (number, str(error))
    else:
        raise AssertionError(number)
)");
    ASSERT_TRUE(ran) << Failure(ran);
    // The model comes from the builder, which leaves no undo entries, so one found here would have
    // been made by a refused call.
    EXPECT_FALSE(host.Model().CanUndo());
    // The square's face, and its 4 edges plus the 6 of the arc. Edges inside G and D belong to
    // other contexts and are not counted.
    EXPECT_EQ(CountsOf(host.Model().GetEntities()), (Counts{1, 10}));
    EXPECT_EQ(fixtures::ValidationError(host.Model()), "");
}

// A row's strings are pasted into the script. `setup` has to fit on one indented line, `call` has
// to be an expression because it follows `lambda:` (hence setattr instead of an assignment), and
// `text` stands between double quotes, so it cannot contain one.
struct RollBackCase {
    const char* name;
    const char* setup;  // an extra edit before the refused one (the block always hides the arc edge first)
    const char* call;
    // Looked up among Python's builtins, with ModelError as the fallback, since that class is not
    // a builtin.
    const char* error;  // the exception class's name
    const char* text;
};

// In each row the refused change rolls the whole block back: the hidden edge shows again,
// the next change in the block is refused, the block's exit commits nothing, and a fresh
// block works.
TEST(ModelEdit, ARefusedChangeRollsTheWholeBlockBack) {
    // Some rows fail before anything is drawn and others halfway. In "a second segment refused"
    // the first segment is valid, and in the last row the face is erased by an earlier edit; the
    // same assertions prove that both are undone.
    const RollBackCase cases[] = {
        {"extrude by text", "", "f.extrude('x')", "TypeError", "Argument has an incompatible type"},
        {"two equal points", "", "m.entities.add_edges([(0, 0, 0), (0, 0, 0)])", "ModelError",
         "edge endpoints must be finite and distinct"},
        {"one point", "", "m.entities.add_edges([(0, 0, 0)])", "ValueError", "add_edges requires at least two points"},
        // A coordinate past the limit blanked the viewport once drawn in single precision.
        {"an edge to 1e300", "", "m.entities.add_edges([(0, 0, 0), (1e300, 0, 0)])", "ModelError",
         "Coordinates must be within ±1e15 m"},
        {"place beyond the limit", "", "setattr(g, 'transformation', Transformation.translation(Vector3d(0, 0, 1e16)))",
         "ModelError", "Coordinates must be within ±1e15 m"},
        {"a second segment refused", "", "m.entities.add_edges([(0, 0, 9), (1, 0, 9), (1, 0, 9)])", "ModelError",
         "edge endpoints must be finite and distinct"},
        {"copy nothing", "", "m.entities.copy_entities(T, [])", "ModelError",
         "copy requires entities and a finite invertible transform"},
        {"copy by twelve numbers", "", "m.entities.copy_entities([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0], [f])",
         "TypeError", "Argument has an incompatible type"},
        {"copy items are checked first", "", "m.entities.copy_entities([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0], [v])",
         "TypeError", "copy_entities requires drawing elements"},
        {"erase a face as an edge", "", "m.entities.erase_edges([f])", "TypeError", "erase_edges requires Edge values"},
        {"transform a vertex", "", "m.entities.transform_entities(T, [v])", "TypeError",
         "transform_entities requires drawing elements"},
        {"transform a non-entity", "", "m.entities.transform_entities(T, [5])", "TypeError",
         "Argument has an incompatible type"},
        {"erase a used vertex", "", "m.entities.erase(v)", "ModelError", "cannot erase a vertex referenced by an edge"},
        {"erase a triangle of G from the root", "", "m.entities.erase(fixture.get('triangle'))", "ModelError",
         "entity does not belong to this drawing context"},
        {"place by scaling 0", "", "setattr(g, 'transformation', Transformation.scaling(0))", "ModelError",
         "placement requires a finite invertible transform"},
        {"place by twelve numbers", "", "setattr(g, 'transformation', [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0])",
         "TypeError", "Argument has an incompatible type"},
        {"transform by a tuple", "", "g.transform((1, 0, 0))", "TypeError", "Argument has an incompatible type"},
        {"extrude an erased face", "m.entities.erase(f)", "f.extrude(1.0)", "ReferenceError",
         "Entity has been deleted or its document has expired"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row. The session puts its own `fixture` module into sys.modules and
        // takes it out when destroyed, so each script imports handles of its own model.
        scriptingtest::MixedSession session;
        TestHost& host = session.host;
        // raises() catches the error inside the block, so the `with` ends normally. The checks
        // that follow it still run inside the block, which proves that the roll-back happens at
        // the refused call and not on exit. The count of 14 root elements shows that nothing was
        // added or lost.
        const std::string script = std::string(R"(
import builtins, fixture
T = Transformation()
f, g, e, v = fixture.get("square"), fixture.get("G"), fixture.get("arc_edge"), fixture.get("vertex")
with m.operation("Row"):
    e.hidden = True
    )") + c.setup + R"(
    raises(getattr(builtins, ")" + c.error + R"(", ModelError), ")" + c.text + R"(", lambda: )" + c.call + R"()
    assert not e.hidden and f.is_valid and len(m.entities) == 14
    raises(ModelError, "Mutation requires an active model.operation block", lambda: setattr(f, "hidden", True))
assert not f.hidden
with m.operation("Fresh"):
    f.hidden = True
)";
        auto ran = RunScript(host, script);
        ASSERT_TRUE(ran) << Failure(ran);
        model::Model& model = host.Model();
        // "Fresh" is the only entry: the block "Row" left none although it was exited without an
        // exception.
        EXPECT_EQ(model.GetUndoName(), "Fresh");
        EXPECT_EQ(HistoryDepth(model), 1);
        EXPECT_TRUE(session["square"].AsFace()->IsHidden());
        // The arc edge was hidden in every row before the refused change, so a visible edge here
        // means that edit was rolled back as well.
        EXPECT_FALSE(session["arc_edge"].AsEdge()->IsHidden());
        EXPECT_EQ(CountsOf(model.GetEntities()), (Counts{1, 10}));
        EXPECT_EQ(fixtures::ValidationError(model), "");
    }
}

TEST(ModelEdit, SomeFailuresLeaveTheBlockUsable) {
    scriptingtest::MixedSession session;
    TestHost& host = session.host;
    // Covers the other side of the table above: a setter given the wrong type or a read from an
    // erased entity raises but keeps the block open. Transforms are applied on top of the
    // placement: G at (0, -3, 0) moved by (1, 0, 0) ends at (1, -3, 0). I2 starts at (3, 0, 0), is
    // lifted to z = 1, and its copy is lifted once more to (3, 0, 2).
    auto ran = RunScript(host, R"(
import fixture
T = Transformation()
f, g, e, i1 = fixture.get("square"), fixture.get("G"), fixture.get("arc_edge"), fixture.get("I1")
with m.operation("Keep"):
    e.hidden = True
    assert m.entities.transform_entities(T, []) is False
    raises(TypeError, None, lambda: setattr(f, "hidden", "x"))
    raises(TypeError, None, lambda: setattr(g, "name", 5))
    m.entities.erase(f)
    raises(ReferenceError, "Entity has been deleted or its document has expired", lambda: f.area)
    g.hidden = True
    g.hidden = None
    g.name = ""
    assert i1.transform(Transformation.translation(Vector3d(1, 0, 0))) is True
    assert i1.transformation == Transformation.translation(Vector3d(1, 0, 0))
    assert g.transform(Transformation.translation(Vector3d(1, 0, 0))) is True
    assert g.transformation == Transformation.translation(Vector3d(1, -3, 0))
    i1.visible = False
    assert i1.hidden and not i1.visible
    up = Transformation.translation(Vector3d(0, 0, 1))
    assert m.entities.transform_entities(up, [fixture.get("I2")]) is True
    copies = m.entities.copy_entities(up, [fixture.get("I2")])
    assert len(copies) == 1 and type(copies[0]) is zeltrav.ComponentInstance
    assert copies[0].transformation * Point3d() == Point3d(3, 0, 2)
assert e.hidden and not g.hidden and g.name == ""
with m.operation("Same"):
    g.name = g.name
    g.transformation = g.transformation
    fixture.get("D").name = "D"
    e.hidden = True
)");
    ASSERT_TRUE(ran) << Failure(ran);
    model::Model& model = host.Model();
    // The block "Same" assigns only values that are already there, so it leaves no entry and
    // "Keep" stays the last one.
    EXPECT_EQ(model.GetUndoName(), "Keep");
    EXPECT_EQ(HistoryDepth(model), 1);
    // The face is erased but its four edges stay, so the edge count is still 10.
    EXPECT_EQ(CountsOf(model.GetEntities()), (Counts{0, 10}));
    EXPECT_EQ(session["G"].AsGroup()->GetName(), "");
    EXPECT_TRUE(session["I1"].AsComponentInstance()->IsHidden());
    // I1, I2 and the copy of I2. G is a group and is not listed among the instances.
    EXPECT_EQ(model.GetEntities().GetComponentInstances().size(), 3u);
    EXPECT_EQ(fixtures::ValidationError(model), "");
}

TEST(ModelEdit, OperationsAreEnteredAndExitedOnce) {
    scriptingtest::MixedSession session;
    TestHost& host = session.host;
    // An empty name is accepted when the operation is made and refused on entry, before the body
    // runs. A refused nested block does not harm the outer one, which still commits both of its
    // edits. An exception of the script's own passes through the `with` unchanged and takes the
    // block's edge with it. The last operation is entered by hand and never exited, so the end of
    // the run has to roll it back.
    auto ran = RunScript(host, R"(
import fixture
ran = []
unnamed = m.operation("")
def run_unnamed():
    with unnamed:
        ran.append(1)
raises(ModelError, "model operation name cannot be empty", run_unnamed)
assert ran == []
outer = m.operation("Outer")
with outer:
    fixture.get("arc_edge").hidden = True
    def nested():
        with m.operation("Inner"):
            ran.append(2)
    raises(ModelError, "Nested or reused operations are not allowed", nested)
    fixture.get("square").hidden = True
assert ran == []
raises(ModelError, "Nested or reused operations are not allowed", outer.__enter__)
raises(ModelError, "Operation has not been entered or has already exited", lambda: outer.__exit__(None, None, None))
raises(ModelError, "Operation has not been entered or has already exited",
       lambda: m.operation("Fresh").__exit__(None, None, None))

class Boom(Exception):
    pass
def failing():
    with m.operation("Fail"):
        m.entities.add_edges([(0, 0, 4), (1, 0, 4)])
        raise Boom()
raises(Boom, "", failing)
assert len(m.entities) == 14
left_open = m.operation("Left open")
left_open.__enter__()
m.entities.add_edges([(0, 0, 5), (1, 0, 5)])
)");
    ASSERT_TRUE(ran) << Failure(ran);
    model::Model& model = host.Model();
    EXPECT_EQ(model.GetUndoName(), "Outer");
    EXPECT_EQ(HistoryDepth(model), 1);
    // Neither the edge at z = 4 from the failed block nor the one at z = 5 from the block left
    // open remains.
    EXPECT_EQ(CountsOf(model.GetEntities()), (Counts{1, 10}));
    EXPECT_TRUE(session["square"].AsFace()->IsHidden());
    EXPECT_EQ(fixtures::ValidationError(model), "");
}

// An Operation entered by one console line is no longer that line's to end: its block was
// rolled back when the line's run ended, and a later line's own block stays its own.
TEST(ModelEdit, AnOperationCannotBeExitedByALaterRun) {
    TestHost host = EmptyHost();
    auto& runtime = scriptingtest::SharedRuntime();
    // Names set on the console outlive the run, so `old` and `m1` are still there for the second
    // call, while the operation behind `old` is not.
    auto first = runtime.RunConsole(
        host, "import zeltrav; m1 = zeltrav.active_model(); old = m1.operation('A'); old.__enter__(); m1.entities.add_edges([(0, 0, 0), (1, 0, 0)])", {});
    ASSERT_TRUE(first) << Failure(first);
    // The edge was drawn without an error and is gone again, as the operation was still open when
    // the run ended.
    EXPECT_EQ(CountsOf(host.Model().GetEntities()), (Counts{0, 0}));
    // The stale exit is tried between two edits. If it closed or rolled back B, the second
    // add_edges would be refused or the first edge would be lost.
    auto second = runtime.RunConsoleBlock(host, R"(
with m1.operation("B"):
    m1.entities.add_edges([(0, 0, 7), (1, 0, 7)])
    try:
        old.__exit__(None, None, None)
    except zeltrav.ModelError as error:
        assert str(error) == "Operation has not been entered or has already exited"
    else:
        raise AssertionError("no error")
    m1.entities.add_edges([(0, 1, 7), (1, 1, 7)])
)", {});
    ASSERT_TRUE(second) << Failure(second);
    model::Model& model = host.Model();
    EXPECT_EQ(model.GetUndoName(), "B");
    EXPECT_EQ(HistoryDepth(model), 1);
    // Both edges of B, the one drawn before the stale exit and the one drawn after it.
    EXPECT_EQ(CountsOf(model.GetEntities()), (Counts{0, 2}));
    EXPECT_EQ(fixtures::ValidationError(model), "");
}

TEST(ModelEdit, HistoryRefusals) {
    TestHost host = EmptyHost();
    // The same two calls are refused for different reasons: first because there is no history,
    // then because a block is open. The refusals inside the block do not roll it back, so "Line"
    // is committed.
    auto ran = RunScript(host, R"(
raises(ModelError, "there is no model operation to undo", m.undo)
raises(ModelError, "there is no model operation to redo", m.redo)
with m.operation("Line"):
    m.entities.add_edges([(0, 0, 0), (1, 0, 0)])
    raises(ModelError, "History is unavailable inside an operation", m.undo)
    raises(ModelError, "History is unavailable inside an operation", m.redo)
)");
    ASSERT_TRUE(ran) << Failure(ran);
    EXPECT_EQ(host.Model().GetUndoName(), "Line");
    // Opens an operation on the model directly, which the script did not start. The refusals below
    // therefore carry other texts than those for a block of the script's own.
    host.HoldOperation(true);
    auto held = RunScript(host, R"(
def enter():
    with m.operation("Mine"):
        pass
raises(ModelError, "model operations cannot be nested", enter)
raises(ModelError, "cannot undo during a model operation", m.undo)
raises(ModelError, "cannot redo during a model operation", m.redo)
)");
    // A non-fatal check, so the operation is released below even if the script failed.
    EXPECT_TRUE(held) << Failure(held);
    // Must come before HistoryDepth, because the model refuses to undo while an operation is open.
    // The released operation adds no entry, so "Line" is still the only one.
    host.HoldOperation(false);
    EXPECT_EQ(HistoryDepth(host.Model()), 1);
    EXPECT_EQ(CountsOf(host.Model().GetEntities()), (Counts{0, 1}));
    EXPECT_EQ(fixtures::ValidationError(host.Model()), "");
}

// add_edges returns every edge of the context that lies on one of its segments, in the
// context's order: pieces of split edges and edges that were already there included.
TEST(ModelEdit, AddEdgesReturnsTheEdgesAlongThePolyline) {
    TestHost host = EmptyHost();
    // The line from 1 to 3 splits the edge 0-2 at x = 1 and adds 2-3. Only the pieces 1-2 and 2-3
    // lie on it, so 0-1 is not returned. The way back from 3 to 0 draws nothing new and still
    // returns all three, ordered by id and not by direction of travel.
    auto ran = RunScript(host, R"(
def ends(edges):
    return sorted(tuple(sorted((e.start.position.x, e.end.position.x))) for e in edges)
with m.operation("Lines"):
    assert ends(m.entities.add_edges([(0, 0, 0), (2, 0, 0)])) == [(0, 2)]
    overlap = m.entities.add_edges([(1, 0, 0), (3, 0, 0)])
    assert ends(overlap) == [(1, 2), (2, 3)], ends(overlap)
    whole = m.entities.add_edges([(3, 0, 0), (0, 0, 0)])
    assert ends(whole) == [(0, 1), (1, 2), (2, 3)]
    ids = [e.entity_id for e in whole]
    assert ids == sorted(ids)
    zigzag = m.entities.add_edges([(0, 5, 0), (1, 6, 0), (2, 5, 0)])
    assert len(zigzag) == 2
)");
    ASSERT_TRUE(ran) << Failure(ran);
    // Three pieces on the x axis and two of the zigzag. Neither line closes a loop, so there is no
    // face.
    EXPECT_EQ(CountsOf(host.Model().GetEntities()), (Counts{0, 5}));
    EXPECT_EQ(fixtures::ValidationError(host.Model()), "");
}

// add_edges against the scan of the whole context it replaced: random polylines on a small
// lattice (crossing, overlapping, running back over themselves, closing cells, some leaving
// the ground plane), each call's result compared with every edge of the context lying on
// one of its segments, in the context's order.
TEST(ModelEdit, AddEdgesMatchesTheScanOfTheWholeContext) {
    namespace py = pybind11;
    TestHost host = EmptyHost();
    // Starts the interpreter, which has to exist before the first pybind11 call below.
    scriptingtest::SharedRuntime();
    py::object reference = py::module_::import("types").attr("ModuleType")("reference");
    // Holds the host by reference, so the module must not outlive this test. The list conversions
    // in both directions come from pybind11/stl.h.
    reference.attr("along") = py::cpp_function([&host](const std::vector<std::array<double, 3>>& polyline) {
        std::vector<cgmath::Point3<double>> points;
        for (const auto& p : polyline) points.push_back({p[0], p[1], p[2]});
        std::vector<std::uint64_t> ids;
        for (const model::Edge& edge : host.Model().GetEntities().GetEdges()) {
            const auto start = edge.GetStart().GetPosition();
            const auto end = edge.GetEnd().GetPosition();
            for (std::size_t i = 1; i < points.size(); ++i) {
                // Both ends have to lie on the same segment. An edge that joins points on two
                // different segments cuts a corner of the polyline and does not belong to the
                // result.
                if (scripting::LiesOnSegment(start, points[i - 1], points[i]) &&
                    scripting::LiesOnSegment(end, points[i - 1], points[i])) {
                    ids.push_back(edge.GetId().value);
                    // Lists an edge once even when the polyline runs over it again on a later
                    // segment.
                    break;
                }
            }
        }
        return ids;
    });
    py::module_::import("sys").attr("modules")["reference"] = reference;
    // The random generator is seeded, so a failing call can be repeated. Points lie on a grid of
    // half units from 0 to 3, and equal neighbours are dropped because a segment without length is
    // refused. Edges pile up over the 150 calls, so later polylines meet many earlier ones. The
    // scan runs inside the block, on the same state that add_edges has just left. Refused calls
    // are skipped, and the final count makes sure that more than 100 were really compared.
    auto ran = RunScript(host, R"(
import random, reference
rng = random.Random(20240531)
compared = 0
for call in range(150):
    polyline = []
    while len(polyline) < rng.randint(2, 5):
        p = (rng.randint(0, 6) / 2, rng.randint(0, 6) / 2, 0.0 if rng.random() < 0.9 else 1.0)
        if not polyline or polyline[-1] != p:
            polyline.append(p)
    try:
        with m.operation("Line"):
            drawn = m.entities.add_edges(polyline)
            expected = reference.along(polyline)
    except ModelError:
        continue
    assert [e.entity_id for e in drawn] == expected, (call, polyline, [e.entity_id for e in drawn], expected)
    compared += 1
assert compared > 100, compared
)");
    // Comes before the fatal check, which would otherwise return early and leave in sys.modules a
    // function that refers to a destroyed host.
    py::module_::import("sys").attr("modules").attr("pop")("reference", py::none());
    ASSERT_TRUE(ran) << Failure(ran);
    EXPECT_EQ(fixtures::ValidationError(host.Model()), "");
}

// Indexing lists a context's elements once per content of the model: every edit, undo,
// rolled-back block and the other context a group holds is seen by the next index.
TEST(ModelEdit, IndexingSeesEveryChangeOfTheContext) {
    scriptingtest::MixedSession session;
    // `root` and `inner` are fetched once and kept, so a listing that was not refreshed would show
    // up as a wrong length or a wrong last element. Inside the first block the length goes 14, 15,
    // 14, 15, and the undo brings it back to 14. In the refused block the second call has two
    // equal points, which removes the edge of the first call too. The last line compares iteration
    // with indexing, element by element.
    auto ran = RunScript(session.host, R"(
import fixture
root = m.entities
inner = fixture.get("G").entities
count, inner_count = len(root), len(inner)
assert count == 14 and inner_count == 4 and inner[0].entity_id != root[0].entity_id
with m.operation("Line"):
    drawn, = root.add_edges([(0, 0, 8), (1, 0, 8)])
    assert len(root) == count + 1 and root[-1].entity_id == drawn.entity_id
    assert len(inner) == inner_count and root[count].entity_id == drawn.entity_id
    root.erase(drawn)
    assert len(root) == count and root[-1].entity_id != drawn.entity_id
    again, = root.add_edges([(0, 0, 9), (1, 0, 9)])
assert root[-1].entity_id == again.entity_id
m.undo()
assert len(root) == count
raises(IndexError, None, lambda: root[count])
try:
    with m.operation("Refused"):
        root.add_edges([(0, 0, 7), (1, 0, 7)])
        assert len(root) == count + 1
        root.add_edges([(0, 0, 6), (0, 0, 6)])
except ModelError:
    pass
assert len(root) == count and [e.entity_id for e in root] == [root[i].entity_id for i in range(count)]
)");
    ASSERT_TRUE(ran) << Failure(ran);
    // One added line was undone, one erased and one rolled back, so the root is as it was built.
    EXPECT_EQ(CountsOf(session.Model().GetEntities()), (Counts{1, 10}));
    EXPECT_EQ(fixtures::ValidationError(session.Model()), "");
}

// A 10 x 10 grid drawn line by line: each cell closed beside cells closed before it. The
// cells used to face +Z or -Z as the closing line and the first line spanning the plane
// gave (55 up, 45 down), so pushing every cell by 1 m pulled half of them down.
TEST(ModelEdit, AGridDrawnLineByLinePushesUpEverywhere) {
    TestHost host = EmptyHost();
    // Eleven lines each way close 100 cells. A cell facing down would be pushed to z = -1, which
    // the set of heights would reveal. The is_valid test is needed because a push can use up the
    // face of a cell whose turn is still to come, and extruding an erased face would roll the
    // whole block back.
    auto ran = RunScript(host, R"(
n = 10
with m.operation("Grid"):
    for i in range(n + 1):
        m.entities.add_edges([(i, 0, 0), (i, n, 0)])
        m.entities.add_edges([(0, i, 0), (n, i, 0)])
faces = of(zeltrav.Face)
assert len(faces) == n * n
assert [f.normal.z for f in faces] == [1.0] * (n * n), [f.normal.z for f in faces]
with m.operation("Push/pull"):
    for face in faces:
        if face.is_valid:
            face.extrude(1.0)
heights = {v.position.z for e in of(zeltrav.Edge) for v in (e.start, e.end)}
assert heights == {0.0, 1.0}, heights
)");
    ASSERT_TRUE(ran) << Failure(ran);
    // With 100 cells pushed, 5 faces and 12 edges can remain only if the tops have merged and the
    // walls between neighbours are gone.
    EXPECT_EQ(CountsOf(host.Model().GetEntities()), (Counts{5, 12}));
    EXPECT_EQ(fixtures::ValidationError(host.Model()), "");
}

TEST(ModelEdit, OnSegmentTolerances) {
    struct Case {
        const char* name;
        cgmath::Point3<double> p;
        bool on;
    };
    // The segment is 2 long, so a tolerance of 1e-9 of its length allows 2e-9 beyond either end:
    // 1.5e-9 is accepted and 3e-9 is not. A length other than 1 shows that the limit along the
    // segment scales with it.
    const cgmath::Point3<double> a{0, 0, 0};
    const cgmath::Point3<double> b{2, 0, 0};
    const Case cases[] = {
        {"middle", {1, 0, 0}, true},
        {"1e-10 off the segment", {1, 1e-10, 0}, true},
        {"1e-8 off the segment", {1, 1e-8, 0}, false},
        {"past b within 1e-9 of its length", {2 + 1.5e-9, 0, 0}, true},
        {"past b beyond 1e-9 of its length", {2 + 3e-9, 0, 0}, false},
        {"before a within the tolerance", {-1.5e-9, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scripting::LiesOnSegment(c.p, a, b), c.on);
    }
    // A segment without length contains nothing, not even its own end point.
    EXPECT_FALSE(scripting::LiesOnSegment(a, a, a));
}

}  // namespace
