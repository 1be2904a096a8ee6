// Comparing two models that took the same edits along different paths: the
// whole entity table slot for slot, the context lists and the change bits of
// every undo entry, for the differential tests of local edit paths.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "model/Model.h"
#include "model/src/ModelState.h"
#include "model/src/OperationHistory.h"

namespace model_test {

// Equal, or holding the same bits (a refused edit may leave the same
// non-finite position in both models).
inline bool SamePoint(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    return a == b || (bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z));
}

inline bool SamePayload(const model::detail::EntityPayload& a, const model::detail::EntityPayload& b) {
    using namespace model::detail;
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b);
            if constexpr (std::is_same_v<T, VertexData>) {
                return SamePoint(left.position, right.position);
            } else if constexpr (std::is_same_v<T, EdgeData>) {
                return left.start == right.start && left.end == right.end && left.material == right.material &&
                       left.curve == right.curve && left.soft == right.soft && left.smooth == right.smooth &&
                       left.hidden == right.hidden;
            } else if constexpr (std::is_same_v<T, CurveData>) {
                return left.edges == right.edges;
            } else if constexpr (std::is_same_v<T, OutOfLine<ArcCurveData>>) {
                return left->edges == right->edges && left->center == right->center && left->radius == right->radius &&
                       left->start_angle == right->start_angle && left->end_angle == right->end_angle &&
                       left->full_circle == right->full_circle;
            } else if constexpr (std::is_same_v<T, EdgeUseData>) {
                return left.edge == right.edge && left.reversed == right.reversed && left.loop == right.loop &&
                       left.face == right.face;
            } else if constexpr (std::is_same_v<T, LoopData>) {
                return left.edge_uses == right.edge_uses && left.face == right.face;
            } else if constexpr (std::is_same_v<T, FaceData>) {
                return left.loops == right.loops && left.front_material == right.front_material &&
                       left.back_material == right.back_material && left.hidden == right.hidden;
            } else if constexpr (std::is_same_v<T, OutOfLine<PlacementData>>) {
                return left->name == right->name && left->definition == right->definition &&
                       left->transform == right->transform && left->material == right->material &&
                       left->hidden == right->hidden;
            } else if constexpr (std::is_same_v<T, ComponentDefinitionData>) {
                return left.name == right.name && left.context == right.context;
            } else {
                return true;  // materials and guides: made only by the builder here
            }
        },
        a);
}

// What a comparison may pass over.
enum class Leniency {
    None,
    // The curve an edge deleted in both models still names: nothing reads it, and no undo or
    // redo can bring the edge back while the curve's dissolution stands.
    CurveOfDeletedEdges,
};

// Empty when both models hold the same entities, lists and undo entries.
inline std::string Difference(const model::Model& local, const model::Model& reference,
                              Leniency leniency = Leniency::None) {
    const model::detail::ModelState& l = *local.GetState();
    const model::detail::ModelState& r = *reference.GetState();
    if (l.entities.size() != r.entities.size()) {
        return "entity count " + std::to_string(l.entities.size()) + " against " + std::to_string(r.entities.size());
    }
    for (std::uint64_t id = 0; id < l.entities.size(); ++id) {
        const model::detail::EntitySlot* a = l.FindSlot(model::EntityId{id});
        const model::detail::EntitySlot* b = r.FindSlot(model::EntityId{id});
        if ((a == nullptr) != (b == nullptr)) return "slot " + std::to_string(id) + " present in one model only";
        if (a == nullptr) continue;
        bool same = a->kind == b->kind && a->deleted == b->deleted && SamePayload(a->payload, b->payload);
        if (!same && leniency == Leniency::CurveOfDeletedEdges && a->kind == b->kind && a->deleted != 0 &&
            b->deleted != 0 && std::holds_alternative<model::detail::EdgeData>(a->payload)) {
            model::detail::EdgeData left = std::get<model::detail::EdgeData>(a->payload);
            left.curve = std::get<model::detail::EdgeData>(b->payload).curve;
            same = SamePayload(left, b->payload);
        }
        if (!same) {
            return "slot " + std::to_string(id) + " (kind " + std::to_string(a->kind) + ") differs";
        }
    }
    if (l.contexts.size() != r.contexts.size()) return "context count differs";
    for (std::size_t c = 0; c < l.contexts.size(); ++c) {
        if (l.contexts[c].live != r.contexts[c].live || l.contexts[c].lists != r.contexts[c].lists) {
            return "lists of context " + std::to_string(c) + " differ";
        }
    }
    const auto& le = l.history->entries;
    const auto& re = r.history->entries;
    if (le.size() != re.size() || l.history->position != r.history->position) return "undo histories differ";
    for (std::size_t k = 0; k < le.size(); ++k) {
        if (le[k].change_flags != re[k].change_flags || le[k].context_flags != re[k].context_flags ||
            le[k].touched_contexts != re[k].touched_contexts) {
            return "change bits of undo entry " + std::to_string(k) + " differ";
        }
    }
    return {};
}

}  // namespace model_test
