// The only way a model comes into being: loaders add entities and drawing
// contexts straight into a fresh state (no operation, no undo, no change set).
// Misuse (a handle or context of another model) never stops the building: the
// first such error is kept and reported by Finish; every entity asked for is
// still created. The builder does no geometric work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Color.h"
#include "model/Model.h"
#include "model/ModelError.h"
#include "model/UnitSettings.h"

namespace model {

// Storage to reserve for one drawing context's lists; limits nothing.
struct DrawingContextCapacity {
    std::uint64_t vertices = 0;
    std::uint64_t edges = 0;
    std::uint64_t curves = 0;  // plain and arc curves together
    std::uint64_t edge_uses = 0;
    std::uint64_t loops = 0;
    std::uint64_t faces = 0;
    std::uint64_t component_instances = 0;
    std::uint64_t groups = 0;
};

// Display flags of an edge, stored as given.
struct EdgeFlags {
    std::uint8_t soft = 0;
    std::uint8_t smooth = 0;
    std::uint8_t hidden = 0;
};

// The analytic circle of an arc curve, stored as given (angles in radians).
struct ArcCurveGeometry {
    cgmath::Point3<double> center;
    double radius = 0;
    cgmath::Point3<double> normal{0, 0, 1};
    cgmath::Point3<double> x_axis{1, 0, 0};
    double start_angle = 0;
    double end_angle = 0;
    bool full_circle = false;
};

// One drawing context's vertices, edges, curves, loops and faces as plain
// records that name each other by their index in these lists, for loaders
// that hold a whole context at once. Materials are named by their index in
// the order AddMaterial made them, -1 for none.
struct ContextContents {
    struct Edge {
        std::uint32_t start = 0;  // into `vertices`
        std::uint32_t end = 0;
        std::int32_t material = -1;
        EdgeFlags flags;
    };
    using ArcGeometry = ArcCurveGeometry;
    struct Curve {
        std::uint32_t edge_count = 0;  // the next ones of `curve_edges`
        std::optional<ArcGeometry> arc;
    };
    struct EdgeUse {
        std::uint32_t edge = 0;  // into `edges`
        bool reversed = false;
    };
    struct Face {
        std::uint32_t loop_count = 0;  // the next ones of `face_loops`; outer loop first
        std::int32_t front_material = -1;
        std::int32_t back_material = -1;
        bool hidden = false;
    };

    std::vector<cgmath::Point3<double>> vertices;
    std::vector<Edge> edges;
    std::vector<Curve> curves;
    std::vector<std::uint32_t> curve_edges;  // curve after curve, in curve order; into `edges`
    std::vector<std::uint32_t> loop_sizes;   // edge uses per loop
    std::vector<EdgeUse> edge_uses;          // loop after loop, each in loop order
    std::vector<Face> faces;
    std::vector<std::uint32_t> face_loops;  // face after face; into the loops
};

class ModelBuilder {
public:
    // The length unit is stored unchecked; the counts only reserve storage.
    explicit ModelBuilder(std::uint32_t length_unit = 4, std::uint64_t definition_count = 0,
                          std::uint64_t material_count = 0, std::uint64_t entity_count = 0,
                          const DrawingContextCapacity& root_capacity = {});
    ModelBuilder(ModelBuilder&&) noexcept;
    ModelBuilder& operator=(ModelBuilder&&) noexcept;
    ModelBuilder(const ModelBuilder&) = delete;
    ModelBuilder& operator=(const ModelBuilder&) = delete;
    // Without a successful Finish the model dies here; its handles then fail softly.
    ~ModelBuilder();

    // Replaces all unit fields when valid; else code 4 "Invalid unit settings",
    // returned and not recorded.
    std::expected<void, ModelError> SetUnitSettings(const UnitSettings& settings);

    // The root context (index 0) of the model being built.
    Entities GetEntities() const;

    // --- adding (each returns the new entity's handle, also after a misuse) ---
    // Model-wide; colour stored as given.
    Material AddMaterial(std::string name, Color color);
    // Appends a new drawing context first; the definition's GetEntities is the
    // target for its contents.
    ComponentDefinition AddComponentDefinition(std::string name, const DrawingContextCapacity& capacity = {});
    Vertex AddVertex(const Entities& context, cgmath::Point3<double> position);
    // A zero direction makes a guide point.
    Guide AddGuide(const Entities& context, cgmath::Point3<double> position, cgmath::Point3<double> direction);
    Edge AddEdge(const Entities& context, const Vertex& start, const Vertex& end,
                 const std::optional<Material>& material = std::nullopt, EdgeFlags flags = {});
    // Not attached to a loop until AddLoop lists it.
    EdgeUse AddEdgeUse(const Entities& context, const Edge& edge, bool reversed);
    // Edge uses in loop order; each gets this loop (moved from an earlier one).
    Loop AddLoop(const Entities& context, std::span<const EdgeUse> edge_uses);
    // Outer loop first, then holes; each loop and its edge uses get this face.
    Face AddFace(const Entities& context, std::span<const Loop> loops, const std::optional<Material>& front = std::nullopt,
                 const std::optional<Material>& back = std::nullopt, bool hidden = false);
    ComponentInstance AddComponentInstance(const Entities& context, std::string name, const ComponentDefinition& definition,
                                           const cgmath::Affine3<double>& transform,
                                           const std::optional<Material>& material = std::nullopt, bool hidden = false);
    Group AddGroup(const Entities& context, std::string name, const ComponentDefinition& definition,
                   const cgmath::Affine3<double>& transform, const std::optional<Material>& material = std::nullopt,
                   bool hidden = false);
    // Edges in curve order; each edge is moved into the new curve.
    Curve AddCurve(const Entities& context, std::span<const Edge> edges);

    using ArcGeometry = ArcCurveGeometry;
    ArcCurve AddArcCurve(const Entities& context, std::span<const Edge> edges, const ArcGeometry& arc);

    // Adds `contents` to `context` as the calls above would, in this order:
    // every vertex, every edge, every curve, then per loop its edge uses and
    // the loop, then every face; the entities get the same ids and links. An
    // index out of range, counts that overrun their lists or counts left over
    // record "context contents name an entity they do not hold" (code 0) and
    // add nothing. Cost: one pass over the records, no handles.
    void AddContents(const Entities& context, const ContextContents& contents);

    // The first misuse recorded so far, if any.
    const std::optional<ModelError>& GetPendingError() const;

    // Repairs faces whose holes overlap or nest (the loader calls it once,
    // after adding everything and before Finish): the number of faces changed.
    // Costs one strict validation when no face needs repair.
    // With a pending error: a copy of it and nothing is touched; otherwise the
    // normalisation's own error (the model as before).
    std::expected<std::size_t, ModelError> NormalizeHoles();

    // With a pending error: a copy of it, the builder keeps its state. Otherwise
    // validates strictly (faces with overlapping or nested holes refused; skipped
    // when NormalizeHoles succeeded and nothing was added since, as its success
    // means the state passed that validation); on
    // an error returns it and keeps the state. Otherwise hands the state itself
    // over as a model (handles made while building stay valid, revision 0,
    // empty history); the builder is then spent.
    // A spent builder may only be destroyed: Finish answers code 4 "model
    // builder has already finished", every other call is a fatal check.
    std::expected<Model, ModelError> Finish();

private:
    struct Inner;
    std::unique_ptr<Inner> inner_;
};

}  // namespace model
