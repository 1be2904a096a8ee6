// The model validator. Sections: helpers (slot lookup, claims, references);
// pass 1 membership; pass 2 references and topology per list; pass 3
// definitions (model-wide list, one owner per context, cycles, nesting depth,
// placed copies).
#include "model/src/ModelValidation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cgmath/CoordinateLimit.h"
#include "cgmath/Point.h"
#include "model/Occurrences.h"
#include "model/src/HugePages.h"
#include "model/src/ModelState.h"
#include "model/src/OperationHistory.h"
#include "model/src/ParallelChunks.h"
#include "model/src/ValidationScope.h"
#include "model/src/geometry/FaceHoles.h"

namespace model::detail {

std::string EntityLabel(EntityId id) { return fmt::format("entity {}", id.value); }

namespace {

// Stands for "no context" in the owner tables and for "no definition" in ValidateCycles, so one
// value marks an unclaimed entry whether the table holds context indexes or entity ids.
constexpr std::uint64_t kNone = EntityId::kInvalidValue;
// A guide direction with a smaller non-zero squared length has no usable line
// (a length below 1e-12 m); exactly zero makes a guide point.
constexpr double kMinGuideDirectionSquared = 1e-24;

using Result = std::optional<ModelError>;

// Edge uses of a loop whose start vertices are gathered on the stack.
constexpr std::size_t kInlineLoopUses = 16;

// Callers pass drawing-context indexes as `related`; they are wrapped in EntityId only because
// ModelError carries that type. An entry can be kNone when CheckSameContext found no owner for its
// target.
ModelError Error(int code, std::string message, std::vector<EntityId> ids, std::vector<std::uint64_t> related) {
    std::vector<EntityId> related_ids;
    related_ids.reserve(related.size());
    for (std::uint64_t value : related) related_ids.emplace_back(value);
    return ModelError{code, std::move(message), std::move(ids), std::move(related_ids)};
}

// Runs the checks over every list of every context, or, given a scope, over
// the entries the scope names in the same order; an owner the scoped run has
// not claimed is looked up in the lists (see ValidationScope.h).
class ModelValidator {
public:
    // A scoped run leaves both per-slot tables empty, which is why OwnerOf, OwnerEntry and
    // IsListedDefinition each branch on `scope_` before they touch them.
    ModelValidator(const ModelState& state, bool strict, const ValidationScope* scope = nullptr)
        : state_(state), strict_(strict), scope_(scope) {
        if (scope_ != nullptr) {
            // The order is tested once here so that each later lookup can choose binary search; an
            // unsorted list still works through a linear search.
            definitions_sorted_ = std::is_sorted(state.definition_list.begin(), state.definition_list.end());
            return;
        }
        ReserveOnHugePages(owners_, state.entities.size());
        // The table gets its full size before any claim and is never resized, since the threads of
        // pass 1 write to its elements through references.
        owners_.assign(state.entities.size(), kNone);
        ReserveOnHugePages(listed_definition_, state.entities.size());
        listed_definition_.assign(state.entities.size(), 0);
        for (std::uint64_t id : state.definition_list) {
            // An id beyond the slot table is passed over here without an error, because
            // ValidateCycles reads the same list again and reports entries that are not live
            // definitions.
            if (id < listed_definition_.size()) listed_definition_[id] = 1;
        }
    }

    // Every context in the run is claimed before the first one is checked, because pass 2 asks
    // OwnerOf about targets that a later context may have claimed. The first error ends the run.
    Result Validate() {
        if (scope_ != nullptr) {
            for (const auto& entry : scope_->entries) {
                if (Result error = ClaimContext(entry.first)) return error;
            }
            for (const auto& entry : scope_->entries) {
                if (Result error = CheckContext(entry.first)) return error;
            }
            // The definition pass covers the whole model even in a scoped run: one changed
            // placement can close a cycle, or exceed a limit, through contexts that did not
            // change.
            return ValidateCycles();
        }
        for (std::uint64_t c = 0; c < state_.contexts.size(); ++c) {
            if (Result error = ClaimContext(c)) return error;
        }
        for (std::uint64_t c = 0; c < state_.contexts.size(); ++c) {
            if (Result error = CheckContext(c)) return error;
        }
        return ValidateCycles();
    }

private:
    // ---- helpers ----

    const EntitySlot* Slot(EntityId id) const { return state_.FindSlot(id); }

    // An id without a slot is not skipped. It goes on to the caller's check and is reported as
    // invalid, while a deleted entry may stay in a list without harm.
    bool SkippedAsDeleted(std::uint64_t id) const {
        const EntitySlot* slot = Slot(EntityId{id});
        return slot != nullptr && slot->deleted != 0;
    }

    // The payload of a live slot of `kind`, or null.
    template <typename T>
    const T* Live(EntityId id, EntityKind kind) const {
        // Pass 2 dereferences the result without a null test for the entries it visits. That holds
        // because ClaimEntity has already refused any entry whose kind or payload does not match.
        const EntitySlot* slot = Slot(id);
        if (slot == nullptr || slot->deleted != 0 || slot->kind != KindValue(kind)) return nullptr;
        return GetPayloadIf<T>(&slot->payload);
    }

    bool IsLive(EntityId id, EntityKind kind) const {
        // Unlike Live, this needs no payload type from the caller, so it serves checks where the
        // kind is only known at run time. The payload must match the kind as well, not just the
        // kind number.
        const EntitySlot* slot = Slot(id);
        return slot != nullptr && slot->deleted == 0 && slot->kind == KindValue(kind) &&
               PayloadMatchesKind(slot->kind, slot->payload);
    }

    // Returns the context that holds the entity, or kNone. In a whole run `context` is ignored; in
    // a scoped run it only says where to look first and does not change the answer.
    std::uint64_t OwnerOf(EntityId id, std::uint64_t context) const {
        if (scope_ == nullptr) return id.value < owners_.size() ? owners_[id.value] : kNone;
        // Claims come before the lists because the scoped run has just established them, and a hit
        // also saves the search below.
        if (const auto it = scoped_owners_.find(id.value); it != scoped_owners_.end()) return it->second;
        // Not claimed by the scoped run: unchanged, so listed at most once.
        const EntitySlot* slot = Slot(id);
        // A kind that belongs to no context list has no owner, so a missing slot and such a kind
        // both give kNone.
        const std::optional<EntityList> list = slot != nullptr ? ContextListOf(slot->kind) : std::nullopt;
        if (!list) return kNone;
        // The referrer's own context is tried first, so a valid local reference is settled without
        // a scan over all the contexts.
        if (ListContains(state_.contexts[context].List(*list), id.value)) return context;
        for (std::uint64_t c = 0; c < state_.contexts.size(); ++c) {
            if (ListContains(state_.contexts[c].List(*list), id.value)) return c;
        }
        return kNone;
    }

    // A first lookup in a scoped run inserts kNone, so ClaimEntity sees the same "unclaimed" value
    // as in the full table. The insertion changes a shared map, so scoped claims must stay on one
    // thread.
    std::uint64_t& OwnerEntry(EntityId id) {
        if (scope_ == nullptr) return owners_[id.value];
        return scoped_owners_.try_emplace(id.value, kNone).first->second;
    }

    bool IsListedDefinition(EntityId id) const {
        // The index is not checked here: the caller must already know that the id has a slot, as
        // CheckPlacement does by calling IsLive first.
        if (scope_ == nullptr) return listed_definition_[id.value] != 0;
        const auto& list = state_.definition_list;
        if (definitions_sorted_) return std::binary_search(list.begin(), list.end(), id.value);
        return std::find(list.begin(), list.end(), id.value) != list.end();
    }

    // Liveness is tested before the claim, which also keeps the index into the owner table within
    // range. Listing an id twice in one context passes; if context 0 holds vertex 7 and context 2
    // lists it too, `before` is 0 and the error names contexts 0 and 2.
    Result ClaimEntity(EntityId id, EntityKind kind, std::uint64_t context) {
        if (!IsLive(id, kind)) {
            return Error(ModelError::kInvalidArgument, "drawing context contains an invalid " + EntityLabel(id), {id},
                         {context});
        }
        // A whole run claims a list's chunks side by side; an id listed twice
        // there is claimed by two threads for the same context.
        const std::atomic_ref<std::uint64_t> owner(OwnerEntry(id));
        // Relaxed order is enough: threads that share a list all store the same context, so
        // whichever of them comes first, the comparison below has the same outcome.
        const std::uint64_t before = owner.load(std::memory_order_relaxed);
        if (before != kNone && before != context) {
            return Error(ModelError::kInvalidArgument, EntityLabel(id) + " belongs to multiple drawing contexts", {id},
                         {before, context});
        }
        owner.store(context, std::memory_order_relaxed);
        return std::nullopt;
    }

    // Tests only that the target exists and has the right kind. Materials are checked with this
    // alone, since pass 1 claims none of them for a context.
    Result CheckReference(EntityId target, EntityKind kind, EntityId referrer, std::uint64_t context) const {
        if (IsLive(target, kind)) return std::nullopt;
        return Error(ModelError::kInvalidArgument,
                     EntityLabel(referrer) + " has an invalid reference to " + EntityLabel(target), {referrer, target},
                     {context});
    }

    Result CheckSameContext(EntityId target, EntityId referrer, std::uint64_t context) const {
        // A live target that no context lists gives kNone, which also differs from `context`, so
        // an unlisted entity is refused in the same way as one from another context.
        const std::uint64_t owner = OwnerOf(target, context);
        if (owner == context) return std::nullopt;
        return Error(ModelError::kInvalidArgument,
                     EntityLabel(referrer) + " crosses a drawing-context boundary through " + EntityLabel(target),
                     {referrer, target}, {context, owner});
    }

    // A reference to an entity of a drawing context: live, of `kind`, and in
    // the referrer's context.
    Result CheckLocal(EntityId target, EntityKind kind, EntityId referrer, std::uint64_t context) const {
        // Liveness goes first so that a missing or deleted target is reported as an invalid
        // reference and not as a crossed context boundary.
        if (Result error = CheckReference(target, kind, referrer, context)) return error;
        return CheckSameContext(target, referrer, context);
    }

    // Calls `fn` for each entry of `list` of `context` that is not skipped as
    // deleted. In a whole-model run a long list is cut into chunks checked
    // side by side (ParallelChunks.h): `fn` may only write what belongs to the
    // entry it is given. The error reported is the one of the first failing
    // entry in list order, as a run through the list in order would report it.
    template <typename Fn>
    Result EachEntry(std::uint64_t context, EntityList list, const Fn& fn) const {
        const std::vector<std::uint64_t>& ids = scope_ != nullptr
                                                    ? scope_->entries.at(context)[static_cast<std::size_t>(list)]
                                                    : state_.contexts[context].List(list);
        const auto run = [&](std::size_t begin, std::size_t end) -> Result {
            for (std::size_t i = begin; i < end; ++i) {
                // Skipping here concerns list entries only. A live entity that still refers to a
                // deleted one fails in CheckReference.
                if (SkippedAsDeleted(ids[i])) continue;
                if (Result error = fn(EntityId{ids[i]})) return error;
            }
            return std::nullopt;
        };
        // A scoped run stays on the calling thread, because claims made through OwnerEntry may
        // insert into the shared map.
        if (scope_ != nullptr) return run(0, ids.size());
        return FirstOfChunks<Result>(ids.size(), run);
    }

    // ---- pass 1: membership ----

    Result ClaimContext(std::uint64_t c) {
        auto claim_all = [&](EntityList list, EntityKind kind) {
            return EachEntry(c, list, [&](EntityId id) { return ClaimEntity(id, kind, c); });
        };
        Result error = EachEntry(c, EntityList::Vertices, [&](EntityId id) -> Result {
            if (Result claim = ClaimEntity(id, EntityKind::Vertex, c)) return claim;
            // The claim above has proved that this is a live vertex, so the pointer is not null.
            // Reading the position before the claim would lose that guarantee.
            const cgmath::Point3<double>& position = Live<VertexData>(id, EntityKind::Vertex)->position;
            // Non-finite values are separated from finite ones beyond the limit: the first is
            // reported as a geometry error, the second as unsupported.
            if (!cgmath::IsFinite(position)) {
                return Error(ModelError::kGeometry, EntityLabel(id) + " has a non-finite position", {id}, {c});
            }
            if (cgmath::IsWithinCoordinateLimit(position)) return std::nullopt;
            return Error(ModelError::kUnsupported, cgmath::kCoordinateLimitMessage, {id}, {c});
        });
        if (error) return error;
        if ((error = claim_all(EntityList::Edges, EntityKind::Edge))) return error;
        error = EachEntry(c, EntityList::Guides, [&](EntityId id) -> Result {
            if (Result claim = ClaimEntity(id, EntityKind::Guide, c)) return claim;
            const GuideData& guide = *Live<GuideData>(id, EntityKind::Guide);
            // The square needs its own finiteness test, since finite components can overflow: a
            // component of 1e200 squares to infinity. With the minimum of 1e-24, a length of 2e-12
            // (square 4e-24) passes and 5e-13 (square 2.5e-25) is refused.
            const double squared = cgmath::LengthSquared(guide.direction);
            if (cgmath::IsFinite(guide.position) && cgmath::IsFinite(guide.direction) && std::isfinite(squared) &&
                (squared == 0 || squared >= kMinGuideDirectionSquared)) {
                // Only the position is held to the coordinate limit; the direction just has to be
                // finite and either zero or long enough.
                if (cgmath::IsWithinCoordinateLimit(guide.position)) return std::nullopt;
                return Error(ModelError::kUnsupported, cgmath::kCoordinateLimitMessage, {id}, {c});
            }
            return Error(ModelError::kGeometry, EntityLabel(id) + " has non-finite guide geometry", {id}, {c});
        });
        if (error) return error;
        error = EachEntry(c, EntityList::Curves, [&](EntityId id) -> Result {
            // This list mixes two kinds, so the kind is read from the slot instead of being fixed
            // by the list, and anything other than the two curve kinds is refused here.
            const EntitySlot* slot = Slot(id);
            if (slot == nullptr ||
                (slot->kind != KindValue(EntityKind::Curve) && slot->kind != KindValue(EntityKind::ArcCurve))) {
                return Error(ModelError::kInvalidArgument, "drawing context contains an invalid curve", {id}, {c});
            }
            // Passing the slot's own kind makes the kind comparison in ClaimEntity succeed
            // trivially, so the test above is the one that keeps other kinds out. Deletion and
            // payload are still checked by the claim.
            return ClaimEntity(id, static_cast<EntityKind>(slot->kind), c);
        });
        if (error) return error;
        if ((error = claim_all(EntityList::EdgeUses, EntityKind::EdgeUse))) return error;
        if ((error = claim_all(EntityList::Loops, EntityKind::Loop))) return error;
        if ((error = claim_all(EntityList::Faces, EntityKind::Face))) return error;
        if ((error = claim_all(EntityList::ComponentInstances, EntityKind::ComponentInstance))) return error;
        return claim_all(EntityList::Groups, EntityKind::Group);
    }

    // ---- pass 2: references and topology ----

    Result CheckContext(std::uint64_t c) const {
        // Edges go first because loops and curves follow edge endpoints, then edge uses before the
        // loops that chain them, and loops before the faces built from them. Vertices and guides
        // do not appear here, as pass 1 finishes with them.
        Result error = EachEntry(c, EntityList::Edges, [&](EntityId id) { return CheckEdge(id, c); });
        if (error) return error;
        error = EachEntry(c, EntityList::EdgeUses, [&](EntityId id) -> Result {
            const EdgeUseData& use = *Live<EdgeUseData>(id, EntityKind::EdgeUse);
            // Only the three targets are checked one by one here. Whether the use, its loop and
            // its face agree with each other is tested in CheckLoop.
            if (Result e = CheckLocal(use.edge, EntityKind::Edge, id, c)) return e;
            if (Result e = CheckLocal(use.loop, EntityKind::Loop, id, c)) return e;
            return CheckLocal(use.face, EntityKind::Face, id, c);
        });
        if (error) return error;
        if ((error = EachEntry(c, EntityList::Loops, [&](EntityId id) { return CheckLoop(id, c); }))) {
            return error;
        }
        if ((error = EachEntry(c, EntityList::Faces, [&](EntityId id) { return CheckFace(id, c); }))) {
            return error;
        }
        if ((error = EachEntry(c, EntityList::Curves, [&](EntityId id) { return CheckCurve(id, c); }))) {
            return error;
        }
        error = EachEntry(c, EntityList::ComponentInstances, [&](EntityId id) { return CheckPlacement(id, c); });
        if (error) return error;
        return EachEntry(c, EntityList::Groups, [&](EntityId id) { return CheckPlacement(id, c); });
    }

    Result CheckEdge(EntityId id, std::uint64_t c) const {
        const EdgeData& edge = *Live<EdgeData>(id, EntityKind::Edge);
        if (Result e = CheckLocal(edge.start, EntityKind::Vertex, id, c)) return e;
        if (Result e = CheckLocal(edge.end, EntityKind::Vertex, id, c)) return e;
        // This compares ids, not positions, so two different vertices at the same point pass this
        // test.
        if (edge.start == edge.end) {
            return Error(ModelError::kGeometry, EntityLabel(id) + " has identical endpoints", {id, edge.start}, {c});
        }
        if (edge.material) return CheckReference(*edge.material, EntityKind::Material, id, c);
        return std::nullopt;
    }

    // Walks the uses in order and requires each to start where the last one ended. With edges A-B,
    // C-B (reversed) and C-A, the walk runs A to B, B to C, C to A: the starts are A, B, C and the
    // last end equals the first start.
    Result CheckLoop(EntityId id, std::uint64_t c) const {
        const LoopData& loop = *Live<LoopData>(id, EntityKind::Loop);
        // Besides refusing loops that are too short, this ensures that the walk below runs at
        // least once, so `previous_end` holds a value when it is dereferenced after the walk.
        if (loop.edge_uses.size() < 3) {
            return Error(ModelError::kGeometry, EntityLabel(id) + " has fewer than three edge uses", {id}, {c});
        }
        if (Result e = CheckLocal(loop.face, EntityKind::Face, id, c)) return e;
        // The start vertices, on the stack for the usual short loop.
        std::array<EntityId, kInlineLoopUses> inline_starts;
        // Stays empty, and so allocates nothing, for up to 16 uses; the seventeenth makes the loop
        // switch to this buffer. Emptiness is then what selects between the two buffers.
        std::vector<EntityId> long_starts;
        if (loop.edge_uses.size() > kInlineLoopUses) long_starts.resize(loop.edge_uses.size());
        EntityId* const starts = long_starts.empty() ? inline_starts.data() : long_starts.data();
        std::size_t start_count = 0;
        std::optional<EntityId> previous_end;
        EntityId first_start;
        for (EntityId use_id : loop.edge_uses) {
            if (Result e = CheckLocal(use_id, EntityKind::EdgeUse, id, c)) return e;
            const EdgeUseData& use = *Live<EdgeUseData>(use_id, EntityKind::EdgeUse);
            // The loop names its uses and each use names its loop and face. Both directions must
            // agree, or walking from one side would give another topology than walking from the
            // other.
            if (use.loop != id || use.face != loop.face) {
                return Error(ModelError::kGeometry, EntityLabel(use_id) + " has inconsistent loop or face ownership",
                             {id, use_id}, {c});
            }
            // The use's edge passed pass 2 in this context: it is a live edge
            // whose endpoints are live vertices here.
            const EdgeData* edge = Live<EdgeData>(use.edge, EntityKind::Edge);
            if (edge == nullptr) return CheckReference(use.edge, EntityKind::Edge, use_id, c);
            // A reversed use runs along its edge from end to start, so the endpoints are swapped
            // before they are chained.
            const EntityId start = use.reversed != 0 ? edge->end : edge->start;
            const EntityId end = use.reversed != 0 ? edge->start : edge->end;
            if (previous_end && *previous_end != start) {
                return Error(ModelError::kGeometry, EntityLabel(id) + " is disconnected", {id, use_id}, {c});
            }
            // `previous_end` is empty only on the first use, so this stores the point the last use
            // has to return to.
            if (!previous_end) first_start = start;
            previous_end = end;
            starts[start_count++] = start;
        }
        if (*previous_end != first_start) return Error(ModelError::kGeometry, EntityLabel(id) + " is open", {id}, {c});
        // The walk order is no longer needed, so the starts can be sorted to bring duplicates
        // together. The loop A-B, B-A, A-B, B-A is closed and has four uses but only two distinct
        // starts, so it is refused; a repeated vertex is accepted while three distinct ones
        // remain.
        std::sort(starts, starts + start_count);
        if (std::unique(starts, starts + start_count) - starts < 3) {
            return Error(ModelError::kGeometry, EntityLabel(id) + " is degenerate", {id}, {c});
        }
        return std::nullopt;
    }

    Result CheckFace(EntityId id, std::uint64_t c) const {
        const FaceData& face = *Live<FaceData>(id, EntityKind::Face);
        if (face.loops.empty()) return Error(ModelError::kGeometry, EntityLabel(id) + " has no outer loop", {id}, {c});
        for (EntityId loop_id : face.loops) {
            if (Result e = CheckLocal(loop_id, EntityKind::Loop, id, c)) return e;
            // The loop has to name this face as its parent, so one loop cannot be listed by two
            // faces: it would fail for at least one of them.
            if (Live<LoopData>(loop_id, EntityKind::Loop)->face != id) {
                return Error(ModelError::kGeometry, EntityLabel(loop_id) + " has an inconsistent parent face",
                             {id, loop_id}, {c});
            }
        }
        if (face.front_material) {
            if (Result e = CheckReference(*face.front_material, EntityKind::Material, id, c)) return e;
        }
        if (face.back_material) {
            if (Result e = CheckReference(*face.back_material, EntityKind::Material, id, c)) return e;
        }
        // Runs last, once every loop of the face is known to be live, in this context and owned by
        // this face.
        return ValidateFaceHoles(state_, id, c, strict_ ? 1 : 0);
    }

    Result CheckCurve(EntityId id, std::uint64_t c) const {
        const EntitySlot& slot = *Slot(id);
        const std::vector<EntityId>* edges = nullptr;
        if (const auto* curve = std::get_if<CurveData>(&slot.payload)) edges = &curve->edges;
        if (const auto* arc = GetPayloadIf<ArcCurveData>(&slot.payload)) edges = &arc->edges;
        const EdgeData* previous = nullptr;
        // `edges` is set by one of the two lines above, because pass 1 admitted only the two curve
        // kinds with a matching payload. A curve without edges passes this loop without an error.
        for (EntityId edge_id : *edges) {
            if (Result e = CheckLocal(edge_id, EntityKind::Edge, id, c)) return e;
            const EdgeData& edge = *Live<EdgeData>(edge_id, EntityKind::Edge);
            if (edge.curve != id) {
                return Error(ModelError::kGeometry, EntityLabel(edge_id) + " has inconsistent curve membership",
                             {id, edge_id}, {c});
            }
            // Unlike loops, curves have no reversed flag, so the edges must run head to tail in
            // their stored direction: 1-2 followed by 3-2 is disconnected. The curve need not
            // close.
            if (previous != nullptr && edge.start != previous->end) {
                return Error(ModelError::kGeometry, EntityLabel(id) + " has disconnected edges", {id, edge_id}, {c});
            }
            previous = &edge;
        }
        return std::nullopt;
    }

    // A placed definition must also be in the model-wide definition list, so
    // that the definition pass checks its context before any walk follows it.
    Result CheckPlacement(EntityId id, std::uint64_t c) const {
        // Component instances and groups share this payload type, so the slot's kind picks the one
        // to look up and a single check serves both lists.
        const PlacementData& placement = *Live<PlacementData>(id, static_cast<EntityKind>(Slot(id)->kind));
        // The order matters: IsListedDefinition indexes a per-slot table without a range check, so
        // IsLive must have accepted the id first.
        if (!IsLive(placement.definition, EntityKind::ComponentDefinition) ||
            !IsListedDefinition(placement.definition)) {
            return Error(ModelError::kInvalidArgument, EntityLabel(id) + " references an invalid component definition",
                         {id, placement.definition}, {c});
        }
        if (placement.material && !IsLive(*placement.material, EntityKind::Material)) {
            return Error(ModelError::kInvalidArgument, EntityLabel(id) + " references an invalid material",
                         {id, *placement.material}, {c});
        }
        if (!placement.transform.IsFiniteInvertible()) {
            return Error(ModelError::kUnsupported, EntityLabel(id) + " has a non-finite or singular transform",
                         {id, placement.definition}, {c});
        }
        if (!cgmath::IsWithinCoordinateLimit(placement.transform)) {
            return Error(ModelError::kUnsupported, cgmath::kCoordinateLimitMessage, {id, placement.definition}, {c});
        }
        return std::nullopt;
    }

    // ---- pass 3: definitions ----

    // The drawing context a placement opens (validated by pass 2 and the list check).
    std::optional<std::uint64_t> PlacedContext(std::uint64_t placement_id) const {
        // Returns nothing, not an error, for a placement that leads nowhere, and the walks simply
        // pass over it. Context 0 is the root and never counts as a placed context.
        const EntitySlot* slot = Slot(EntityId{placement_id});
        const auto* placement = slot != nullptr ? GetPayloadIf<PlacementData>(&slot->payload) : nullptr;
        if (placement == nullptr) return std::nullopt;
        const auto* definition = Live<ComponentDefinitionData>(placement->definition, EntityKind::ComponentDefinition);
        if (definition == nullptr || definition->context == 0 || definition->context >= state_.contexts.size()) {
            return std::nullopt;
        }
        return definition->context;
    }

    // Works in four steps: map each context to its one definition, walk the placements depth-first
    // for cycles while gathering heights and copy counts, check the nesting limit, then add up the
    // copies reached from the root.
    Result ValidateCycles() {
        const std::size_t count = state_.contexts.size();
        std::vector<std::uint64_t> owner(count, kNone);
        for (std::uint64_t id : state_.definition_list) {
            const EntitySlot* slot = Slot(EntityId{id});
            // Only a slot marked deleted is skipped. An id without a slot falls through to the
            // null test below and is reported.
            if (slot != nullptr && slot->deleted != 0) continue;
            const auto* definition = Live<ComponentDefinitionData>(EntityId{id}, EntityKind::ComponentDefinition);
            if (definition == nullptr) {
                return Error(ModelError::kInvalidArgument, "model contains an invalid component definition",
                             {EntityId{id}}, {});
            }
            // Context 0 is the root, so no definition may own it. The upper bound also keeps the
            // index into `owner` within range.
            if (definition->context == 0 || definition->context >= count) {
                return Error(ModelError::kInvalidArgument, EntityLabel(EntityId{id}) + " has an invalid definition context",
                             {EntityId{id}}, {definition->context});
            }
            std::uint64_t& context_owner = owner[definition->context];
            // The same id listed twice is accepted. If definitions 5 and 9 both name context 3,
            // the later of the two in the list is reported, with 3 as the related context.
            if (context_owner != kNone && context_owner != id) {
                return Error(ModelError::kInvalidArgument,
                             EntityLabel(EntityId{id}) + " shares its drawing context with " +
                                 EntityLabel(EntityId{context_owner}),
                             {EntityId{id}, EntityId{context_owner}}, {definition->context});
            }
            context_owner = id;
        }

        // Depth-first over placements with an explicit stack (the nesting is
        // not yet known to be bounded). height = longest chain of placements below.
        enum : std::uint8_t { kUnvisited = 0, kOnPath = 1, kDone = 2 };
        // One suspended context on the current path; `position` is the next placement to look at
        // when the walk comes back to it.
        struct Frame {
            std::uint64_t context;
            std::size_t position;  // over the instances, then the groups
        };
        // Indexed by context, not by definition. kOnPath marks exactly the contexts now on the
        // stack, which is what tells a cycle from a definition that is merely placed twice.
        std::vector<std::uint8_t> visit(count, kUnvisited);
        std::vector<std::size_t> height(count, 0);
        // copies = occurrences of contexts that a context's placements make, nested ones included.
        std::vector<std::uint64_t> copies(count, 0);
        std::vector<Frame> stack;
        // The root is left out because PlacedContext never returns 0, so it cannot be part of a
        // cycle. Starting from each other context also covers definitions that nothing places.
        for (std::uint64_t start = 1; start < count; ++start) {
            if (visit[start] != kUnvisited) continue;
            visit[start] = kOnPath;
            stack.push_back({start, 0});
            while (!stack.empty()) {
                // This reference lasts only until the stack is pushed or popped. That is why the
                // context is copied into `finished` before the pop, and nothing uses `frame` after
                // the push below.
                Frame& frame = stack.back();
                const DrawingContextData& data = state_.contexts[frame.context];
                const auto& instances = data.List(EntityList::ComponentInstances);
                const auto& groups = data.List(EntityList::Groups);
                if (frame.position == instances.size() + groups.size()) {
                    visit[frame.context] = kDone;
                    const std::uint64_t finished = frame.context;
                    stack.pop_back();
                    if (!stack.empty()) {
                        std::size_t& parent = height[stack.back().context];
                        // If A places B and B places C, then C has height 0, B gets 1 and A gets
                        // 2. Taking the maximum keeps the longest chain when a context has several
                        // placements.
                        parent = std::max(parent, height[finished] + 1);
                        AddPlacedCopies(copies[stack.back().context], copies[finished]);
                    }
                    continue;
                }
                // The position moves on before the walk descends, so the return to this frame
                // continues with the next placement instead of entering the same one again.
                const std::size_t position = frame.position++;
                const std::uint64_t placement =
                    position < instances.size() ? instances[position] : groups[position - instances.size()];
                if (SkippedAsDeleted(placement)) continue;
                const std::optional<std::uint64_t> next = PlacedContext(placement);
                if (!next) continue;
                // A finished context is not walked again; its height and copies are final and are
                // reused. Copies are added once for each placement, so a definition placed twice
                // counts twice.
                if (visit[*next] == kDone) {
                    height[frame.context] = std::max(height[frame.context], height[*next] + 1);
                    AddPlacedCopies(copies[frame.context], copies[*next]);
                } else if (visit[*next] == kOnPath) {
                    // The target is still on the stack, so it contains the current placement
                    // directly or through other definitions. If context 1 places 2 and 2 places 1,
                    // the walk finds 1 on the path while it is in 2.
                    return Error(ModelError::kDefinitionCycle,
                                 "component definition cycle reaches " + EntityLabel(EntityId{owner[*next]}),
                                 {EntityId{owner[*next]}}, {*next});
                } else {
                    visit[*next] = kOnPath;
                    stack.push_back({*next, 0});
                }
            }
        }

        for (std::uint64_t c = 1; c < count; ++c) {
            // The context itself counts as a level: height 2 means three levels. Contexts without
            // a definition from the list are passed over, since there is no entity to name in the
            // error.
            if (owner[c] == kNone || height[c] + 1 <= kMaxDefinitionNesting) continue;
            return Error(ModelError::kUnsupported,
                         fmt::format("{} nests component definitions more than {} levels deep",
                                     EntityLabel(EntityId{owner[c]}), kMaxDefinitionNesting),
                         {EntityId{owner[c]}}, {c});
        }

        // The walk above skipped the root, so its placements are added here, when every other
        // context has its final count. Copies inside definitions that the root does not reach do
        // not count.
        std::uint64_t placed = 0;
        const DrawingContextData& root = state_.contexts[0];
        for (const EntityList list : {EntityList::ComponentInstances, EntityList::Groups}) {
            for (const std::uint64_t placement : root.List(list)) {
                if (SkippedAsDeleted(placement)) continue;
                if (const std::optional<std::uint64_t> next = PlacedContext(placement)) {
                    AddPlacedCopies(placed, copies[*next]);
                }
            }
        }
        if (placed > kMaxPlacedCopies) {
            return Error(ModelError::kUnsupported, PlacedCopiesMessage(placed), {}, {});
        }
        return std::nullopt;
    }

    const ModelState& state_;
    const bool strict_;
    // Not owned, so it must outlive the validator; null selects a whole run.
    const ValidationScope* scope_;
    std::vector<std::uint64_t> owners_;            // per slot: the claiming context (whole run)
    std::vector<std::uint8_t> listed_definition_;  // per slot: in the model-wide definition list (whole run)
    std::unordered_map<std::uint64_t, std::uint64_t> scoped_owners_;  // claimed id -> context (scoped run)
    bool definitions_sorted_ = true;
};

}  // namespace

std::optional<ModelError> ValidateModel(const ModelState& state, bool strict) {
    // Each call builds a fresh validator, so claims never carry over from one run to the next.
    return ModelValidator(state, strict).Validate();
}

// Uses the innermost history log to find what changed and validates only that, or the whole model
// when the scope says it cannot be narrowed.
std::optional<ModelError> ValidateChanges(ModelState& state, bool strict) {
    const ValidationScope scope = CollectValidationScope(state, state.history->InnermostLog());
    std::optional<ModelError> answer =
        scope.whole ? ValidateModel(state, strict) : ModelValidator(state, strict, &scope).Validate();
    // The additional whole-model run takes place only if this thread has a witness set, which then
    // receives both results to compare.
    if (const ValidationWitness& witness = ValidationWitnessOfThread()) witness(answer, ValidateModel(state, strict));
    return answer;
}

// Returns a reference so that callers can set or clear the witness in place; as each thread has
// its own, doing so leaves validation on other threads alone.
ValidationWitness& ValidationWitnessOfThread() {
    thread_local ValidationWitness witness;
    return witness;
}

}  // namespace model::detail
