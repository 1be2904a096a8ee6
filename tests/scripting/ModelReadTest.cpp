// Reading the model from scripts: the class tree, the entity classes on the "mixed" model,
// collections, identity, and what a wrapper does once its run, entity or context is gone.
#include <gtest/gtest.h>

#include "ModelApiSupport.h"

namespace {

namespace py = pybind11;
using scriptingtest::Failure;
using scriptingtest::FixtureModule;
using scriptingtest::MakeMixed;
using scriptingtest::RunScript;
using scriptingtest::TestHost;

// One row of the table below. The name labels a failure through SCOPED_TRACE, and the body is
// Python source that runs after an added import of fixture. The bodies also use m, raises, of and
// the geometry names without importing them, so they depend on RunScript to supply those.
struct ScriptCase {
    const char* name;
    const char* body;
};

// Each script asserts what it reads; none changes the model.
TEST(ModelRead, ScriptsReadTheMixedModel) {
    // The numbers in the scripts describe one model. Its 14 root entities are 10 edges (4 of the
    // square, 6 of the arc), 1 face, 1 group and 2 instances; vertices are counted separately, 4
    // for the square and 7 along the arc, because an open chain of 6 edges has 7 ends. Guides and
    // materials are not among the 14. The colour check packs 0.8 as a 32-bit float because a
    // stored channel comes back with float precision and so differs from Python's 0.8.
    const ScriptCase cases[] = {
        {"class tree and constructors", R"(
for name, base in [("DrawingElement", "Entity"), ("Vertex", "Entity"), ("Edge", "DrawingElement"),
                   ("Face", "DrawingElement"), ("Loop", "Entity"), ("EdgeUse", "Entity"), ("Curve", "Entity"),
                   ("ArcCurve", "Curve"), ("ComponentDefinition", "Entity"), ("ComponentInstance", "DrawingElement"),
                   ("Group", "DrawingElement"), ("Guide", "Entity"), ("Material", "Entity")]:
    assert getattr(zeltrav, name).__bases__ == (getattr(zeltrav, base),), name
for name in ["Entity", "DrawingElement", "Collection", "Vertex", "Edge", "Face", "Loop", "EdgeUse", "Curve",
             "ArcCurve", "ComponentDefinition", "ComponentInstance", "Group", "Guide", "Material", "Entities",
             "Selection", "Operation", "View", "Model"]:
    e = raises(TypeError, None, lambda: getattr(zeltrav, name)())
    assert "No constructor defined!" in str(e), name
)"},
        {"the square face", R"(
import struct
f = fixture.get("square")
assert isinstance(f, zeltrav.Face) and isinstance(f, zeltrav.DrawingElement)
assert f.area == 1.0
assert len(f.outer_loop.edges) == 4 == len(f.outer_loop.edge_uses)
assert len(f.loops) == 1 and f.loops[0] == f.outer_loop and f.outer_loop.face == f
assert isinstance(f.normal, Vector3d) and f.normal.length == 1.0 and f.normal.z == 1.0
assert f.material.name == "Brick" and f.back_material is None
color = f.material.color
assert type(color) is tuple and len(color) == 4
assert color[0] != 0.8 and color[0] == struct.unpack("f", struct.pack("f", 0.8))[0] and color[3] == 1.0
use = f.outer_loop.edge_uses[0]
assert use.start == (use.edge.end if use.is_reversed else use.edge.start)
assert isinstance(use.start.position, Point3d) and use.edge.material is None
)"},
        {"the arc", R"(
import math
edge = fixture.get("arc_edge")
curve = edge.curve
assert type(curve) is zeltrav.ArcCurve and isinstance(curve, zeltrav.Curve)
assert list(curve.edges) == list(zeltrav.Curve.edges.fget(curve)) and len(curve.edges) == 6
assert curve.center == Point3d(0, 3, 0) and curve.radius == 1.0 and curve.normal == Vector3d(0, 0, 1)
assert curve.x_axis == Vector3d(1, 0, 0) and curve.start_angle == 0.0 and curve.end_angle == math.pi / 2
assert not curve.is_circle and fixture.get("square").outer_loop.edges[0].curve is None
)"},
        {"counting the root", R"(
assert len(m.entities) == 14
assert len(of(zeltrav.Edge)) == 10 and len(of(zeltrav.Face)) == 1
assert len(of(zeltrav.Group)) == 1 and len(of(zeltrav.ComponentInstance)) == 2
assert len(m.entities.vertices) == 4 + 7
assert [d.name for d in m.definitions] == ["G", "D"] and [x.name for x in m.materials] == ["Brick"]
)"},
        {"one definition through two instances", R"(
i1, i2 = fixture.get("I1"), fixture.get("I2")
assert i1.definition == i2.definition == fixture.get("D")
e1, e2 = i1.definition.entities[0], i2.definition.entities[0]
assert e1 == e2 == fixture.get("d_edge")
assert e1.length == e2.length == 1.0
assert e1.start.position == e2.start.position == Point3d(0, 0, 1)
assert i2.transformation * Point3d() == Point3d(3, 0, 0) and i1.transformation == Transformation()
assert i1.name == "I1" and i1.material is None
)"},
        {"guides, containers and materials", R"(
point, line = fixture.get("guide_point"), fixture.get("guide_line")
assert point.is_point and point.direction == Vector3d(0, 0, 0) and point.position == Point3d(5, 5, 0)
assert not line.is_point and line.direction == Vector3d(1, 0, 0)
g = fixture.get("G")
assert len(g.entities) == 4 and g.entities[0] == g.definition.entities[0]
assert list(g.entities) == list(g.definition.entities)
assert g.material is None and g.name == "G" and g.definition.name == "G"
assert fixture.get("brick").name == "Brick"
)"},
        {"collection indexes", R"(
loop = fixture.get("triangle").outer_loop
items = loop.edges
assert len(items) == 3
assert items[-1] == items[2] and items[-3] == items[0]
for index in (3, -4):
    assert str(raises(IndexError, None, lambda: items[index])) == ""
assert m.entities[-1] == fixture.get("I2") and m.entities[0] == m.entities[0]
raises(IndexError, "", lambda: m.entities[14])
)"},
        {"identity", R"(
a, b = fixture.get("square"), fixture.get("square")
assert a is not b and a == b and hash(a) == hash(b) == a.entity_id
raises(TypeError, None, lambda: a == 5)
assert not (a == fixture.get("G"))
assert issubclass(ModelError, RuntimeError)
try:
    m.undo()
except RuntimeError as error:
    assert type(error) is ModelError and str(error) == "there is no model operation to undo"
else:
    raise AssertionError("no error")
)"},
        {"another thread", R"(
import threading
seen = []
def touch():
    try:
        zeltrav.active_model()
    except ModelError as error:
        seen.append(str(error))
worker = threading.Thread(target=touch)
worker.start()
worker.join()
assert seen == ["Model access requires the application thread"], seen
)"},
    };
    // All cases run on this one session, so a script that changed the model would disturb the
    // cases after it. The identity case also needs an empty undo history, since it expects
    // m.undo() to raise.
    scriptingtest::MixedSession session;
    TestHost& host = session.host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ran = RunScript(host, std::string("import fixture\n") + c.body);
        // EXPECT rather than ASSERT lets the remaining scripts run after one fails, and the trace
        // names the failing case.
        EXPECT_TRUE(ran) << Failure(ran);
    }
    // Checked after the loop, so this covers every script at once: had one of them committed an
    // operation, the history would now hold something to undo.
    EXPECT_FALSE(host.Model().CanUndo());
    EXPECT_EQ(fixtures::ValidationError(host.Model()), "");
}

// An entity kept in a module global by one file run is dead in the next; a Model kept by
// a console line works on the next line; an iterator outlives its run's collection.
TEST(ModelRead, WrappersLiveAsLongAsTheirRun) {
    // Both file runs and both console lines use this same session. The model stays alive
    // throughout, so the ReferenceErrors below come from the end of a run and not from a lost
    // model.
    scriptingtest::MixedSession session;
    TestHost& host = session.host;
    // The script builds an empty module object by hand and registers it in sys.modules, which
    // belongs to the interpreter and so survives the end of the run. It stores an entity, a
    // collection and a half-used object, the iterator, because the next run treats them
    // differently.
    auto first = RunScript(host, R"(
import sys, fixture
sys.modules["keep"] = type(sys)("keep")
sys.modules["keep"].face = fixture.get("square")
sys.modules["keep"].edges = fixture.get("square").outer_loop.edges
sys.modules["keep"].iterator = iter(sys.modules["keep"].edges)
)");
    ASSERT_TRUE(first) << Failure(first);
    // Here even is_valid raises, unlike on an erased entity, because the expired lease is checked
    // before anything is answered. The iterator still walks its 4 edges, but the wrappers it hands
    // out belong to the first run, so reading a length from one of them fails in the same way.
    auto second = RunScript(host, R"(
import keep
raises(ReferenceError, "The script's document lease has expired", lambda: keep.face.area)
raises(ReferenceError, "The script's document lease has expired", lambda: keep.face.is_valid)
raises(ReferenceError, "The script's document lease has expired", lambda: len(keep.edges))
items = list(keep.iterator)
assert len(items) == 4
raises(ReferenceError, "The script's document lease has expired", lambda: items[0].length)
)");
    // A failure here does not stop the test, so the console half below is still checked.
    EXPECT_TRUE(second) << Failure(second);
    auto& runtime = scriptingtest::SharedRuntime();
    // The assignment has to succeed before the next line can use the name. Console lines share
    // their globals, so kept_model is still defined in the second call, and its count of 14 is the
    // number of root entities.
    ASSERT_TRUE(runtime.RunConsole(host, "import zeltrav; kept_model = zeltrav.active_model()", {}));
    auto line = runtime.RunConsole(host, "len(kept_model.entities)", {});
    ASSERT_TRUE(line) << Failure(line);
    EXPECT_EQ(runtime.Output(), "14\n");
    // The interpreter is shared with other tests in the process, so the hand-made module is
    // removed; otherwise it would keep this session's wrappers reachable from later scripts.
    py::module_::import("sys").attr("modules").attr("pop")("keep");
}

// Deleted entities answer is_valid, is_deleted and entity_id but nothing else; a
// collection taken earlier keeps them.
TEST(ModelRead, AnErasedEdgeIsDeadButStillWrapped) {
    // A fresh session is needed because this script really changes the model, taking it from 14
    // root entities to 8: the square's 4 edges and its face, the group and the two instances.
    scriptingtest::MixedSession session;
    TestHost& host = session.host;
    // The id and the edge collection are read before the erase, so they can be compared with what
    // the wrappers answer afterwards. The collection still has length 6 and still yields Edge
    // wrappers, so its length says nothing about how many of its edges are alive. Other
    // properties, such as length and hidden, raise.
    auto ran = RunScript(host, R"(
import fixture
edge = fixture.get("arc_edge")
edges = fixture.get("arc").edges
before = edge.entity_id
with m.operation("Erase"):
    m.entities.erase(edge)
assert not edge.is_valid and edge.is_deleted and edge.entity_id == before
raises(ReferenceError, "Entity has been deleted or its document has expired", lambda: edge.length)
raises(ReferenceError, "Entity has been deleted or its document has expired", lambda: edge.hidden)
assert len(edges) == 6 and type(edges[0]) is zeltrav.Edge and not edges[0].is_valid
)");
    ASSERT_TRUE(ran) << Failure(ran);
    // Erasing one edge of a curve erases the whole curve.
    EXPECT_EQ(host.Model().GetEntities().GetElements().size(), 14u - 6u);
    // The label given to m.operation becomes the undo name, which shows that leaving the with
    // block committed the erase as an undoable step.
    EXPECT_EQ(host.Model().GetUndoName(), "Erase");
    EXPECT_EQ(fixtures::ValidationError(host.Model()), "");
}

TEST(ModelRead, AGoneModelLeavesEntitiesNeitherValidNorDeleted) {
    auto mixed = MakeMixed();
    auto host = std::make_unique<TestHost>(mixed.model);
    mixed.model = model::ModelBuilder().Finish().value();  // the host holds the only copy
    FixtureModule fixture(mixed.handles);
    mixed.handles.clear();
    auto& runtime = scriptingtest::SharedRuntime();
    // Both names are stored in the console's globals, which outlive the host. One is an entity and
    // the other a collection, and they react differently once the model is gone.
    ASSERT_TRUE(runtime.RunConsole(*host, "import fixture, zeltrav; gone_face = fixture.get('square'); gone_context = zeltrav.active_model().entities", {}));
    host.reset();
    // The console needs some host to run on. This one has its own model built by the same
    // MakeMixed, so it contains a square too, and gone_face must not begin to answer for that one.
    TestHost other(MakeMixed().model);
    // An entity has three states here: alive is valid, erased is deleted, and an entity whose
    // model has gone is neither. Asking it for is_valid or is_deleted does not raise, while the
    // collection cannot even give its length.
    auto line = runtime.RunConsoleBlock(other, R"(
assert not gone_face.is_valid and not gone_face.is_deleted
try:
    len(gone_context)
except ReferenceError as error:
    assert str(error) == "Drawing context has expired"
else:
    raise AssertionError("no error")
)", {});
    EXPECT_TRUE(line) << Failure(line);
}

// While G is edited the active entities are G's; the root stays the model's entities.
TEST(ModelRead, ActiveEntitiesFollowTheEditingPath) {
    scriptingtest::MixedSession session;
    TestHost& host = session.host;
    // AsGroup() is dereferenced at once, so the handle named G must be a group. Editing has to
    // start before the script runs, because the script only reads the path.
    host.EditInside(*session["G"].AsGroup());
    // The lists are compared by entity equality, so the wrappers may be different objects. The
    // counts 4 and 14 show that the active entities moved into G while the root did not.
    auto ran = RunScript(host, R"(
import fixture
assert len(m.active_entities) == 4 and list(m.active_entities) == list(fixture.get("G").entities)
assert len(m.entities) == 14
)");
    EXPECT_TRUE(ran) << Failure(ran);
}

// Kinds come from the model, so a kind above 11 is reachable only by a forged handle.
TEST(ModelRead, AForgedKindIsRefused) {
    // This test calls the wrapping code directly from C++, without a script run, so the
    // interpreter must be started and the zeltrav module imported first.
    scriptingtest::SharedRuntime();
    py::module_::import("zeltrav");
    auto mixed = MakeMixed();
    const model::Entity& square = mixed.handles["square"];
    // The state and the id are those of the real square and only the kind is replaced, so a
    // refusal can come from nothing but the kind. The value 12 is the first one past the highest
    // known kind.
    const model::Entity forged(square.GetModelState(), square.GetId(), static_cast<model::EntityKind>(12));
    try {
        // The binding is new and belongs to no run. The error is caught as the C++ exception,
        // before any translation into a Python one, and reaching the next line means that nothing
        // was thrown.
        scripting::WrapEntity(std::make_shared<scripting::LeaseBinding>(), forged);
        ADD_FAILURE() << "no error";
    } catch (const scripting::ModelError& error) {
        EXPECT_STREQ(error.what(), "Unknown entity kind");
    }
}

}  // namespace
