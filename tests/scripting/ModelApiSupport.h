// Shared pieces of the model-API tests: the "mixed" model, a task host whose editing path
// and selection persist between runs (and that can hold an operation of its own open), a
// `fixture` module through which scripts reach named handles of the test's model, and
// the helpers every script starts with.
#pragma once

#include <map>
#include <memory>
#include <numbers>
#include <string>

#include <pybind11/pybind11.h>

#include "ScriptingTestSupport.h"
#include "fixtures/ModelFixtures.h"
#include "model/InstancePath.h"
#include "model/Selection.h"
#include "scripting/Bindings.h"
#include "scripting/Lease.h"

namespace scriptingtest {

// Root: the unit square face in z = 0 painted "Brick" (0.8, 0.4, 0.2, 1) on its front;
// a 90-degree arc of six edges about (0, 3, 0) with radius 1; a guide point at (5, 5, 0)
// and a guide line through the origin along +X. Group G (at (0, -3, 0)) of definition
// "G" holding the triangle (0,0,0) (1,0,0) (0,1,0). Definition "D" holding one edge from
// (0,0,1) to (1,0,1), placed by I1 at the identity and I2 moved by (3, 0, 0).
// Root elements: 4 + 1 + 6 edges and faces, G, I1, I2 = 14.
struct Mixed {
    model::Model model;
    std::map<std::string, model::Entity> handles;  // square, brick, arc, guide_point, guide_line, G, triangle, D, I1, I2, d_edge, vertex
};

inline Mixed MakeMixed() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    std::map<std::string, model::Entity> handles;
    const model::Material brick = builder.AddMaterial("Brick", {0.8f, 0.4f, 0.2f, 1.0f});
    const model::Face square = fixtures::AddSquare(builder, root, {0, 0, 0}, {.front = brick});
    std::vector<model::Vertex> arc_vertices;
    for (int i = 0; i <= 6; ++i) {
        const double angle = std::numbers::pi / 2 * i / 6;
        arc_vertices.push_back(builder.AddVertex(root, {std::cos(angle), 3 + std::sin(angle), 0}));
    }
    std::vector<model::Edge> arc_edges;
    for (int i = 0; i < 6; ++i) arc_edges.push_back(builder.AddEdge(root, arc_vertices[i], arc_vertices[i + 1]));
    model::ModelBuilder::ArcGeometry arc{.center = {0, 3, 0}, .radius = 1, .start_angle = 0, .end_angle = std::numbers::pi / 2};
    const model::ArcCurve curve = builder.AddArcCurve(root, arc_edges, arc);
    handles["guide_point"] = builder.AddGuide(root, {5, 5, 0}, {0, 0, 0});
    handles["guide_line"] = builder.AddGuide(root, {0, 0, 0}, {1, 0, 0});

    const model::ComponentDefinition g_definition = builder.AddComponentDefinition("G");
    const auto triangle = fixtures::AddPolygonFace(builder, g_definition.GetEntities(), {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    const model::Group g = builder.AddGroup(root, "G", g_definition, cgmath::Affine3<double>::Translation({0, -3, 0}));

    const model::ComponentDefinition d = builder.AddComponentDefinition("D");
    const auto d_edge = fixtures::AddSegment(builder, d.GetEntities(), {0, 0, 1}, {1, 0, 1});
    const model::ComponentInstance i1 = builder.AddComponentInstance(root, "I1", d, cgmath::Affine3<double>::Identity());
    const model::ComponentInstance i2 =
        builder.AddComponentInstance(root, "I2", d, cgmath::Affine3<double>::Translation({3, 0, 0}));

    handles["square"] = square;
    handles["brick"] = brick;
    handles["arc"] = curve;
    handles["arc_edge"] = arc_edges[0];
    handles["G"] = g;
    handles["triangle"] = triangle.face;
    handles["triangle_edge"] = triangle.edges[0][0];
    handles["D"] = d;
    handles["I1"] = i1;
    handles["I2"] = i2;
    handles["d_edge"] = d_edge.edge;
    handles["vertex"] = arc_vertices[0];
    return Mixed{fixtures::Finish(builder), std::move(handles)};
}

// A host like the headless document, but its editing path and selection live as long as
// the host, the path may enter a group, and an operation of its own may be held open.
class TestHost final : public document::TaskHost {
public:
    explicit TestHost(model::Model model)
        : model_(std::move(model)), path_(*model::InstancePath::Root(model_)), selection_(path_) {}

    model::Model& Model() { return model_; }
    model::Selection& Selection() { return selection_; }
    // Edits `container` (a group or instance of the root) from now on; the selection follows.
    void EditInside(const model::DrawingElement& container) {
        path_ = *model::InstancePath::Root(model_)->Append(container);
        selection_ = model::Selection(path_);
    }
    // Holds an operation open for the following runs (none: closes it).
    void HoldOperation(bool hold) {
        if (hold) {
            held_.emplace(*model_.BeginOperation("Outside"));
        } else {
            held_.reset();
        }
    }

    std::expected<void, document::DocumentError> RunTask(const document::TaskFunction& task) override {
        document::DocumentTask context{&model_, &selection_, &path_, this};
        return task(context);
    }

private:
    model::Model model_;
    model::InstancePath path_;
    model::Selection selection_;
    std::optional<model::ModelOperation> held_;
};

// `import fixture` in a script: fixture.get(name) wraps the named handle with the run's
// binding; fixture.foreign(name) wraps it with the binding of another live lease (one
// this object keeps), as no script could.
class FixtureModule {
public:
    explicit FixtureModule(std::map<std::string, model::Entity> handles) : handles_(std::move(handles)) {
        namespace py = pybind11;
        SharedRuntime();  // the interpreter first
        py::module_::import("zeltrav");
        py::object module = py::module_::import("types").attr("ModuleType")("fixture");
        module.attr("get") = py::cpp_function(
            [this](const std::string& name) { return scripting::WrapEntity(scripting::CurrentBinding(), handles_.at(name)); });
        module.attr("foreign") = py::cpp_function([this](const std::string& name) {
            foreign_lease_ = std::make_shared<scripting::Lease>();
            foreign_lease_->owner_thread = std::this_thread::get_id();
            foreign_binding_->lease = foreign_lease_;
            return scripting::WrapEntity(foreign_binding_, handles_.at(name));
        });
        py::module_::import("sys").attr("modules")["fixture"] = module;
    }
    ~FixtureModule() {
        namespace py = pybind11;
        py::module_::import("sys").attr("modules").attr("pop")("fixture", py::none());
    }
    FixtureModule(const FixtureModule&) = delete;
    FixtureModule& operator=(const FixtureModule&) = delete;

private:
    std::map<std::string, model::Entity> handles_;
    std::shared_ptr<scripting::Lease> foreign_lease_;
    std::shared_ptr<scripting::LeaseBinding> foreign_binding_ = std::make_shared<scripting::LeaseBinding>();
};

// The mixed model in a test host, its handles reachable from scripts as `fixture`.
struct MixedSession {
    Mixed mixed = MakeMixed();
    TestHost host{mixed.model};
    FixtureModule fixture{mixed.handles};

    model::Model& Model() { return host.Model(); }
    const model::Entity& operator[](const std::string& name) { return mixed.handles.at(name); }
};

// What every test script starts with: the module, the geometry classes, the model, and
// raises(exception, text, call), which checks the exception's class and exact text
// (None: any text) and returns it.
inline constexpr const char* kPrelude = R"(import zeltrav
from zeltrav import ModelError
from zeltrav.geom import Point3d, Vector3d, Transformation
m = zeltrav.active_model()

def raises(kind, text, call):
    try:
        call()
    except BaseException as error:
        assert type(error) is kind, f"{type(error).__name__}: {error}"
        assert text is None or str(error) == text, f"{type(error).__name__}: {error}"
        return error
    raise AssertionError(f"{kind.__name__} not raised")

def of(cls, entities=None):
    return [e for e in (entities if entities is not None else m.entities) if isinstance(e, cls)]

)";

// Runs the prelude and `body` as a script file.
inline std::expected<void, scripting::ScriptError> RunScript(document::TaskHost& host, const std::string& body,
                                                              scripting::ImageExportCallback callback = {}) {
    static int serial = 0;
    ScriptFolder folder;
    return SharedRuntime().RunFile(host, folder.Write("script" + std::to_string(++serial) + ".py", kPrelude + body),
                                   std::move(callback));
}

// The run's error text for a failed expectation.
inline std::string Failure(const std::expected<void, scripting::ScriptError>& ran) {
    return ran ? std::string() : ran.error().message;
}

// Counts of a context's live faces and edges, for exact checks after edits.
struct Counts {
    std::size_t faces = 0;
    std::size_t edges = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};
inline Counts CountsOf(const model::Entities& context) { return {context.GetFaces().size(), context.GetEdges().size()}; }
inline std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << c.faces << " faces, " << c.edges << " edges";
}

}  // namespace scriptingtest
