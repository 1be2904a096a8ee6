// Read side of the boundary representation: vertices, edges, edge uses, loops,
// faces, curves, arc curves and guides. Positions are metres in the
// coordinates of the context that holds the entity. Every accessor requires a
// live handle of its class (fatal check otherwise); referenced entities are
// returned as handles without a liveness test.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Color.h"
#include "model/Component.h"
#include "model/Entity.h"
#include "model/ModelError.h"

namespace model {

class Edge;
struct ExtrusionResult;

class Vertex : public Entity {
public:
    Vertex() : Entity({}, EntityId{}, EntityKind::Vertex) {}
    Vertex(std::weak_ptr<detail::ModelState> model, EntityId id) : Entity(std::move(model), id, EntityKind::Vertex) {}

    cgmath::Point3<double> GetPosition() const;
    // Live edges starting or ending here, ascending by id, from the first live
    // context listing the vertex; empty when none does. Linear in that context's edges.
    std::vector<Edge> GetEdges() const;
};

// A construction point (zero direction) or line.
class Guide : public Entity {
public:
    Guide() : Entity({}, EntityId{}, EntityKind::Guide) {}
    Guide(std::weak_ptr<detail::ModelState> model, EntityId id) : Entity(std::move(model), id, EntityKind::Guide) {}

    cgmath::Point3<double> GetPosition() const;
    // The line's direction; exactly zero for a guide point.
    cgmath::Point3<double> GetDirection() const;
    // Squared direction length exactly 0 (a non-finite direction is not a point).
    bool IsPoint() const;
};

class Curve;

class Edge : public DrawingElement {
public:
    Edge() : DrawingElement({}, EntityId{}, EntityKind::Edge) {}
    Edge(std::weak_ptr<detail::ModelState> model, EntityId id) : DrawingElement(std::move(model), id, EntityKind::Edge) {}

    Vertex GetStart() const;
    Vertex GetEnd() const;
    // Distinct faces using the edge, in order of their lowest edge-use id;
    // found through the model's adjacency index: costs what the edge's uses cost.
    std::vector<Face> GetFaces() const;
    bool IsSoft() const;
    bool IsSmooth() const;
    bool IsHidden() const;
    std::optional<Material> GetMaterial() const;
    // The material's colour, opaque black (0, 0, 0, 1) without one.
    Color GetColor() const;
    // |T(end) - T(start)| in metres; both vertices must be live.
    double GetLength(const cgmath::Affine3<double>& transform) const;
    // The curve or arc curve the edge belongs to, with its slot's kind; empty
    // when none is set or the curve is erased.
    std::optional<Curve> GetCurve() const;
};

// One traversal of an edge by a loop, forwards or reversed.
class EdgeUse : public Entity {
public:
    EdgeUse() : Entity({}, EntityId{}, EntityKind::EdgeUse) {}
    EdgeUse(std::weak_ptr<detail::ModelState> model, EntityId id) : Entity(std::move(model), id, EntityKind::EdgeUse) {}

    Edge GetEdge() const;
    // Runs from the edge's end to its start.
    bool IsReversed() const;
    // Start and end along the use's direction (the edge is resolved too).
    Vertex GetStart() const;
    Vertex GetEnd() const;
};

// A closed ring of edge uses bounding a face.
class Loop : public Entity {
public:
    Loop() : Entity({}, EntityId{}, EntityKind::Loop) {}
    Loop(std::weak_ptr<detail::ModelState> model, EntityId id) : Entity(std::move(model), id, EntityKind::Loop) {}

    std::vector<EdgeUse> GetEdgeUses() const;
    Face GetFace() const;
};

class Face : public DrawingElement {
public:
    Face() : DrawingElement({}, EntityId{}, EntityKind::Face) {}
    Face(std::weak_ptr<detail::ModelState> model, EntityId id) : DrawingElement(std::move(model), id, EntityKind::Face) {}

    // Outer loop first, then the holes in stored order.
    std::vector<Loop> GetLoops() const;
    // Every live face has at least one loop.
    Loop GetOuterLoop() const;
    std::vector<Loop> GetInnerLoops() const;
    // Outer loop area minus each hole's, under `transform`, in square metres;
    // independent of loop winding; a result not above 0 (or non-finite) is 0.
    double GetArea(const cgmath::Affine3<double>& transform) const;
    // Newell unit normal of the outer loop in the face's own context, oriented
    // by its winding; empty for a degenerate ring.
    std::optional<cgmath::Point3<double>> GetNormal() const;
    std::optional<Material> GetMaterial() const;
    std::optional<Material> GetBackMaterial() const;
    // Front material's colour, else opaque white (1, 1, 1, 1).
    Color GetColor() const;
    // Back material's colour, else (0.8, 0.8, 0.8, 1).
    Color GetBackColor() const;

    // --- editing: push/pull (include "model/Extrusion.h" for the result) ---
    // Moves the face by `distance` (metres, signed along its normal in the frame `transform`
    // maps its context into; the identity for scripts) and turns the swept volume into solid
    // geometry inside `operation`. A distance within 1e-9 m writes nothing and returns this
    // face. Refusals have empty ids and messages beginning "extrusion ": code 4 without the
    // open operation of this model, code 0 for a deleted face, code 2 for a non-finite or
    // singular transform, code 1 for geometric ones; a refusal leaves the model unchanged.
    std::expected<ExtrusionResult, ModelError> Extrude(const ModelOperation& operation, double distance,
                                                       const cgmath::Affine3<double>& transform) const;
};

// An ordered run of edges; a handle of kind 3 names an arc curve.
class Curve : public Entity {
public:
    Curve() : Entity({}, EntityId{}, EntityKind::Curve) {}
    Curve(std::weak_ptr<detail::ModelState> model, EntityId id, EntityKind kind) : Entity(std::move(model), id, kind) {}

    // Edges in curve order; dispatches on the slot's kind (curve or arc curve).
    std::vector<Edge> GetEdges() const;
    // Sum of the edges' lengths under `transform`.
    double GetLength(const cgmath::Affine3<double>& transform) const;
};

// A curve that also carries its analytic circle (angles in radians).
class ArcCurve : public Curve {
public:
    ArcCurve() : Curve({}, EntityId{}, EntityKind::ArcCurve) {}
    ArcCurve(std::weak_ptr<detail::ModelState> model, EntityId id) : Curve(std::move(model), id, EntityKind::ArcCurve) {}

    cgmath::Point3<double> GetCenter() const;
    double GetRadius() const;
    cgmath::Point3<double> GetNormal() const;
    // In-plane direction of angle 0.
    cgmath::Point3<double> GetXAxis() const;
    double GetStartAngle() const;
    double GetEndAngle() const;
    bool IsCircle() const;
};

// One ring per loop of `face`, outer first: each edge use's start vertex
// mapped by `transform`, a vertex kept once per ring at its first place.
// Requires a live face.
std::vector<std::vector<cgmath::Point3<double>>> FaceLoopPoints(const Face& face,
                                                                const cgmath::Affine3<double>& transform);

// Unit normal by Newell's method (counter-clockwise seen from +Z gives +Z).
// Empty for fewer than 3 points, a normal length at most kNormalLengthTolerance,
// or a non-finite ring.
std::optional<cgmath::Point3<double>> PolygonNormal(const std::vector<cgmath::Point3<double>>& ring);

}  // namespace model
