// Entities (one drawing context: its elements, its vertices, and the script's edits of
// drawing, transforming, copying and erasing) and Selection (the document's selection).
// Every Entities member reads the context afresh; its edits run under the mutation guard.
#include "Wrappers.h"
#include "cgmath/Point.h"
#include "cgmath/Tolerance.h"
#include "model/EdgeInsertion.h"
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

// Every edge of the context lying on one segment of the polyline, in the context's order.
std::vector<model::Edge> EdgesAlong(const model::Entities& context, const std::vector<cgmath::Point3<double>>& points) {
    std::vector<model::Edge> found;
    for (const model::Edge& edge : context.GetEdges()) {
        const auto start = edge.GetStart().GetPosition();
        const auto end = edge.GetEnd().GetPosition();
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (LiesOnSegment(start, points[i - 1], points[i]) && LiesOnSegment(end, points[i - 1], points[i])) {
                found.push_back(edge);
                break;
            }
        }
    }
    return found;
}

void BindEntities(py::module_& module) {
    py::class_<EntitiesValue>(module, "Entities")
        .def("__len__",
             [](const EntitiesValue& self) {
                 CheckDrawingContext(self);
                 return self.context.GetElements().size();
             })
        .def("__iter__",
             [](const EntitiesValue& self) {
                 CheckDrawingContext(self);
                 return IterateItems(self.binding, MakeCollection(self.binding, self.context.GetElements()).items);
             })
        .def("__getitem__",
             [](const EntitiesValue& self, long long index) {
                 CheckDrawingContext(self);
                 return CollectionItem(MakeCollection(self.binding, self.context.GetElements()), index);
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
                     for (std::size_t i = 1; i < polyline.size(); ++i) {
                         Checked(self.context.InsertEdge(ActiveOperation(*lease), polyline[i - 1], polyline[i],
                                                         std::nullopt));
                     }
                     return MakeCollection(self.binding, EdgesAlong(self.context, polyline));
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
