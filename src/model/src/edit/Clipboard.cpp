// Clipboard snapshots: capturing drawing elements with everything they
// reference, drawing a snapshot as preview segments, and pasting it into any
// drawing context of any model inside the open operation.
//
// Sections: capture; preview; paste.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/ChangeFlags.h"
#include "model/EntitySnapshot.h"
#include "model/ModelOperation.h"
#include "model/src/Resolve.h"
#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"
#include "model/src/MutationWriter.h"
#include "model/src/edit/Landing.h"
#include "model/src/edit/SnapshotData.h"

namespace model {
namespace {

using detail::CurveEdges;
using detail::EntityList;
using detail::EntitySlot;
using Snapshot = EntitySnapshot::Data;
using Transform = cgmath::Affine3<double>;
using Points = std::vector<cgmath::Point3<double>>;

// These kinds may be selected for a copy and are reported by a paste. Vertices, loops, edge uses
// and curves travel in the snapshot too, but just as dependents of these four.
bool IsClipboardKind(EntityKind kind) {
    return kind == EntityKind::Edge || kind == EntityKind::Face || kind == EntityKind::Group ||
           kind == EntityKind::ComponentInstance;
}

// The slot of `id` when it is live and of `kind`, else null.
const EntitySlot* LiveSlot(const detail::ModelState& state, EntityId id, EntityKind kind) {
    const EntitySlot* slot = state.FindLiveSlot(id);
    if (slot == nullptr || slot->kind != detail::KindValue(kind)) return nullptr;
    return slot;
}

// A live component definition whose drawing context is live: its context index.
std::optional<std::uint64_t> LiveDefinitionContext(const detail::ModelState& state, EntityId id) {
    const EntitySlot* slot = LiveSlot(state, id, EntityKind::ComponentDefinition);
    if (slot == nullptr) return std::nullopt;
    // std::get throws when the variant holds another alternative, so the kind test in LiveSlot has
    // to come first. Likewise the range test below has to precede the index into contexts.
    const std::uint64_t context = std::get<detail::ComponentDefinitionData>(slot->payload).context;
    if (context >= state.contexts.size() || !state.contexts[context].live) return std::nullopt;
    return context;
}

// ===========================================================================
// Capture
// ===========================================================================

// Copies slots into a snapshot, following each payload's references by the
// capture closure. A reference to a missing or erased slot (a model the
// validator would refuse) marks the capture broken instead of copying garbage.
class Capturer {
public:
    Capturer(const detail::ModelState& state, Snapshot& data) : state_(state), data_(data) {}

    // Copies one entity and then, depth first, what it references. `context` is the drawing
    // context the entity belongs to and becomes its key in context_members. An id that is already
    // captured returns at once, which handles shared vertices and edges and also ends the
    // recursion if definitions refer back to each other.
    void Capture(EntityId id, std::uint64_t context) {
        if (data_.entities.contains(id)) return;
        const EntitySlot* slot = state_.FindLiveSlot(id);
        if (slot == nullptr) {
            broken_ = true;
            return;
        }
        // The copy is stored before its references are followed, so a path leading back to this id
        // finds it present. `copy` is still read after nested calls have inserted more entries, so
        // the container must keep element references valid across insertion, as the node-based
        // standard maps do.
        const EntitySlot& copy = data_.entities.emplace(id, EntitySlot{slot->kind, 0, slot->payload}).first->second;
        const auto kind = static_cast<EntityKind>(copy.kind);
        // Definitions and materials belong to no captured context. Paste reaches them through the
        // placements, edges and faces that name them, and files them under context 0 instead.
        if (kind != EntityKind::ComponentDefinition && kind != EntityKind::Material) {
            data_.context_members[context].insert(id);
        }
        FollowReferences(copy.payload, context);
    }

    // Required references that named nothing live.
    bool IsBroken() const { return broken_; }

private:
    void CaptureOptional(const std::optional<EntityId>& id, std::uint64_t context) {
        if (id) Capture(*id, context);
    }

    // Follows references downward: face to loop to edge use to edge to vertex. The back references
    // from a use to its loop and face, and from a loop to its face, are not followed. They resolve
    // at paste because uses and loops get captured by way of their face.
    void FollowReferences(const detail::EntityPayload& payload, std::uint64_t context) {
        if (const auto* edge = std::get_if<detail::EdgeData>(&payload)) {
            Capture(edge->start, context);
            Capture(edge->end, context);
            CaptureOptional(edge->material, context);  // the curve only by the curve rule
        } else if (const auto* face = std::get_if<detail::FaceData>(&payload)) {
            for (const EntityId loop : face->loops) Capture(loop, context);
            CaptureOptional(face->front_material, context);
            CaptureOptional(face->back_material, context);
        } else if (const auto* loop = std::get_if<detail::LoopData>(&payload)) {
            for (const EntityId use : loop->edge_uses) Capture(use, context);
        } else if (const auto* use = std::get_if<detail::EdgeUseData>(&payload)) {
            Capture(use->edge, context);
        } else if (std::holds_alternative<detail::CurveData>(payload) ||
                   detail::HoldsPayload<detail::ArcCurveData>(payload)) {
            for (const EntityId member : CurveEdges(payload)) Capture(member, context);
        } else if (const auto* placement = detail::GetPayloadIf<detail::PlacementData>(&payload)) {
            Capture(placement->definition, context);
            CaptureOptional(placement->material, context);
        } else if (const auto* definition = std::get_if<detail::ComponentDefinitionData>(&payload)) {
            // Reaching a definition pulls in its whole contents, so nested groups and instances
            // are captured to full depth. Its contents are filed under the definition's own
            // context, not the context of the placement that led here.
            CaptureDefinitionContents(definition->context);
        }
    }

    // Elements, then vertices, then curves of the definition's own context;
    // guides stay behind.
    void CaptureDefinitionContents(std::uint64_t context) {
        // The entry is made up front, so an empty definition is still recorded as a context with
        // no members.
        data_.context_members.try_emplace(context);
        if (context >= state_.contexts.size() || !state_.contexts[context].live) {
            broken_ = true;
            return;
        }
        for (const EntityList list : {EntityList::Elements, EntityList::Vertices, EntityList::Curves}) {
            for (const std::uint64_t member : state_.contexts[context].List(list)) {
                // A dead id in a context's list is skipped and does not break the capture, unlike
                // a dead id that an entity's payload refers to.
                if (state_.FindLiveSlot(EntityId{member}) != nullptr) Capture(EntityId{member}, context);
            }
        }
    }

    const detail::ModelState& state_;
    Snapshot& data_;
    bool broken_ = false;
};

}  // namespace

std::expected<EntitySnapshot, ModelError> EntitySnapshot::Capture(Entities source,
                                                                  std::span<const DrawingElement> elements) {
    const std::shared_ptr<detail::ModelState> state = source.GetModelState().lock();
    const ModelError empty{ModelError::kInvalidArgument, "Copy requires a nonempty valid selection"};
    if (!state || !source.IsValid() || elements.empty()) return std::unexpected(empty);
    for (const DrawingElement& element : elements) {
        if (!IsClipboardKind(element.GetKind())) {
            return std::unexpected(ModelError{ModelError::kInvalidArgument, "Unsupported clipboard element"});
        }
        // This test must come before the kind comparison below, which dereferences the result of
        // FindSlot without a null check.
        if (!source.Contains(element)) {
            return std::unexpected(
                ModelError{ModelError::kInvalidArgument, "Copy selection is outside the active context"});
        }
        // A handle whose kind is not its slot's would smuggle in a vertex or loop.
        if (state->FindSlot(element.GetId())->kind != detail::KindValue(element.GetKind())) {
            return std::unexpected(ModelError{ModelError::kInvalidArgument, "Unsupported clipboard element"});
        }
    }

    auto data = std::make_shared<Data>();
    data->source_serial = state->serial;
    data->source_context = source.GetIndex();
    Capturer capturer(*state, *data);
    std::unordered_set<EntityId> rooted;
    for (const DrawingElement& element : elements) {
        // A selection that names an element twice yields one root, at its first position. Roots
        // keep the selection order, and paste uses that order for its result.
        if (rooted.insert(element.GetId()).second) data->roots.push_back(element.GetId());
        capturer.Capture(element.GetId(), data->source_context);
    }

    // A curve comes along only when every one of its edges did.
    for (const std::uint64_t curve : state->contexts[data->source_context].List(EntityList::Curves)) {
        const EntitySlot* slot = state->FindLiveSlot(EntityId{curve});
        if (slot == nullptr) continue;
        const std::vector<EntityId>& edges = CurveEdges(slot->payload);
        if (std::all_of(edges.begin(), edges.end(), [&](EntityId e) { return data->entities.contains(e); })) {
            capturer.Capture(EntityId{curve}, data->source_context);
        }
    }
    // One broken reference rejects the whole selection, so a snapshot that is returned has a
    // captured entry for each required reference that was followed.
    if (capturer.IsBroken()) return std::unexpected(empty);
    // An edge whose curve stayed behind becomes a plain edge. If the reference were kept, paste
    // would try to copy the curve and fail in Captured, which requires an entry for each id it is
    // given.
    for (auto& [id, slot] : data->entities) {
        if (auto* edge = std::get_if<detail::EdgeData>(&slot.payload); edge != nullptr && edge->curve) {
            if (!data->entities.contains(*edge->curve)) edge->curve.reset();
        }
    }
    return EntitySnapshot(std::move(data));
}

// ===========================================================================
// Preview
// ===========================================================================

namespace {

// Collects the edge segments of a snapshot placed into a target model.
class PreviewWalk {
public:
    PreviewWalk(const Snapshot& data, std::shared_ptr<detail::ModelState> target)
        : data_(data), target_(std::move(target)) {}

    // Draws one captured context and descends into its placements. The same definition must be
    // drawn once per placement, so visited ones are not remembered, and the depth limit is what
    // ends a cyclic nesting. Depths from 0 up to and including the limit are drawn.
    void SnapshotWalk(std::uint64_t context, const Transform& transform, std::size_t depth) {
        const auto members = data_.context_members.find(context);
        if (members == data_.context_members.end() || depth > detail::kMaxDefinitionNesting) return;
        for (const EntityId id : members->second) {
            const EntitySlot& slot = data_.entities.at(id);
            // Faces add no segments of their own. Their boundary edges are members of the same
            // context and are drawn here once, even when two faces share them.
            if (const auto* edge = std::get_if<detail::EdgeData>(&slot.payload)) {
                AddSegment(transform, CapturedPosition(edge->start), CapturedPosition(edge->end));
                continue;
            }
            const auto* placement = detail::GetPayloadIf<detail::PlacementData>(&slot.payload);
            if (placement == nullptr) continue;
            // The placement applies first and the outer transform second. With a placement that
            // moves x by 10 inside an outer scale of 2, a point at x = 1 goes to 11 and then 22.
            const Transform placed = transform * placement->transform;
            // Groups draw their captured contents because a paste always gives them a new
            // definition. An instance may be attached to a definition already in the target, so
            // its preview shows that definition's current contents, including edits made since the
            // copy.
            const bool instance = slot.kind == detail::KindValue(EntityKind::ComponentInstance);
            if (const auto live = instance ? SharedDefinitionContext(placement->definition) : std::nullopt) {
                LiveWalk(*live, placed, depth + 1);
            } else if (const auto captured = data_.entities.find(placement->definition);
                       captured != data_.entities.end()) {
                SnapshotWalk(std::get<detail::ComponentDefinitionData>(captured->second.payload).context, placed,
                             depth + 1);
            }
        }
    }

    // Moves the points out, so call this once, after the walk is finished.
    Points TakePoints() { return std::move(points_); }

private:
    // The live context of the definition a paste of the instance would share.
    std::optional<std::uint64_t> SharedDefinitionContext(EntityId definition) const {
        if (!target_) return std::nullopt;
        if (target_->serial == data_.source_serial) {
            if (auto context = LiveDefinitionContext(*target_, definition)) return context;
        }
        const auto memory = data_.paste_memory.find(target_->serial);
        if (memory == data_.paste_memory.end()) return std::nullopt;
        const auto created = memory->second.find(definition);
        if (created == memory->second.end()) return std::nullopt;
        return LiveDefinitionContext(*target_, created->second);
    }

    // Continues in the target model and does not return to the snapshot. target_ and the context
    // index are used unchecked, which holds because callers pass just contexts that
    // LiveDefinitionContext has accepted for this target.
    void LiveWalk(std::uint64_t context, const Transform& transform, std::size_t depth) {
        if (depth > detail::kMaxDefinitionNesting) return;
        for (const std::uint64_t id : target_->contexts[context].List(EntityList::Elements)) {
            const EntitySlot* slot = target_->FindLiveSlot(EntityId{id});
            if (slot == nullptr) continue;
            if (const auto* edge = std::get_if<detail::EdgeData>(&slot->payload)) {
                const EntitySlot* start = LiveSlot(*target_, edge->start, EntityKind::Vertex);
                const EntitySlot* end = LiveSlot(*target_, edge->end, EntityKind::Vertex);
                // Live data may be incomplete, so an edge missing a live end vertex is left out of
                // the preview.
                if (start != nullptr && end != nullptr) {
                    AddSegment(transform, std::get<detail::VertexData>(start->payload).position,
                               std::get<detail::VertexData>(end->payload).position);
                }
            } else if (const auto* placement = detail::GetPayloadIf<detail::PlacementData>(&slot->payload)) {
                if (const auto nested = LiveDefinitionContext(*target_, placement->definition)) {
                    LiveWalk(*nested, transform * placement->transform, depth + 1);
                }
            }
        }
    }

    cgmath::Point3<double> CapturedPosition(EntityId vertex) const {
        // at() finds an entry because capturing an edge also captured both of its ends, or else
        // the snapshot was refused.
        return std::get<detail::VertexData>(data_.entities.at(vertex).payload).position;
    }

    void AddSegment(const Transform& transform, const cgmath::Point3<double>& start,
                    const cgmath::Point3<double>& end) {
        points_.push_back(transform.TransformPoint(start));
        points_.push_back(transform.TransformPoint(end));
    }

    const Snapshot& data_;
    std::shared_ptr<detail::ModelState> target_;
    Points points_;
};

}  // namespace

// Returns a flat list in which two consecutive points form one segment, so n drawn edges give 2n
// points. Neither the snapshot nor the target is changed, and an expired target model just means
// that no definition is shared.
std::vector<cgmath::Point3<double>> EntitySnapshot::GetPreview(const Entities& target,
                                                               const cgmath::Affine3<double>& transform) const {
    PreviewWalk walk(*data_, target.GetModelState().lock());
    walk.SnapshotWalk(data_->source_context, transform, 0);
    return walk.TakePoints();
}

// ===========================================================================
// Paste
// ===========================================================================

namespace {

// Creates the snapshot's entities in the destination model inside an open
// mutation scope, depth first, each before the entities its payload names.
class Paster {
public:
    // The writer, data and memory are held by reference and must outlive this object. `memory` is
    // updated as copies are made, so the caller passes a working copy that it can drop if the
    // paste fails.
    Paster(detail::MutationWriter& writer, const Snapshot& data, std::map<EntityId, EntityId>& memory,
           std::uint64_t token)
        : writer_(writer),
          state_(writer.GetState()),
          data_(data),
          memory_(memory),
          token_(token),
          same_model_(writer.GetState().serial == data.source_serial) {
        id_map_.reserve(data.entities.size());
        pasted_.reserve(data.roots.size());
    }

    // A captured drawing element of the source context, once: its copy's id.
    std::optional<std::uint64_t> PasteElement(EntityId id, std::uint64_t context) {
        const auto kind = static_cast<EntityKind>(Captured(id).kind);
        if (!IsClipboardKind(kind) || !pasted_.insert(id).second) return std::nullopt;
        return CopyEntity(id, context);
    }

private:
    const EntitySlot& Captured(EntityId id) const {
        const auto it = data_.entities.find(id);
        detail::CheckResolves(it != data_.entities.end(), id);
        return it->second;
    }

    // Creates the copy of one entity in `context`, or returns the one already made in the current
    // id_map_ scope.
    std::uint64_t CopyEntity(EntityId id, std::uint64_t context) {
        if (const auto it = id_map_.find(id); it != id_map_.end()) return it->second;
        const EntitySlot& captured = Captured(id);
        // The slot holds a placeholder until its references are remapped:
        // only the remapped payload is read.
        const std::uint64_t new_id = writer_.CreateEntity(captured.kind, detail::EntityPayload{});
        // The new id must be registered before Remap runs, because captured payloads refer to each
        // other in circles. Copying a face copies its loop, whose face reference then finds this
        // entry. Without it the recursion would not end.
        id_map_.emplace(id, new_id);
        // Remapping works on a local copy, so the snapshot keeps its original ids and can be
        // pasted again.
        detail::EntityPayload payload = captured.payload;
        Remap(payload, static_cast<EntityKind>(captured.kind), context);
        // The slot is looked up after Remap, so no reference to it is held while nested copies
        // create further entities.
        writer_.GetMutableSlot(new_id).payload = std::move(payload);
        AddToLists(static_cast<EntityKind>(captured.kind), new_id, context);
        return new_id;
    }

    EntityId Copy(EntityId id, std::uint64_t context) { return EntityId{CopyEntity(id, context)}; }

    // Replaces each captured id in the payload with the id of its copy, creating copies as needed.
    // Materials and definitions go through their own mappers, because they may resolve to
    // something already in the destination.
    void Remap(detail::EntityPayload& payload, EntityKind kind, std::uint64_t context) {
        if (auto* edge = std::get_if<detail::EdgeData>(&payload)) {
            edge->start = Copy(edge->start, context);
            edge->end = Copy(edge->end, context);
            edge->material = MapMaterial(edge->material);
            // A set curve reference is known to have an entry, because the capture cleared those
            // whose curve was left behind. Whichever of the edge and curve is reached first
            // creates the other.
            if (edge->curve) edge->curve = Copy(*edge->curve, context);
        } else if (std::holds_alternative<detail::CurveData>(payload) ||
                   detail::HoldsPayload<detail::ArcCurveData>(payload)) {
            for (EntityId& member : CurveEdges(payload)) member = Copy(member, context);
        } else if (auto* use = std::get_if<detail::EdgeUseData>(&payload)) {
            use->edge = Copy(use->edge, context);
            use->loop = Copy(use->loop, context);
            use->face = Copy(use->face, context);
        } else if (auto* loop = std::get_if<detail::LoopData>(&payload)) {
            loop->face = Copy(loop->face, context);
            for (EntityId& edge_use : loop->edge_uses) edge_use = Copy(edge_use, context);
        } else if (auto* face = std::get_if<detail::FaceData>(&payload)) {
            for (EntityId& face_loop : face->loops) face_loop = Copy(face_loop, context);
            face->front_material = MapMaterial(face->front_material);
            face->back_material = MapMaterial(face->back_material);
        } else if (auto* placement = detail::GetPayloadIf<detail::PlacementData>(&payload)) {
            placement->definition =
                EntityId{CopyDefinition(placement->definition, kind == EntityKind::ComponentInstance)};
            placement->material = MapMaterial(placement->material);
        }
    }

    // Joins the lists of the destination context that match the kind. Edges, faces, instances and
    // groups also join Elements, which is the list that capture and live preview read. Definitions
    // and materials do not come through here.
    void AddToLists(EntityKind kind, std::uint64_t id, std::uint64_t context) {
        auto join = [&](EntityList list) { writer_.SetMembership(context, list, id, true); };
        switch (kind) {
            case EntityKind::Vertex: join(EntityList::Vertices); break;
            case EntityKind::Edge: join(EntityList::Edges); join(EntityList::Elements); break;
            case EntityKind::Curve:
            case EntityKind::ArcCurve: join(EntityList::Curves); break;
            case EntityKind::EdgeUse: join(EntityList::EdgeUses); break;
            case EntityKind::Loop: join(EntityList::Loops); break;
            case EntityKind::Face: join(EntityList::Faces); join(EntityList::Elements); break;
            case EntityKind::ComponentInstance: join(EntityList::ComponentInstances); join(EntityList::Elements); break;
            case EntityKind::Group: join(EntityList::Groups); join(EntityList::Elements); break;
            default: break;
        }
    }

    // A remembered copy of `id` that is still a live entity of `kind`.
    std::optional<EntityId> Remembered(EntityId id, EntityKind kind) const {
        const auto it = memory_.find(id);
        if (it == memory_.end() || LiveSlot(state_, it->second, kind) == nullptr) return std::nullopt;
        return it->second;
    }

    // The definition a pasted container places: for an instance the live
    // source definition or a remembered copy when there is one; else a new
    // definition with a copy of the captured contents.
    std::uint64_t CopyDefinition(EntityId id, bool shareable) {
        // The flag is part of the key so that a group and an instance placing the same definition
        // do not end up sharing one. For definition 7 the keys are (7, false) and (7, true), each
        // with its own copy.
        const std::pair key{id, shareable};
        if (const auto it = definitions_.find(key); it != definitions_.end()) return it->second;
        if (shareable) {
            // Pasting an instance back into its source model reuses the live definition as it is
            // now. The captured contents serve when that definition is gone.
            if (same_model_ && LiveDefinitionContext(state_, id)) return id.value;
            if (const auto remembered = Remembered(id, EntityKind::ComponentDefinition);
                remembered && LiveDefinitionContext(state_, *remembered)) {
                return remembered->value;
            }
        }
        const auto& captured = std::get<detail::ComponentDefinitionData>(Captured(id).payload);
        const std::uint64_t context = writer_.CreateDrawingContext();
        const std::uint64_t definition = writer_.CreateEntity(detail::KindValue(EntityKind::ComponentDefinition),
                                                              detail::ComponentDefinitionData{captured.name, context});
        // Recorded before the contents are copied, so a placement further down that names the same
        // definition resolves to this one and does not start another copy.
        definitions_.emplace(key, definition);
        writer_.SetMembership(0, EntityList::ComponentDefinitions, definition, true);
        // Group definitions are not remembered, so each paste of a group gets contents that can be
        // edited independently.
        if (shareable) memory_[id] = EntityId{definition};

        std::unordered_map<EntityId, std::uint64_t> outer;
        // Contents are copied under an empty id map. The same captured definition can be copied
        // twice in one paste, once for a group and once for an instance. With a shared map the
        // second pass would find the first pass's entities and leave its own context empty. The
        // swap after the loop restores the outer scope.
        std::swap(outer, id_map_);
        if (const auto members = data_.context_members.find(captured.context); members != data_.context_members.end()) {
            for (const EntityId member : members->second) CopyEntity(member, context);
        }
        std::swap(outer, id_map_);
        state_.RecordChange(token_, context, ChangeFlags::Geometry | ChangeFlags::Placement | ChangeFlags::Bounds);
        return definition;
    }

    // Tries the live source material, then a remembered copy, and creates a new one last. The
    // payload is stored unchanged, with no remapping. An absent material stays absent.
    std::optional<EntityId> MapMaterial(const std::optional<EntityId>& id) {
        if (!id) return std::nullopt;
        if (same_model_ && LiveSlot(state_, *id, EntityKind::Material) != nullptr) return id;
        if (const auto remembered = Remembered(*id, EntityKind::Material)) return remembered;
        const EntitySlot& captured = Captured(*id);
        const EntityId material{writer_.CreateEntity(captured.kind, captured.payload)};
        writer_.SetMembership(0, EntityList::Materials, material.value, true);
        memory_[*id] = material;
        return material;
    }

    detail::MutationWriter& writer_;
    detail::ModelState& state_;
    const Snapshot& data_;
    std::map<EntityId, EntityId>& memory_;
    const std::uint64_t token_;
    const bool same_model_;
    // Captured id to new id, valid for the one context being filled at the moment.
    std::unordered_map<EntityId, std::uint64_t> id_map_;
    // Definitions created by this paste, keyed by captured id and whether instances may share
    // them.
    std::map<std::pair<EntityId, bool>, std::uint64_t> definitions_;
    std::unordered_set<EntityId> pasted_;
};

}  // namespace

std::expected<std::vector<DrawingElement>, ModelError> Entities::PasteEntities(
    ModelOperation& operation, const EntitySnapshot& snapshot, const cgmath::Affine3<double>& transform) const {
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    if (!state || !IsValid() || !operation.IsActiveFor(*state)) {
        return std::unexpected(detail::MakeOperationError("Paste requires the active destination operation"));
    }
    // Tested before any entity is created, so a bad transform leaves the model untouched.
    if (!transform.IsFiniteInvertible()) {
        return std::unexpected(ModelError{ModelError::kUnsupported, "Paste requires a finite invertible transform"});
    }

    Snapshot& data = *snapshot.GetData();
    std::map<EntityId, EntityId>& memory = data.paste_memory[state->serial];
    // New copies are noted in a working map that replaces the real one at the very end. A paste
    // that fails on the way would otherwise leave the memory naming entities whose creation was
    // not committed.
    std::map<EntityId, EntityId> working = memory;

    detail::MutationWriter writer(*state);
    Paster paster(writer, data, working, operation.GetToken());
    std::vector<DrawingElement> result;
    // The handle combines the new id with the captured kind, which the copy shares.
    auto paste = [&](EntityId id) {
        if (const auto created = paster.PasteElement(id, index_)) {
            result.emplace_back(model_, EntityId{*created}, static_cast<EntityKind>(data.entities.at(id).kind));
        }
    };
    for (const EntityId root : data.roots) paste(root);
    // Roots go first to keep the selection order, then the remaining elements captured along with
    // them. Pasting one face with four edges reports five elements: the face as root, then its
    // edges from this loop. The face is met again here but skipped, and its vertices, loop and
    // uses are not reported.
    if (const auto members = data.context_members.find(data.source_context); members != data.context_members.end()) {
        for (const EntityId member : members->second) paste(member);
    }

    // The copies still have their captured coordinates here. They are checked before being moved,
    // and again after landing, because landing works on the result of this step.
    if (auto error = detail::ValidateChanges(*state, true)) return std::unexpected(std::move(*error));
    const std::vector<Entity> moving(result.begin(), result.end());
    auto moved = detail::TransformAndLand(*this, operation, moving, transform, true);
    if (!moved) return std::unexpected(std::move(moved.error()));
    // The returned handles are rebuilt from what the landing reports, not taken directly from the
    // creation step.
    result = detail::FollowLanding(*this, result, *moved);
    if (auto error = detail::ValidateChanges(*state, true)) return std::unexpected(std::move(*error));

    // Reached just when both validations and the landing succeeded. The earlier error returns
    // leave the writer uncommitted and the paste memory as it was.
    writer.Commit();
    state->RecordChange(operation.GetToken(), index_,
                        ChangeFlags::Geometry | ChangeFlags::Placement | ChangeFlags::Bounds);
    memory = std::move(working);
    return result;
}

}  // namespace model
