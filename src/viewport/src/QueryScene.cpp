// Query scene building: one geometry per occurrence (reused from the previous
// scene when its context and world transform are unchanged), then the scene-wide
// record lists and tree lists flattened from them.
#include "viewport/QueryScene.h"

#include <map>
#include <optional>
#include <utility>

#include "model/ChangeFlags.h"
#include "model/Occurrences.h"

namespace viewport::detail {
namespace {

using Box = cgmath::BBox3<double>;
using Key = std::vector<std::uint64_t>;
using GeometryPtr = std::shared_ptr<const QueryGeometry>;

Key ContainerKey(const model::InstancePath& path) {
    Key key;
    key.reserve(path.GetContainers().size());
    for (const model::DrawingElement& container : path.GetContainers()) key.push_back(container.GetId().value);
    return key;
}

bool MayReuse(const model::Model& model, const QueryScene* previous, const model::ModelChangeSet* changes) {
    return previous != nullptr && changes != nullptr && changes->BelongsTo(model) &&
           previous->serial == model.GetSerial() && previous->revision == changes->GetBaseRevision() &&
           changes->GetRevision() == model.GetRevision() && !changes->RequiresFullRebuild();
}

bool SameContext(const model::Entities& a, const model::Entities& b) {
    return !a.GetModelState().owner_before(b.GetModelState()) && !b.GetModelState().owner_before(a.GetModelState()) &&
           a.GetIndex() == b.GetIndex();
}

bool CanReuse(const QueryGeometry& old, const model::ContextOccurrence& occurrence,
              const model::ModelChangeSet& changes) {
    return SameContext(old.entities, occurrence.entities) && old.transform == occurrence.transform &&
           (changes.GetContextFlags(occurrence.entities) & model::ChangeFlags::QueryRebuild) == 0;
}

GeometryPtr BuildGeometry(const model::ContextOccurrence& occurrence) {
    auto geometry = std::make_shared<QueryGeometry>();
    geometry->path = occurrence.path;
    geometry->entities = occurrence.entities;
    geometry->transform = occurrence.transform;
    const cgmath::Affine3<double> transform = occurrence.path.GetTransform();
    const model::Entities entities = occurrence.path.GetEntities();

    std::vector<Box> edge_boxes;
    for (const model::Edge& edge : entities.GetEdges()) {
        std::expected<model::InstancePath, model::ModelError> leaf = occurrence.path.AttachLeaf(edge);
        if (!leaf) continue;
        const model::Vertex start = edge.GetStart();
        const model::Vertex end = edge.GetEnd();
        const cgmath::Point3<double> world_start = transform.TransformPoint(start.GetPosition());
        const cgmath::Point3<double> world_end = transform.TransformPoint(end.GetPosition());
        geometry->edges.push_back({edge, start, end, std::move(*leaf), transform, world_start, world_end});
        Box box = Box::FromPoint(world_start);
        box.Extend(world_end);
        edge_boxes.push_back(box);
    }

    std::vector<Box> face_boxes;
    for (const model::Face& face : entities.GetFaces()) {
        std::expected<model::InstancePath, model::ModelError> leaf = occurrence.path.AttachLeaf(face);
        if (!leaf) continue;
        std::vector<std::vector<cgmath::Point3<double>>> loops = model::FaceLoopPoints(face, transform);
        if (loops.empty()) continue;
        std::optional<Box> box;
        for (const auto& ring : loops) {
            for (const cgmath::Point3<double>& point : ring) cgmath::ExtendBox(box, point);
        }
        geometry->faces.push_back({face, std::move(*leaf), transform, std::move(loops)});
        // A face whose rings are all empty still gets a box, so tree items and records stay aligned.
        face_boxes.push_back(box.value_or(Box::FromPoint(transform.GetTranslation())));
    }

    for (const model::Guide& guide : entities.GetGuides()) {
        geometry->guides.push_back({guide, occurrence.path, transform.TransformPoint(guide.GetPosition()),
                                    transform.TransformVector(guide.GetDirection())});
    }

    geometry->edge_tree.Build(std::move(edge_boxes));
    geometry->face_tree.Build(std::move(face_boxes));
    return geometry;
}

void Flatten(QueryScene& scene) {
    for (const GeometryPtr& geometry : scene.contexts) {
        scene.edge_trees.push_back({&geometry->edge_tree, scene.edges.size()});
        scene.face_trees.push_back({&geometry->face_tree, scene.faces.size()});
        for (const QueryEdge& edge : geometry->edges) scene.edges.push_back(&edge);
        for (const QueryFace& face : geometry->faces) scene.faces.push_back(&face);
    }
}

}  // namespace

std::expected<std::unique_ptr<QueryScene>, ViewportError> BuildQueryScene(const model::Model& model,
                                                                          const QueryScene* previous,
                                                                          const model::ModelChangeSet* changes) {
    std::expected<model::InstancePath, model::ModelError> root = model::InstancePath::Root(model);
    if (!root) return std::unexpected(ViewportError{ViewportError::kNoModel, std::move(root.error().message)});

    auto scene = std::make_unique<QueryScene>();
    scene->root_path = std::move(*root);
    scene->revision = model.GetRevision();
    scene->serial = model.GetSerial();

    std::map<Key, GeometryPtr> old;
    const bool reuse = MayReuse(model, previous, changes);
    if (reuse) {
        for (const GeometryPtr& geometry : previous->contexts) old.try_emplace(ContainerKey(geometry->path), geometry);
    }

    std::expected<void, model::ModelError> traversed =
        model::TraverseOccurrences(scene->root_path, [&](const model::ContextOccurrence& occurrence) {
            if (reuse) {
                const auto found = old.find(ContainerKey(occurrence.path));
                if (found != old.end() && CanReuse(*found->second, occurrence, *changes)) {
                    scene->contexts.push_back(found->second);
                    return;
                }
            }
            scene->contexts.push_back(BuildGeometry(occurrence));
        });
    if (!traversed) return std::unexpected(ViewportError{ViewportError::kContext, std::move(traversed.error().message)});

    Flatten(*scene);
    return scene;
}

bool IsInsideContext(const model::InstancePath& item, const model::InstancePath& context) {
    const std::vector<model::DrawingElement>& inner = item.GetContainers();
    const std::vector<model::DrawingElement>& outer = context.GetContainers();
    if (inner.size() < outer.size()) return false;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        if (!(inner[i] == outer[i])) return false;
    }
    return true;
}

}  // namespace viewport::detail
