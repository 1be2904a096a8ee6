// Entities (one drawing context: its elements, its vertices, and the script's edits of
// drawing, transforming, copying and erasing) and Selection (the document's selection).
// Every Entities member reads the context as it is now (its element list once per content of
// the model); its edits run under the mutation guard.
#include "Wrappers.h"

#include <algorithm>

#include "cgmath/Point.h"
#include "cgmath/Tolerance.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/Selection.h"

namespace scripting {
namespace py = pybind11;

// ---- entity arguments -----------------------------------------------------------------------

model::Entity ResolveArgument(const EntityValue& argument, const LeasePtr& lease) {
    if (CheckLease(argument.binding) != lease) throw py::value_error("Entity belongs to another execution");
    return ResolveEntity(argument);
}

model::DrawingElement ActiveContextElement(const EntityValue& argument, const LeasePtr& lease) {
    const auto element = model::DrawingElement::FromEntity(ResolveArgument(argument, lease));
    if (!element) throw py::type_error("Selection requires a drawing element");
    if (!lease->task->path->GetEntities().Contains(*element)) {
        throw py::value_error("Entity is outside the active editing context");
    }
    return *element;
}

bool LiesOnSegment(const cgmath::Point3<double>& p, const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
    const cgmath::Point3<double> d = b - a;
    const double length_squared = cgmath::LengthSquared(d);
    if (length_squared == 0) return false;
    const double t = cgmath::Dot(p - a, d) / length_squared;
    if (t < -cgmath::kLengthTolerance || t > 1 + cgmath::kLengthTolerance) return false;
    return cgmath::Distance(p, a + t * d) <= cgmath::kLengthTolerance;
}

namespace {

// The context of a live model; otherwise ReferenceError "Drawing context has expired".
LeasePtr CheckDrawingContext(const EntitiesValue& self) {
    LeasePtr lease = CheckLease(self.binding);
    if (!self.context.IsValid()) {
        PyErr_SetString(PyExc_ReferenceError, "Drawing context has expired");
        throw py::error_already_set();
    }
    return lease;
}

// The drawing elements of an iterable of Entity values of this run; TypeError `message`
// for an entity that is not a drawing element.
std::vector<model::DrawingElement> DrawingElements(const py::object& entities, const LeasePtr& lease,
                                                   const char* message) {
    std::vector<model::DrawingElement> elements;
    for (const py::handle item : py::iter(entities)) {
        const auto element = model::DrawingElement::FromEntity(ResolveArgument(item.cast<const EntityValue&>(), lease));
        if (!element) throw py::type_error(message);
        elements.push_back(*element);
    }
    return elements;
}

// The context's elements, listed once per content of the model (revision and change
// counter) and context: an index loop over n elements costs O(n), not O(n^2).
const std::vector<model::DrawingElement>& ContextElements(const EntitiesValue& self, Lease& lease) {
    ElementListCache& cache = lease.element_list;
    const model::Model& model = *lease.task->model;
    const bool cacheable = self.context.GetModelState().lock() == model.GetState();
    if (!cacheable || !cache.filled || cache.context != self.context.GetIndex() ||
        cache.revision != model.GetRevision() || cache.change_counter != model.GetChangeCounter()) {
        cache.elements = self.context.GetElements();
        cache.context = self.context.GetIndex();
        cache.revision = model.GetRevision();
        cache.change_counter = model.GetChangeCounter();
        cache.filled = cacheable;
    }
    return cache.elements;
}

// One piece the insertion of segment `segment` (from point segment - 1 to point segment)
// returned, with the vertices it had then.
struct DrawnPiece {
    model::Edge edge;
    model::EntityId start;
    model::EntityId end;
    std::size_t segment = 0;
};

// Both ends of the edge lie on the segment from points[i - 1] to points[i], for some i
// (`first` tried first).
bool EdgeAlongPolyline(const model::Edge& edge, const std::vector<cgmath::Point3<double>>& points, std::size_t first) {
    const auto start = edge.GetStart().GetPosition();
    const auto end = edge.GetEnd().GetPosition();
    const auto on = [&](std::size_t i) {
        return LiesOnSegment(start, points[i - 1], points[i]) && LiesOnSegment(end, points[i - 1], points[i]);
    };
    if (on(first)) return true;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (i != first && on(i)) return true;
    }
    return false;
}

// Every edge of the context lying on one segment of the polyline, in the context's order:
// the whole edge list read. Kept for polylines whose later segments split what earlier
// ones drew.
std::vector<model::Edge> EdgesAlongByScan(const model::Entities& context,
                                          const std::vector<cgmath::Point3<double>>& points) {
    std::vector<model::Edge> found;
    for (const model::Edge& edge : context.GetEdges()) {
        if (EdgeAlongPolyline(edge, points, 1)) found.push_back(edge);
    }
    return found;
}

// The same edges from the pieces the segments' insertions returned: each segment's pieces
// cover it end to end, so while no later segment split or replaced an earlier piece, the
// edges along the polyline are the pieces that pass the same test, each once, in ascending
// id (the context's order). O(pieces log pieces); otherwise the scan above.
std::vector<model::Edge> EdgesAlong(const model::Entities& context, const std::vector<cgmath::Point3<double>>& points,
                                    const std::vector<DrawnPiece>& pieces) {
    std::vector<model::Edge> found;
    found.reserve(pieces.size());
    for (const DrawnPiece& piece : pieces) {
        if (!piece.edge.IsValid() || piece.edge.GetStart().GetId() != piece.start ||
            piece.edge.GetEnd().GetId() != piece.end) {
            return EdgesAlongByScan(context, points);
        }
        if (EdgeAlongPolyline(piece.edge, points, piece.segment)) found.push_back(piece.edge);
    }
    const auto by_id = [](const model::Edge& a, const model::Edge& b) { return a.GetId().value < b.GetId().value; };
    std::sort(found.begin(), found.end(), by_id);
    found.erase(std::unique(found.begin(), found.end(),
                            [](const model::Edge& a, const model::Edge& b) { return a.GetId() == b.GetId(); }),
                found.end());
    return found;
}

void BindEntities(py::module_& module) {
    py::class_<EntitiesValue>(module, "Entities")
        .def("__len__",
             [](const EntitiesValue& self) {
                 const LeasePtr lease = CheckDrawingContext(self);
                 return ContextElements(self, *lease).size();
             })
        .def("__iter__",
             [](const EntitiesValue& self) {
                 const LeasePtr lease = CheckDrawingContext(self);
                 return IterateItems(self.binding, MakeCollection(self.binding, ContextElements(self, *lease)).items);
             })
        .def("__getitem__",
             [](const EntitiesValue& self, long long index) {
                 const LeasePtr lease = CheckDrawingContext(self);
                 return ItemAt(self.binding, ContextElements(self, *lease), index);
             })
        .def_property_readonly("vertices",
                               [](const EntitiesValue& self) {
                                   CheckDrawingContext(self);
                                   return MakeCollection(self.binding, self.context.GetVertices());
                               })
        .def(
            "transform_entities",
            [](const EntitiesValue& self, const py::object& transformation, const py::object& entities) {
                return Guarded(self.binding, [&](Lease&) {
                    const LeasePtr lease = CheckDrawingContext(self);
                    const cgmath::Affine3<double> transform = TransformFromPython(transformation);
                    const auto elements = DrawingElements(entities, lease, "transform_entities requires drawing elements");
                    if (elements.empty()) return false;
                    Checked(self.context.TransformEntities(ActiveOperation(*lease), elements, transform));
                    return true;
                });
            },
            py::arg("transformation"), py::arg("entities"))
        .def(
            "copy_entities",
            [](const EntitiesValue& self, const py::object& transformation, const py::object& entities) {
                return Guarded(self.binding, [&](Lease&) {
                    const LeasePtr lease = CheckDrawingContext(self);
                    const auto elements = DrawingElements(entities, lease, "copy_entities requires drawing elements");
                    const cgmath::Affine3<double> transform = TransformFromPython(transformation);
                    return MakeCollection(self.binding,
                                          Checked(self.context.CopyEntities(ActiveOperation(*lease), elements, transform)));
                });
            },
            py::arg("transformation"), py::arg("entities"))
        .def("add_edges",
             [](const EntitiesValue& self, const py::object& points) {
                 return Guarded(self.binding, [&](Lease&) {
                     const LeasePtr lease = CheckDrawingContext(self);
                     std::vector<cgmath::Point3<double>> polyline;
                     for (const py::handle item : py::iter(points)) polyline.push_back(PointFromPython(item));
                     if (polyline.size() < 2) throw py::value_error("add_edges requires at least two points");
                     std::vector<DrawnPiece> pieces;
                     for (std::size_t i = 1; i < polyline.size(); ++i) {
                         const model::EdgeInsertion drawn = Checked(self.context.InsertEdge(
                             ActiveOperation(*lease), polyline[i - 1], polyline[i], std::nullopt));
                         for (const model::Edge& edge : drawn.edges) {
                             pieces.push_back({edge, edge.GetStart().GetId(), edge.GetEnd().GetId(), i});
                         }
                     }
                     return MakeCollection(self.binding, EdgesAlong(self.context, polyline, pieces));
                 });
             })
        .def("erase",
             [](const EntitiesValue& self, const py::object& entity) {
                 Guarded(self.binding, [&](Lease&) {
                     const LeasePtr lease = CheckDrawingContext(self);
                     const model::Entity handle = ResolveArgument(entity.cast<const EntityValue&>(), lease);
                     Checked(self.context.EraseEntity(ActiveOperation(*lease), handle));
                 });
             })
        .def("erase_edges", [](const EntitiesValue& self, const py::object& edges) {
            Guarded(self.binding, [&](Lease&) {
                const LeasePtr lease = CheckDrawingContext(self);
                std::vector<model::Edge> handles;
                for (const py::handle item : py::iter(edges)) {
                    const model::Entity entity = ResolveArgument(item.cast<const EntityValue&>(), lease);
                    if (!entity.IsValid() || entity.GetKind() != model::EntityKind::Edge) {
                        throw py::type_error("erase_edges requires Edge values");
                    }
                    handles.emplace_back(entity.GetModelState(), entity.GetId());
                }
                Checked(self.context.EraseEdges(ActiveOperation(*lease), handles));
            });
        });
}

// The document's selection after dropping what left its context.
model::Selection& PrunedSelection(const SelectionValue& self) {
    const LeasePtr lease = CheckLease(self.binding);
    model::Selection& selection = *lease->task->selection;
    selection.Prune();
    return selection;
}

void BindSelection(py::module_& module) {
    py::class_<SelectionValue>(module, "Selection")
        .def("__len__", [](const SelectionValue& self) { return PrunedSelection(self).GetElements().size(); })
        .def("__iter__",
             [](const SelectionValue& self) {
                 return IterateItems(self.binding, MakeCollection(self.binding, PrunedSelection(self).GetElements()).items);
             })
        .def("__getitem__",
             [](const SelectionValue& self, long long index) {
                 return CollectionItem(MakeCollection(self.binding, PrunedSelection(self).GetElements()), index);
             })
        .def("add",
             [](const SelectionValue& self, const EntityValue& entity) {
                 const LeasePtr lease = CheckLease(self.binding);
                 const model::DrawingElement element = ActiveContextElement(entity, lease);
                 return Checked(lease->task->selection->Add(element));
             })
        .def("remove",
             [](const SelectionValue& self, const EntityValue& entity) {
                 const LeasePtr lease = CheckLease(self.binding);
                 return lease->task->selection->Remove(ActiveContextElement(entity, lease));
             })
        .def("clear",
             [](const SelectionValue& self) {
                 const LeasePtr lease = CheckLease(self.binding);
                 lease->task->selection->Clear();
             })
        .def("__contains__", [](const SelectionValue& self, const EntityValue& entity) {
            const LeasePtr lease = CheckLease(self.binding);
            return lease->task->selection->Contains(ActiveContextElement(entity, lease));
        });
}

}  // namespace

void BindEntitiesClasses(py::module_& module) {
    BindEntities(module);
    BindSelection(module);
}

}  // namespace scripting
