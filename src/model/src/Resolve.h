// How kernel code reaches an entity's payload through a handle: the soft slot
// lookup behind every generic query, the resolvers behind every typed accessor,
// and the always-on fatal check that guards them.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "model/Entity.h"
#include "model/Id.h"
#include "model/src/EntitySlot.h"
#include "model/src/ModelState.h"

namespace model::detail {

// Logs "{condition} [{file}:{line}] {message}" at critical level through the
// default logger, flushes it and aborts without unwinding.
[[noreturn]] void CheckFailedMessage(std::string_view condition, std::string_view file, int line,
                                     std::string_view message);

template <typename... Args>
[[noreturn]] void CheckFailed(std::string_view condition, std::string_view file, int line,
                              fmt::format_string<Args...> format, Args&&... args) {
    CheckFailedMessage(condition, file, line, fmt::format(format, std::forward<Args>(args)...));
}

// Fails with "entity <id> does not resolve as its requested type" unless `condition`.
void CheckResolves(bool condition, EntityId id);

// The slot of `id` while the model lives; null when the model is gone, the id
// is invalid or beyond the table. Deleted slots are returned. The temporary
// strong reference is released before returning: the pointer stays valid while
// the model's owner keeps it and the table is not changed.
const EntitySlot* LookupSlot(const std::weak_ptr<ModelState>& model, EntityId id);

// A live slot's payload of type T whose kind is `kind`; the fatal check otherwise.
template <typename T>
const T& Resolve(const std::weak_ptr<ModelState>& model, EntityId id, EntityKind kind) {
    const EntitySlot* slot = LookupSlot(model, id);
    const bool ok = slot != nullptr && slot->deleted == 0 && slot->kind == KindValue(kind) &&
                    HoldsPayload<T>(slot->payload);
    CheckResolves(ok, id);
    return GetPayload<T>(slot->payload);
}

inline const VertexData& ResolveVertex(const std::weak_ptr<ModelState>& m, EntityId id, EntityKind k) {
    return Resolve<VertexData>(m, id, k);
}
inline const GuideData& ResolveGuide(const std::weak_ptr<ModelState>& m, EntityId id, EntityKind k) {
    return Resolve<GuideData>(m, id, k);
}
inline const EdgeData& ResolveEdge(const std::weak_ptr<ModelState>& m, EntityId id, EntityKind k) {
    return Resolve<EdgeData>(m, id, k);
}
inline const ArcCurveData& ResolveArcCurve(const std::weak_ptr<ModelState>& m, EntityId id, EntityKind k) {
    return Resolve<ArcCurveData>(m, id, k);
}
inline const EdgeUseData& ResolveEdgeUse(const std::weak_ptr<ModelState>& m, EntityId id, EntityKind k) {
    return Resolve<EdgeUseData>(m, id, k);
}
inline const LoopData& ResolveLoop(const std::weak_ptr<ModelState>& m, EntityId id, EntityKind k) {
    return Resolve<LoopData>(m, id, k);
}
inline const FaceData& ResolveFace(const std::weak_ptr<ModelState>& m, EntityId id, EntityKind k) {
    return Resolve<FaceData>(m, id, k);
}
inline const ComponentDefinitionData& ResolveComponentDefinition(const std::weak_ptr<ModelState>& m, EntityId id,
                                                                 EntityKind k) {
    return Resolve<ComponentDefinitionData>(m, id, k);
}
// Groups and component instances share one payload.
inline const PlacementData& ResolvePlacement(const std::weak_ptr<ModelState>& m, EntityId id, EntityKind k) {
    return Resolve<PlacementData>(m, id, k);
}
// A material handle of `id` when the payload names one (the id is not checked).
std::optional<Material> OptionalMaterial(const std::weak_ptr<ModelState>& model, const std::optional<EntityId>& id);

inline const MaterialData& ResolveMaterial(const std::weak_ptr<ModelState>& m, EntityId id, EntityKind k) {
    return Resolve<MaterialData>(m, id, k);
}

}  // namespace model::detail
