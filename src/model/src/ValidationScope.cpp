// Collecting the entities a validation after an edit has to check, from the
// edit's change log through the references the validator's checks read.
#include "model/src/ValidationScope.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "model/src/ChangeLog.h"

namespace model::detail {
namespace {

constexpr std::array kClaimLists = {EntityList::Vertices, EntityList::Guides,   EntityList::Edges,
                                    EntityList::Curves,   EntityList::EdgeUses, EntityList::Loops,
                                    EntityList::Faces,    EntityList::ComponentInstances, EntityList::Groups};

bool IsClaimList(std::int32_t list) {
    return std::any_of(kClaimLists.begin(), kClaimLists.end(),
                       [&](EntityList claim) { return static_cast<std::int32_t>(claim) == list; });
}

class ScopeCollector {
public:
    ScopeCollector(ModelState& state, const ChangeLog& changes) : state_(state), changes_(changes) {}

    ValidationScope Collect() {
        ValidationScope scope;
        std::vector<std::uint64_t> changed;
        logged_.reserve(changes_.slot_changes.size());
        for (const auto& [id, change] : changes_.slot_changes) {
            logged_.push_back({id, change.before ? &*change.before : nullptr, !change.before});
            if (!change.before) continue;
            changed.push_back(id);
            for (const std::uint32_t kind : {change.before->kind, Kind(id)}) {
                if (kind == KindValue(EntityKind::Material) || kind == KindValue(EntityKind::ComponentDefinition)) {
                    scope.whole = true;
                }
            }
        }
        // One pass over the memberships also places the listings the log
        // added (see Place).
        std::array<std::vector<std::uint64_t>, kContextListCount>* placed = nullptr;
        for (const auto& [key, change] : changes_.membership_changes) {
            if (key.list == static_cast<std::int32_t>(EntityList::ComponentDefinitions) ||
                key.list == static_cast<std::int32_t>(EntityList::Materials)) {
                if (!IsCreated(key.id)) scope.whole = true;
                continue;
            }
            if (key.list != static_cast<std::int32_t>(EntityList::Elements)) changed.push_back(key.id);
            if (!IsClaimList(key.list)) continue;
            if (hints_.empty() || hints_.back() != key.context) {
                hints_.push_back(key.context);
                placed = nullptr;
            }
            if (change.after != 0) {
                if (placed == nullptr) placed = &scope.entries[key.context];
                (*placed)[static_cast<std::size_t>(key.list)].push_back(key.id);
            }
            if (change.before != 0) listed_before_.insert(key.id);
        }
        if (scope.whole) {
            scope.entries.clear();
            return scope;
        }
        reached_.reserve(changed.size());
        for (const std::uint64_t id : changed) Reach(id);
        CloseOverReferrers();
        Place(scope);
        return scope;
    }

private:
    // What the log says of a reached id, read once: the closure and the
    // placement below ask again for every referrer.
    struct Reached {
        const EntitySlot* before = nullptr;  // as it was; nullptr when created
        bool created = false;
    };

    const EntitySlot* Current(std::uint64_t id) const { return state_.FindSlot(EntityId{id}); }
    Reached Look(std::uint64_t id) const {
        const auto it = std::lower_bound(logged_.begin(), logged_.end(), id,
                                         [](const Logged& entry, std::uint64_t key) { return entry.id < key; });
        if (it == logged_.end() || it->id != id) return {Current(id), false};
        return {it->before, it->created};
    }
    const EntitySlot* Before(std::uint64_t id) const {
        const auto it = reached_.find(id);
        return it != reached_.end() ? it->second.before : Look(id).before;
    }
    bool IsCreated(std::uint64_t id) const {
        const auto it = reached_.find(id);
        return it != reached_.end() ? it->second.created : Look(id).created;
    }
    std::uint32_t Kind(std::uint64_t id) const {
        const EntitySlot* slot = Current(id);
        return slot != nullptr ? slot->kind : ~0U;
    }

    // Calls `fn` with the payload of `id` as it is and as it was, where it is a `T`.
    template <typename T, typename Fn>
    void EachImage(std::uint64_t id, Fn&& fn) const {
        for (const EntitySlot* slot : {Current(id), Before(id)}) {
            if (slot == nullptr) continue;
            if (const T* data = std::get_if<T>(&slot->payload)) fn(*data);
        }
    }

    // Entities the log created are neither kept nor followed: whatever reads
    // one refers to it, so was written after it came to be and is in the log,
    // reached on its own; and the placement finds them by their new listings.
    void Reach(std::uint64_t id) {
        const Reached look = Look(id);
        if (look.created) return;
        const auto [at, inserted] = reached_.try_emplace(id, look);
        if (!inserted) return;
        for (const EntitySlot* slot : {Current(id), at->second.before}) {
            if (slot == nullptr) continue;
            switch (static_cast<EntityKind>(slot->kind)) {
                case EntityKind::Vertex: vertices_.push_back(id); break;
                case EntityKind::Edge: edges_.push_back(id); break;
                case EntityKind::EdgeUse: uses_.push_back(id); break;
                case EntityKind::Loop: loops_.push_back(id); break;
                case EntityKind::Face: faces_.push_back(id); break;
                default: break;
            }
        }
    }

    // Referrers whose checks read a reached entity: edges at reached vertices;
    // loops of reached faces; uses of reached edges and loops; loops and faces
    // of reached uses and loops; curves of reached edges.
    void CloseOverReferrers() {
        TopologyIndex& index = state_.topology;
        index.Update(state_);
        for (const std::uint64_t vertex : std::vector<std::uint64_t>(vertices_)) {
            for (const std::uint64_t id : index.Links(vertex)) {
                const EntitySlot* slot = state_.FindLiveSlot(EntityId{id});
                const auto* edge = slot != nullptr ? std::get_if<EdgeData>(&slot->payload) : nullptr;
                if (edge != nullptr && (edge->start.value == vertex || edge->end.value == vertex)) Reach(id);
            }
        }
        for (const std::uint64_t face : std::vector<std::uint64_t>(faces_)) {
            EachImage<FaceData>(face, [&](const FaceData& data) {
                for (const EntityId loop : data.loops) Reach(loop.value);
            });
        }
        for (const std::uint64_t edge : std::vector<std::uint64_t>(edges_)) {
            for (const std::uint64_t id : index.Links(edge)) {
                const EntitySlot* slot = state_.FindLiveSlot(EntityId{id});
                const auto* use = slot != nullptr ? std::get_if<EdgeUseData>(&slot->payload) : nullptr;
                if (use != nullptr && use->edge.value == edge) Reach(id);
            }
            EachImage<EdgeData>(edge, [&](const EdgeData& data) {
                if (data.curve) Reach(data.curve->value);
            });
        }
        for (const std::uint64_t loop : std::vector<std::uint64_t>(loops_)) {
            EachImage<LoopData>(loop, [&](const LoopData& data) {
                for (const EntityId use : data.edge_uses) Reach(use.value);
            });
        }
        for (const std::uint64_t use : std::vector<std::uint64_t>(uses_)) {
            EachImage<EdgeUseData>(use, [&](const EdgeUseData& data) {
                Reach(data.loop.value);
                Reach(data.face.value);
            });
        }
        for (const std::uint64_t loop : std::vector<std::uint64_t>(loops_)) {
            EachImage<LoopData>(loop, [&](const LoopData& data) { Reach(data.face.value); });
        }
    }

    // Every reached id at every list of its context that holds it: the
    // listings the log added, and the one it kept (an entity live before the
    // change was listed once; one deleted before may be listed anywhere).
    void Place(ValidationScope& scope) {
        std::vector<std::uint64_t>& hints = hints_;
        const std::unordered_set<std::uint64_t>& listed_before = listed_before_;
        std::sort(hints.begin(), hints.end());
        hints.erase(std::unique(hints.begin(), hints.end()), hints.end());
        for (const auto& [id, reached] : reached_) {
            if (reached.created) continue;
            const EntitySlot* before = reached.before;
            if (before == nullptr) continue;
            const bool anywhere = before->deleted != 0;
            if (!anywhere && listed_before.contains(id)) continue;
            std::vector<EntityList> lists;
            if (anywhere) {
                lists.assign(kClaimLists.begin(), kClaimLists.end());
            } else if (const std::optional<EntityList> list = ContextListOf(before->kind)) {
                lists.push_back(*list);
            }
            const auto kept = [&](std::uint64_t context, EntityList list) {
                if (context >= state_.contexts.size() || !ListContains(state_.contexts[context].List(list), id)) {
                    return false;
                }
                return !changes_.membership_changes.contains(MembershipKey{context, static_cast<std::int32_t>(list), id});
            };
            bool found = false;
            for (const EntityList list : lists) {
                for (const std::uint64_t context : hints) {
                    if (found && !anywhere) break;
                    if (kept(context, list)) {
                        scope.entries[context][static_cast<std::size_t>(list)].push_back(id);
                        found = true;
                    }
                }
                for (std::uint64_t context = 0; context < state_.contexts.size(); ++context) {
                    if (found && !anywhere) break;
                    if (std::binary_search(hints.begin(), hints.end(), context)) continue;
                    if (kept(context, list)) {
                        scope.entries[context][static_cast<std::size_t>(list)].push_back(id);
                        found = true;
                    }
                }
            }
        }
        for (auto& [context, lists] : scope.entries) {
            for (std::vector<std::uint64_t>& ids : lists) {
                std::sort(ids.begin(), ids.end());
                ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            }
        }
    }

    ModelState& state_;
    const ChangeLog& changes_;
    // The log's slot changes in id order, searched by halving: a flat copy
    // of the map's order that every reach and referrer looks into.
    struct Logged {
        std::uint64_t id = 0;
        const EntitySlot* before = nullptr;  // nullptr when created
        bool created = false;
    };
    std::vector<Logged> logged_;
    std::unordered_map<std::uint64_t, Reached> reached_;
    // From the memberships: the contexts they name (in key order, each run
    // once) and the ids listed somewhere before the log changed that.
    std::vector<std::uint64_t> hints_;
    std::unordered_set<std::uint64_t> listed_before_;
    std::vector<std::uint64_t> vertices_, edges_, uses_, loops_, faces_;
};

}  // namespace

std::optional<EntityList> ContextListOf(std::uint32_t kind) {
    switch (static_cast<EntityKind>(kind)) {
        case EntityKind::Vertex: return EntityList::Vertices;
        case EntityKind::Edge: return EntityList::Edges;
        case EntityKind::Curve:
        case EntityKind::ArcCurve: return EntityList::Curves;
        case EntityKind::Loop: return EntityList::Loops;
        case EntityKind::EdgeUse: return EntityList::EdgeUses;
        case EntityKind::Face: return EntityList::Faces;
        case EntityKind::ComponentInstance: return EntityList::ComponentInstances;
        case EntityKind::Group: return EntityList::Groups;
        case EntityKind::Guide: return EntityList::Guides;
        default: return std::nullopt;
    }
}

ValidationScope CollectValidationScope(ModelState& state, const ChangeLog& changes) {
    return ScopeCollector(state, changes).Collect();
}

}  // namespace model::detail
