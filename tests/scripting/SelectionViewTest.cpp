// The selection, the run's camera and view, image export through a host's callback, and
// the visibility query, from scripts against the "mixed" model.
#include <gtest/gtest.h>

#include "ModelApiSupport.h"

namespace {

using scriptingtest::Failure;
using scriptingtest::FixtureModule;
using scriptingtest::MakeMixed;
using scriptingtest::RunScript;
using scriptingtest::TestHost;

// add() and remove() return whether they changed anything, so a second add(f) gives False. The
// selection keeps the order of adding, which makes sel[-1] the group added last. Even a membership
// test raises for an entity that cannot be selected here, instead of answering False. Erasing a
// selected edge drops it from the selection.
TEST(ScriptSelection, AddRemoveClearAndRefusals) {
    scriptingtest::MixedSession session;
    TestHost& host = session.host;
    auto ran = RunScript(host, R"(
import fixture
sel = m.selection
f, e, g = fixture.get("square"), fixture.get("arc_edge"), fixture.get("G")
assert sel.add(f) is True and sel.add(f) is False
assert sel.remove(g) is False
assert sel.add(e) and sel.add(g) and len(sel) == 3 and f in sel and sel[-1] == g and list(sel) == [f, e, g]
sel.clear()
assert len(sel) == 0
raises(TypeError, "Selection requires a drawing element", lambda: fixture.get("vertex") in sel)
raises(ValueError, "Entity is outside the active editing context", lambda: fixture.get("triangle") in sel)
raises(ValueError, "Entity is outside the active editing context", lambda: sel.add(fixture.get("D")))
raises(TypeError, None, lambda: 5 in sel)
raises(ValueError, "Entity belongs to another execution", lambda: sel.add(fixture.foreign("square")))
sel.add(e)
sel.add(f)
with m.operation("Erase"):
    m.entities.erase(e)
assert len(sel) == 1 and sel[0] == f
sel.add(fixture.get("I1"))
)");
    ASSERT_TRUE(ran) << Failure(ran);
    // Reads the result on the C++ side: after the erase the script had only the square left and
    // then added I1, so these two remain in that order.
    const auto& elements = host.Selection().GetElements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0], session["square"]);
    EXPECT_EQ(elements[1], session["I1"]);
    EXPECT_EQ(host.Model().GetUndoName(), "Erase");  // the selection's changes are no undo steps
    // One undo must empty the history, which shows that the many selection changes around the
    // erase recorded nothing.
    ASSERT_TRUE(host.Model().Undo());
    EXPECT_FALSE(host.Model().CanUndo());
    ASSERT_TRUE(host.Model().Redo());
    // Checked after the redo, so the expected 14 - 6 = 8 elements describe the model with the
    // erase applied again.
    EXPECT_EQ(host.Model().GetEntities().GetElements().size(), 14u - 6u);
    EXPECT_EQ(fixtures::ValidationError(host.Model()), "");
}

// The refusals of the camera; the same script runs in the outside interpreter's tests.
TEST(ScriptCamera, TheCameraChecksItsGeometry) {
    TestHost host(MakeMixed().model);
    // The refused cases are, in order: eye equal to target, a view direction along the default up
    // vector, an up vector of length 1e-12, and the two excluded limits 0 and 180. The values 0.1
    // and 179.9 lie just inside the range and are kept exactly. A camera built from eye and target
    // alone gets up (0, 0, 1), perspective and a field of view of 45.
    auto ran = RunScript(host, R"(
from zeltrav import Camera
text = "Camera requires finite distinct eye/target, nonparallel up, and 0 < field_of_view < 180"
for arguments in [dict(eye=(0, 0, 0), target=(0, 0, 0)), dict(eye=(0, 0, 0), target=(0, 0, 5)),
                  dict(eye=(0, 0, 0), target=(1, 0, 0), up=(0, 0, 1e-12)),
                  dict(eye=(0, 0, 0), target=(1, 0, 0), field_of_view=0),
                  dict(eye=(0, 0, 0), target=(1, 0, 0), field_of_view=180)]:
    raises(ValueError, text, lambda: Camera(**arguments))
for fov in (0.1, 179.9):
    assert Camera(eye=(0, 0, 0), target=(1, 0, 0), field_of_view=fov).field_of_view == fov
raises(ValueError, "Expected three coordinates", lambda: Camera(eye="x", target=(0, 0, 0), up=(1, 2)))
c = Camera(eye=(1, 2, 3), target=(0, 0, 0))
assert c.eye == Point3d(1, 2, 3) and c.target == Point3d() and c.up == Vector3d(0, 0, 1)
assert c.perspective is True and c.field_of_view == 45.0
)");
    EXPECT_TRUE(ran) << Failure(ran);
}

TEST(ScriptView, EachRunHasItsOwnCamera) {
    TestHost host(MakeMixed().model);
    // Two reads of active_view give distinct objects over one camera, so a change made through `a`
    // is seen through `b`. The refused assignments leave the earlier camera in place. At the end
    // the view is stored in sys.modules, which outlives the run, so the next script can get hold
    // of it.
    auto first = RunScript(host, R"(
from zeltrav import Camera
a, b = m.active_view, m.active_view
assert a is not b
c = a.camera
assert (c.eye.x, c.eye.y, c.eye.z) == (2.049038106, -2.049038106, 0.776457135)
assert c.target == Point3d() and c.up == Vector3d(0, 0, 1) and c.field_of_view == 45.0 and c.perspective
a.camera = Camera(eye=(5, 0, 0), target=(0, 0, 0))
assert b.camera.eye == Point3d(5, 0, 0)
raises(TypeError, None, lambda: setattr(a, "camera", (1, 2, 3)))
raises(TypeError, None, lambda: setattr(a, "camera", None))
assert b.camera.eye == Point3d(5, 0, 0)
import sys
sys.modules["kept_view"] = a
)");
    ASSERT_TRUE(first) << Failure(first);
    // A new run starts from the default camera again, not from the one set before. The kept view
    // has expired with its run, and that is checked first: write_image("a.txt", width=0) has a
    // wrong extension and a wrong size, yet it raises ReferenceError. pop() also removes the entry
    // from the shared interpreter.
    auto second = RunScript(host, R"(
import sys
kept = sys.modules.pop("kept_view")
assert m.active_view.camera.eye.x == 2.049038106
from zeltrav import Camera
camera = Camera(eye=(1, 0, 0), target=(0, 0, 0))
for call in (lambda: kept.camera, lambda: kept.write_image("a.txt", width=0), lambda: setattr(kept, "camera", camera)):
    raises(ReferenceError, "The script's document lease has expired", call)
)");
    EXPECT_TRUE(second) << Failure(second);
}

// This host gets no export callback, so "unavailable" marks a call that passed the other checks.
// Width and height of 8192 are therefore still allowed. The extension is case-sensitive, ".png"
// alone is a name without an extension, and "a.b.png" counts by its last part. Inside an operation
// a wrong extension is reported before the open block, and the open block before the absent
// export. The size can be given by keyword only.
TEST(ScriptView, WriteImageChecksInOrder) {
    TestHost host(MakeMixed().model);
    auto ran = RunScript(host, R"(
view = m.active_view
size = "Image width and height must be between 1 and 8192 pixels"
extension = "Image output must use the .png extension"
unavailable = "Image export is unavailable in this host"
for width in (0, 8193, -1):
    raises(ValueError, size, lambda: view.write_image("a.png", width=width))
raises(ValueError, size, lambda: view.write_image("a.png", height=0))
raises(ModelError, unavailable, lambda: view.write_image("a.png", width=8192, height=8192))
for name in ("a.PNG", "a", ".png"):
    raises(ValueError, extension, lambda: view.write_image(name))
raises(ModelError, unavailable, lambda: view.write_image("a.b.png"))
raises(TypeError, None, lambda: view.write_image("a.png", 10))
with m.operation("Block"):
    raises(ValueError, extension, lambda: view.write_image("a.jpg"))
    raises(ModelError, "Finish the model.operation block before writing an image", lambda: view.write_image("a.png"))
)");
    EXPECT_TRUE(ran) << Failure(ran);
}

TEST(ScriptView, WriteImageHandsTheCameraAndSizeToTheHost) {
    TestHost host(MakeMixed().model);
    // Holds copies of the arguments, because the callback receives camera and path by reference
    // and the checks run after the script has ended.
    struct Call {
        drawing::Camera camera;
        cgmath::Size<int> size;
        std::filesystem::path path;
    };
    std::vector<Call> calls;
    scripting::ImageExportCallback callback = [&calls](const model::Model&, const drawing::Camera& camera,
                                                       cgmath::Size<int> size,
                                                       const std::filesystem::path& path) -> std::expected<void, std::string> {
        // Recorded before the failure is decided, so the refused export is counted as well and
        // calls ends with two entries.
        calls.push_back({camera, size, path});
        // The error text reaches the script as the message of a ModelError.
        if (path.filename() == "full.png") return std::unexpected(std::string("disk full"));
        return {};
    };
    auto ran = RunScript(host, R"(
from zeltrav import Camera
view = m.active_view
view.camera = Camera(eye=(0, -5, 1), target=(0, 0, 0), field_of_view=30)
assert view.write_image("out.png", width=64, height=32) is True
raises(ModelError, "disk full", lambda: view.write_image("full.png"))
)",
                         callback);
    ASSERT_TRUE(ran) << Failure(ran);
    // Stops the test on a wrong count, as the checks below index both entries.
    ASSERT_EQ(calls.size(), 2u);
    // The script gave no up vector and no projection, so (0, 0, 1) and true are the defaults
    // filled in by Camera.
    EXPECT_EQ(calls[0].camera, drawing::Camera({0, -5, 1}, {0, 0, 0}, {0, 0, 1}, true, 30));
    EXPECT_EQ(calls[0].size.width, 64);
    EXPECT_EQ(calls[0].size.height, 32);
    // The relative path arrives as the script wrote it.
    EXPECT_EQ(calls[0].path, "out.png");
    // The second call named no size, so 800 by 600 is the default.
    EXPECT_EQ(calls[1].size.width, 800);
    EXPECT_EQ(calls[1].size.height, 600);
}

// A path must start in the active context and lead through the containers to the element. At the
// root the triangle alone is refused and [g, t] is accepted, while [g, I1] fails because I1 is not
// inside g.
TEST(ScriptVisibility, DrawingElementVisibleFromTheActiveContext) {
    scriptingtest::MixedSession session;
    TestHost& host = session.host;
    // Hiding the group also hides the triangle inside it. The two options cover different things:
    // show_hidden_geometry reveals the hidden edge, show_hidden_objects what lies in the hidden
    // group. The last operation shows the group again, so that the second script finds its
    // contents visible.
    auto at_root = RunScript(host, R"(
import fixture
e, g, t = fixture.get("arc_edge"), fixture.get("G"), fixture.get("triangle")
raises(ModelError, "invalid drawing element path", lambda: m.drawing_element_visible([]))
assert m.drawing_element_visible([e])
with m.operation("Hide"):
    e.hidden = True
    g.hidden = True
assert m.drawing_element_visible([e]) is False
assert m.drawing_element_visible([e], show_hidden_geometry=True) is True
raises(TypeError, None, lambda: m.drawing_element_visible([e], True))
raises(ValueError, "Entity is outside the active editing context", lambda: m.drawing_element_visible([t]))
assert m.drawing_element_visible([g, t]) is False
assert m.drawing_element_visible([g, t], show_hidden_objects=True) is True
raises(ModelError, "container does not belong to the current drawing context",
       lambda: m.drawing_element_visible([g, fixture.get("I1")]))
with m.operation("Show"):
    g.hidden = False
)");
    ASSERT_TRUE(at_root) << Failure(at_root);
    // Makes the group the active context, so a path now starts at its contents: the triangle that
    // was refused on its own at the root becomes valid.
    host.EditInside(*session["G"].AsGroup());
    auto inside = RunScript(host, R"(
import fixture
assert m.drawing_element_visible([fixture.get("triangle")]) is True
assert m.drawing_element_visible([fixture.get("triangle_edge")]) is True
)");
    EXPECT_TRUE(inside) << Failure(inside);
    // The queries made inside the group added no undo step, so the last operation of the first
    // script is still on top.
    EXPECT_EQ(host.Model().GetUndoName(), "Show");
    EXPECT_EQ(fixtures::ValidationError(host.Model()), "");
}

}  // namespace
