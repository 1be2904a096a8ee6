// The model builder: appends slots to a fresh state, registers them in their
// context's lists (ids grow, so lists stay sorted without sorting), writes the
// back-links of loops, faces and curves, and keeps the first misuse.
#include "model/ModelBuilder.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "model/src/FaceNormalization.h"
#include "model/src/HugePages.h"
#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"
#include "model/src/ParallelChunks.h"
#include "model/src/Resolve.h"
#include "model/src/edit/RegionFaces.h"

namespace model {

using detail::EntityList;

// The state under construction and the bookkeeping around it. An adding call first checks the
// handles it was given, then creates its entity, lists it in its context and writes the
// back-links. Misuse is recorded instead of returned, so a loader can run straight through and
// learn of the first mistake from Finish, which gives out no model while an error is pending.
// Entities created after a mistake stay in the state, but never reach a finished model.
struct ModelBuilder::Inner {
    std::shared_ptr<detail::ModelState> state;  // null once Finish handed it over
    std::optional<ModelError> pending_error;
    // The entity count when NormalizeHoles last succeeded (the state then
    // passed the strict validation). Every adding call creates an entity, so
    // an equal count at Finish means nothing was added since.
    std::optional<std::uint64_t> validated_entities;

    // Every call but Finish and destruction requires a builder that still
    // builds: a spent (or moved-from) one is a programming error of the loader.
    static detail::ModelState& Building(const std::unique_ptr<Inner>& inner) {
        // A moved-from builder has no Inner at all, while a finished one has an Inner whose state
        // is null; both are caught here.
        if (!inner || !inner->state) {
            detail::CheckFailed("CHECK FAILED: building ", "model/src/ModelBuilder", __LINE__,
                                "model builder used after Finish");
        }
        return *inner->state;
    }

    // First error wins; later ones are dropped.
    void RecordError(std::string message, std::vector<EntityId> ids, std::vector<EntityId> related) {
        // Later misuse often follows from the first, so the message kept is the one nearest the
        // cause. Nothing clears it again.
        if (!pending_error) pending_error = ModelError{ModelError::kInvalidArgument, std::move(message), std::move(ids), std::move(related)};
    }

    // Whether `model` refers to the state being built: the same owner, told
    // without locking (the builder keeps the state alive, so an expired
    // reference is another model's).
    bool Refers(const std::weak_ptr<detail::ModelState>& model) const {
        // Two owners are the same when neither orders before the other.
        return !model.owner_before(state) && !state.owner_before(model) && !model.expired();
    }

    // Ids are slot positions, so one at or past the table's size names nothing here. The owner has
    // to be compared as well, because another model's id can be in range by chance.
    bool Owns(const Entity& handle) const {
        return Refers(handle.GetModelState()) && handle.GetId().IsValid() &&
               handle.GetId().value < state->entities.size();
    }

    // Only records the misuse: the caller carries on and still returns a handle.
    void RequireOwned(const Entity& handle, std::string_view label) {
        if (!Owns(handle)) RecordError(std::string(label) + " uses an entity from another model", {handle.GetId()}, {});
    }

    // No material is a valid choice and passes unchecked.
    void RequireOwned(const std::optional<Material>& material, std::string_view label) {
        if (material) RequireOwned(*material, label);
    }

    // Returns null after recording the error, for a foreign context or an index past the last one.
    // Use the pointer before another definition is added, since that grows the contexts and may
    // move them.
    detail::DrawingContextData* ResolveContext(const Entities& context) {
        if (!Refers(context.GetModelState()) || context.GetIndex() >= state->contexts.size()) {
            RecordError("drawing context does not belong to this model builder", {}, {EntityId{context.GetIndex()}});
            return nullptr;
        }
        return &state->contexts[context.GetIndex()];
    }

    // `record` is one of the payload records; it is made in place in the table.
    template <typename T>
    EntityId CreateEntity(EntityKind kind, T&& record) {
        // The id is the table's size before the append, which is the position the new slot gets.
        // With 7 entities present the new one is id 7 and the size becomes 8.
        const EntityId id{state->entities.size()};
        state->entities.emplace_record(detail::KindValue(kind), std::forward<T>(record));
        return id;
    }

    // Resolves the target and appends `id` to its kind list, then to the
    // elements list when `element`.
    void Register(const Entities& context, EntityId id, EntityList list, bool element) {
        // The entity already exists at this point. With a bad context it stays unlisted, and the
        // recorded error keeps Finish from giving out the model.
        detail::DrawingContextData* data = ResolveContext(context);
        if (data == nullptr) return;
        // The id just created is the largest so far, so appending keeps the list ascending.
        // Registering an older id later would break that order.
        data->List(list).push_back(id.value);
        state->NoteListMembership(context.GetIndex(), list, id.value, true);
        // The elements list mixes edges, faces, instances and groups in the order they were
        // created. Vertices, guides, edge uses, loops and curves are left out of it.
        if (element) data->List(EntityList::Elements).push_back(id.value);
        // Faces given as they are need not be what the edges' regions make.
        if (list == EntityList::Faces) state->SetFacesFollowRegions(context.GetIndex(), false);
    }

    // The payload T of slot `id` when it exists with `kind`; null otherwise.
    template <typename T>
    T* PayloadOf(EntityId id, EntityKind kind) {
        // A handle may name a slot that is absent or of another kind; null lets the back-link
        // writers skip it instead of reading the wrong payload.
        detail::EntitySlot* slot = state->FindSlot(id);
        if (slot == nullptr || slot->kind != detail::KindValue(kind)) return nullptr;
        return std::get_if<T>(&slot->payload);
    }

    // Sets the back-link from each edge to its curve. An edge holds one curve, so a later curve
    // naming the same edge replaces the earlier one.
    void LinkCurve(std::span<const Edge> edges, EntityId curve) {
        for (const Edge& edge : edges) {
            if (auto* data = PayloadOf<detail::EdgeData>(edge.GetId(), EntityKind::Edge)) data->curve = curve;
        }
    }

    // Room only: the lists stay empty, and a capacity that is too small costs later growth, not
    // correctness.
    static void Reserve(detail::DrawingContextData& context, const DrawingContextCapacity& capacity) {
        const auto reserve = [&](EntityList list, std::uint64_t count) {
            detail::ReserveOnHugePages(context.List(list), count);
        };
        reserve(EntityList::Vertices, capacity.vertices);
        reserve(EntityList::Edges, capacity.edges);
        reserve(EntityList::Curves, capacity.curves);
        reserve(EntityList::EdgeUses, capacity.edge_uses);
        reserve(EntityList::Loops, capacity.loops);
        reserve(EntityList::Faces, capacity.faces);
        reserve(EntityList::ComponentInstances, capacity.component_instances);
        reserve(EntityList::Groups, capacity.groups);
        // The sum covers exactly the kinds registered as elements. For 12 edges, 6 faces, 1
        // instance and 1 group it reserves 20.
        reserve(EntityList::Elements, capacity.edges + capacity.faces + capacity.component_instances + capacity.groups);
    }
};

namespace {

std::optional<EntityId> IdOf(const std::optional<Material>& material) {
    if (!material) return std::nullopt;
    return material->GetId();
}

template <typename Handle>
std::vector<EntityId> IdsOf(std::span<const Handle> handles) {
    std::vector<EntityId> ids;
    ids.reserve(handles.size());
    for (const Handle& handle : handles) ids.push_back(handle.GetId());
    return ids;
}

}  // namespace

// The entity count excludes definitions and materials, as all three are added up for the one table
// they share. Only the root context, index 0, gets its room here; each definition's context gets
// its own when it is added.
ModelBuilder::ModelBuilder(std::uint32_t length_unit, std::uint64_t definition_count, std::uint64_t material_count,
                           std::uint64_t entity_count, const DrawingContextCapacity& root_capacity)
    : inner_(std::make_unique<Inner>()) {
    inner_->state = std::make_shared<detail::ModelState>();
    detail::ModelState& state = *inner_->state;
    state.unit_settings.length_unit = length_unit;
    state.entities.reserve(definition_count + material_count + entity_count);
    state.definition_list.reserve(definition_count);
    state.material_list.reserve(material_count);
    Inner::Reserve(state.contexts[0], root_capacity);
}

ModelBuilder::ModelBuilder(ModelBuilder&&) noexcept = default;
ModelBuilder& ModelBuilder::operator=(ModelBuilder&&) noexcept = default;
ModelBuilder::~ModelBuilder() = default;

// Bad settings are returned at once and not kept as the pending error, so the earlier settings
// stay and the caller may try again or go on.
std::expected<void, ModelError> ModelBuilder::SetUnitSettings(const UnitSettings& settings) {
    Inner::Building(inner_);
    if (!settings.IsValid()) return std::unexpected(ModelError{ModelError::kOperationState, "Invalid unit settings"});
    inner_->state->unit_settings = settings;
    return {};
}

Entities ModelBuilder::GetEntities() const {
    Inner::Building(inner_);
    return Entities(inner_->state, 0);
}

// Materials belong to no context. Their order in the material list matters: the material indices
// in ContextContents count along it, so the first material added is index 0.
Material ModelBuilder::AddMaterial(std::string name, Color color) {
    Inner::Building(inner_);
    const EntityId id = inner_->CreateEntity(EntityKind::Material, detail::MaterialData{std::move(name), color});
    inner_->state->material_list.push_back(id.value);
    return Material(inner_->state, id);
}

ComponentDefinition ModelBuilder::AddComponentDefinition(std::string name, const DrawingContextCapacity& capacity) {
    Inner::Building(inner_);
    detail::ModelState& state = *inner_->state;
    // The size before the append is the new context's index. With just the root present, the first
    // definition gets context 1.
    const std::uint64_t context = state.contexts.size();
    // The context is appended together with its definition, so the index stored in the
    // definition's record names a context that exists.
    Inner::Reserve(state.contexts.emplace_back(), capacity);
    const EntityId id =
        inner_->CreateEntity(EntityKind::ComponentDefinition, detail::ComponentDefinitionData{std::move(name), context});
    state.definition_list.push_back(id.value);
    return ComponentDefinition(inner_->state, id);
}

// The vertex must exist before any edge that uses it, since an edge is made from vertex handles.
// Positions are not compared, so two calls with the same point make two vertices.
Vertex ModelBuilder::AddVertex(const Entities& context, cgmath::Point3<double> position) {
    Inner::Building(inner_);
    const EntityId id = inner_->CreateEntity(EntityKind::Vertex, detail::VertexData{position});
    inner_->Register(context, id, EntityList::Vertices, false);
    return Vertex(inner_->state, id);
}

Guide ModelBuilder::AddGuide(const Entities& context, cgmath::Point3<double> position,
                             cgmath::Point3<double> direction) {
    Inner::Building(inner_);
    const EntityId id = inner_->CreateEntity(EntityKind::Guide, detail::GuideData{position, direction});
    inner_->Register(context, id, EntityList::Guides, false);
    return Guide(inner_->state, id);
}

// Foreign vertices or materials are recorded as misuse, yet the edge is still made with the ids
// given. Its curve stays unset until a curve naming the edge is added.
Edge ModelBuilder::AddEdge(const Entities& context, const Vertex& start, const Vertex& end,
                           const std::optional<Material>& material, EdgeFlags flags) {
    Inner::Building(inner_);
    inner_->RequireOwned(start, "edge start");
    inner_->RequireOwned(end, "edge end");
    inner_->RequireOwned(material, "edge material");
    const EntityId id = inner_->CreateEntity(
        EntityKind::Edge, detail::EdgeData{start.GetId(), end.GetId(), IdOf(material), std::nullopt, flags.soft,
                                           flags.smooth, flags.hidden});
    inner_->Register(context, id, EntityList::Edges, true);
    return Edge(inner_->state, id);
}

// One traversal of an edge, against its direction when reversed. Loop and face start as empty ids:
// AddLoop fills in the first, and AddFace reaches the use through its loop to fill in the second.
EdgeUse ModelBuilder::AddEdgeUse(const Entities& context, const Edge& edge, bool reversed) {
    Inner::Building(inner_);
    inner_->RequireOwned(edge, "edge use");
    const EntityId id = inner_->CreateEntity(
        EntityKind::EdgeUse, detail::EdgeUseData{edge.GetId(), static_cast<std::uint8_t>(reversed), EntityId{}, EntityId{}});
    inner_->Register(context, id, EntityList::EdgeUses, false);
    return EdgeUse(inner_->state, id);
}

// Keeps the uses in the order given. The loop's own face stays empty until AddFace names the loop.
Loop ModelBuilder::AddLoop(const Entities& context, std::span<const EdgeUse> edge_uses) {
    Inner::Building(inner_);
    for (const EdgeUse& use : edge_uses) inner_->RequireOwned(use, "loop");
    const EntityId id = inner_->CreateEntity(EntityKind::Loop, detail::LoopData{IdsOf(edge_uses), EntityId{}});
    inner_->Register(context, id, EntityList::Loops, false);
    // The uses were made before the loop had an id, so their back-links can only be written now.
    for (const EdgeUse& use : edge_uses) {
        if (auto* data = inner_->PayloadOf<detail::EdgeUseData>(use.GetId(), EntityKind::EdgeUse)) data->loop = id;
    }
    return Loop(inner_->state, id);
}

// Faces come last in the chain of vertices, edges, uses and loops, because the back-links written
// here run down through the loops to their uses.
Face ModelBuilder::AddFace(const Entities& context, std::span<const Loop> loops, const std::optional<Material>& front,
                           const std::optional<Material>& back, bool hidden) {
    Inner::Building(inner_);
    for (const Loop& loop : loops) inner_->RequireOwned(loop, "face");
    inner_->RequireOwned(front, "face front material");
    inner_->RequireOwned(back, "face back material");
    const EntityId id = inner_->CreateEntity(
        EntityKind::Face, detail::FaceData{IdsOf(loops), IdOf(front), IdOf(back), static_cast<std::uint8_t>(hidden)});
    inner_->Register(context, id, EntityList::Faces, true);
    // The loop and all its uses get the face's id. If a second face names the same loop, the loop
    // and its uses then point to that later face.
    for (const Loop& loop : loops) {
        auto* data = inner_->PayloadOf<detail::LoopData>(loop.GetId(), EntityKind::Loop);
        if (data == nullptr) continue;
        data->face = id;
        for (EntityId use : data->edge_uses) {
            if (auto* use_data = inner_->PayloadOf<detail::EdgeUseData>(use, EntityKind::EdgeUse)) use_data->face = id;
        }
    }
    return Face(inner_->state, id);
}

// The placement names its definition by id, so the definition has to be added first; its contents
// may still be filled afterwards.
ComponentInstance ModelBuilder::AddComponentInstance(const Entities& context, std::string name,
                                                     const ComponentDefinition& definition,
                                                     const cgmath::Affine3<double>& transform,
                                                     const std::optional<Material>& material, bool hidden) {
    Inner::Building(inner_);
    inner_->RequireOwned(definition, "component instance definition");
    inner_->RequireOwned(material, "component instance material");
    const EntityId id = inner_->CreateEntity(
        EntityKind::ComponentInstance, detail::PlacementData{std::move(name), definition.GetId(), transform,
                                                             IdOf(material), static_cast<std::uint8_t>(hidden)});
    inner_->Register(context, id, EntityList::ComponentInstances, true);
    return ComponentInstance(inner_->state, id);
}

// Stored in the same record as a component instance; the slot's kind and the list it is in tell
// the two apart.
Group ModelBuilder::AddGroup(const Entities& context, std::string name, const ComponentDefinition& definition,
                             const cgmath::Affine3<double>& transform, const std::optional<Material>& material,
                             bool hidden) {
    Inner::Building(inner_);
    inner_->RequireOwned(definition, "group definition");
    inner_->RequireOwned(material, "group material");
    const EntityId id = inner_->CreateEntity(
        EntityKind::Group, detail::PlacementData{std::move(name), definition.GetId(), transform, IdOf(material),
                                                 static_cast<std::uint8_t>(hidden)});
    inner_->Register(context, id, EntityList::Groups, true);
    return Group(inner_->state, id);
}

// The curve keeps its edges in the order given, and each edge gets the link back.
Curve ModelBuilder::AddCurve(const Entities& context, std::span<const Edge> edges) {
    Inner::Building(inner_);
    for (const Edge& edge : edges) inner_->RequireOwned(edge, "curve");
    const EntityId id = inner_->CreateEntity(EntityKind::Curve, detail::CurveData{IdsOf(edges)});
    inner_->Register(context, id, EntityList::Curves, false);
    inner_->LinkCurve(edges, id);
    return Curve(inner_->state, id, EntityKind::Curve);
}

ArcCurve ModelBuilder::AddArcCurve(const Entities& context, std::span<const Edge> edges, const ArcGeometry& arc) {
    Inner::Building(inner_);
    for (const Edge& edge : edges) inner_->RequireOwned(edge, "arc curve");
    const EntityId id = inner_->CreateEntity(
        EntityKind::ArcCurve,
        detail::ArcCurveData{IdsOf(edges), arc.center, arc.radius, arc.normal, arc.x_axis, arc.start_angle,
                             arc.end_angle, static_cast<std::uint8_t>(arc.full_circle)});
    // Arcs share the Curves list with plain curves, so a reader of that list tells them apart by
    // slot kind.
    inner_->Register(context, id, EntityList::Curves, false);
    inner_->LinkCurve(edges, id);
    return ArcCurve(inner_->state, id);
}

namespace {

// Whether every index of `contents` lands in the list it names and every
// count covers exactly its list.
bool ContentsHoldTheirReferences(const ContextContents& contents, std::size_t material_count) {
    const auto material_fits = [&](std::int32_t material) {
        // Only -1 stands for no material. With 3 materials, -1 to 2 fit while -2 and 3 do not. The
        // cast to an unsigned type is reached only for indices that are not negative.
        return material >= -1 && (material < 0 || static_cast<std::size_t>(material) < material_count);
    };
    const auto all_below = [](std::span<const std::uint32_t> indices, std::size_t size) {
        return std::ranges::all_of(indices, [size](std::uint32_t index) { return index < size; });
    };
    for (const ContextContents::Edge& edge : contents.edges) {
        if (edge.start >= contents.vertices.size() || edge.end >= contents.vertices.size() ||
            !material_fits(edge.material)) {
            return false;
        }
    }
    // Curves, loops and faces store only counts, and their members lie one after another in flat
    // arrays. The sums must match the array lengths exactly: with a larger sum the later walks
    // would run off the end, with a smaller one some members would belong to nobody. Curves of 3
    // and 2 edges need exactly 5 curve edges.
    std::uint64_t curve_edges = 0;
    for (const ContextContents::Curve& curve : contents.curves) curve_edges += curve.edge_count;
    std::uint64_t uses = 0;
    for (std::uint32_t size : contents.loop_sizes) uses += size;
    std::uint64_t face_loops = 0;
    for (const ContextContents::Face& face : contents.faces) {
        face_loops += face.loop_count;
        if (!material_fits(face.front_material) || !material_fits(face.back_material)) return false;
    }
    // The three count comparisons come first, so a mismatch is found without scanning the index
    // arrays.
    return curve_edges == contents.curve_edges.size() && uses == contents.edge_uses.size() &&
           face_loops == contents.face_loops.size() && all_below(contents.curve_edges, contents.edges.size()) &&
           all_below(contents.face_loops, contents.loop_sizes.size()) &&
           std::ranges::all_of(contents.edge_uses, [&](const ContextContents::EdgeUse& use) {
               return use.edge < contents.edges.size();
           });
}

}  // namespace

// Adds a whole context's geometry in one call. Everything is checked before the first entity is
// made, so refused contents leave the state as it was apart from the recorded error. After that
// the indices are used without further checks. New ids follow whatever the table holds already,
// and each index is turned into an id by adding the first id of its run.
void ModelBuilder::AddContents(const Entities& context, const ContextContents& contents) {
    Inner::Building(inner_);
    detail::ModelState& state = *inner_->state;
    if (!ContentsHoldTheirReferences(contents, state.material_list.size())) {
        inner_->RecordError("context contents name an entity they do not hold", {}, {EntityId{context.GetIndex()}});
        return;
    }
    detail::DrawingContextData* data = inner_->ResolveContext(context);
    if (data == nullptr) return;
    const std::uint64_t context_index = context.GetIndex();
    // The one-at-a-time path, used for curves. It lists into the context resolved above, so the
    // context is not looked up again for each entity.
    const auto add = [&](auto kind, auto&& record, EntityList list, bool element) {
        const EntityId id = inner_->CreateEntity(kind, std::forward<decltype(record)>(record));
        data->List(list).push_back(id.value);
        state.NoteListMembership(context_index, list, id.value, true);
        if (element) data->List(EntityList::Elements).push_back(id.value);
        return id;
    };
    const auto material_at = [&](std::int32_t index) {
        // A negative index becomes an empty id; others go through the material list, because
        // material ids need not be consecutive.
        return index < 0 ? detail::OptionalId() : detail::OptionalId(EntityId{state.material_list[index]});
    };
    // The type tag lets the caller pick T in an ordinary call. The slot must hold a T, or std::get
    // throws.
    const auto payload = [&]<typename T>(std::type_identity<T>, std::uint64_t id) -> T& {
        return std::get<T>(state.entities[id]->payload);
    };

    // The long runs of one kind (vertices, edges, faces, each loop with its
    // uses) are made side by side: every record is known from `contents` and
    // the ids, which follow from the counts alone. Lists are then filled in
    // id order, as adding one entity at a time would fill them.
    detail::EntityTable& table = state.entities;
    // Lists the ids from first up to but not including end. It runs on one thread after the
    // records are made, since it appends to shared lists whose order matters.
    const auto list_run = [&](std::uint64_t first, std::uint64_t end, EntityList list, bool element) {
        for (std::uint64_t id = first; id < end; ++id) {
            data->List(list).push_back(id);
            state.NoteListMembership(context_index, list, id, true);
            if (element) data->List(EntityList::Elements).push_back(id);
        }
    };
    // Makes `count` slots of `kind` from the next id on, the i-th from record_at(i); returns the first id.
    const auto make_run = [&](EntityKind kind, std::size_t count, const auto& record_at) {
        // Read before the table grows, so it is the id of the run's first slot.
        const std::uint64_t first = table.size();
        table.Prepare(count);
        detail::RunInChunks(count, [&](std::size_t begin, std::size_t end) {
            // Chunks may run at the same time, so record_at must only read shared data. Each i
            // writes its own slot, first + i, and no two chunks touch the same one.
            for (std::size_t i = begin; i < end; ++i) table.emplace_record_at(first + i, detail::KindValue(kind), record_at(i));
        });
        // The size changes only here, after every slot of the run is filled. Prepare has to come
        // before the writes to make the room they go into.
        table.Grow(count);
        return first;
    };

    const std::uint64_t first_vertex = make_run(EntityKind::Vertex, contents.vertices.size(), [&](std::size_t i) {
        return detail::VertexData{contents.vertices[i]};
    });
    list_run(first_vertex, table.size(), EntityList::Vertices, false);
    const std::uint64_t first_edge = make_run(EntityKind::Edge, contents.edges.size(), [&](std::size_t i) {
        const ContextContents::Edge& edge = contents.edges[i];
        // The vertices form one unbroken run, so an index becomes an id by addition: with
        // first_vertex 10, a start of 2 is entity 12.
        return detail::EdgeData{EntityId{first_vertex + edge.start}, EntityId{first_vertex + edge.end},
                                material_at(edge.material), std::nullopt, edge.flags.soft, edge.flags.smooth,
                                edge.flags.hidden};
    });
    list_run(first_edge, table.size(), EntityList::Edges, true);

    // Runs on across all curves, since their edges lie one after another. Curves of 3 and 2 edges
    // take positions 0 to 2, then 3 and 4.
    std::size_t next_curve_edge = 0;
    std::vector<EntityId> members;
    for (const ContextContents::Curve& curve : contents.curves) {
        // The vector is reused to save allocations; each curve's record takes a copy of it.
        members.clear();
        for (std::uint32_t i = 0; i < curve.edge_count; ++i) {
            members.push_back(EntityId{first_edge + contents.curve_edges[next_curve_edge++]});
        }
        const EntityId id =
            curve.arc ? add(EntityKind::ArcCurve,
                            detail::ArcCurveData{members, curve.arc->center, curve.arc->radius, curve.arc->normal,
                                                 curve.arc->x_axis, curve.arc->start_angle, curve.arc->end_angle,
                                                 static_cast<std::uint8_t>(curve.arc->full_circle)},
                            EntityList::Curves, false)
                      : add(EntityKind::Curve, detail::CurveData{members}, EntityList::Curves, false);
        // Done one curve at a time after the edges exist: when two curves name an edge, the later
        // one keeps it, as with LinkCurve.
        for (EntityId edge : members) payload(std::type_identity<detail::EdgeData>(), edge.value).curve = id;
    }

    // Each loop's uses come first, then the loop; the faces follow all loops.
    // A loop and its uses belong to the last face that names the loop.
    const std::size_t loop_count = contents.loop_sizes.size();
    // Running sums give each loop a fixed place, so loops can be made in any order. The extra last
    // element marks where the next loop would start. If the table holds 100 entities and the loops
    // have 4 and 3 uses, the id starts are 100, 105 and 109 and the record starts are 0, 4 and 7.
    std::vector<std::uint64_t> first_use_of_loop(loop_count + 1);
    std::vector<std::size_t> first_record_use(loop_count + 1);  // into contents.edge_uses
    // Read after the curves are added, as they take ids too.
    first_use_of_loop[0] = table.size();
    for (std::size_t l = 0; l < loop_count; ++l) {
        // The added 1 is the loop's own slot behind its uses.
        first_use_of_loop[l + 1] = first_use_of_loop[l] + contents.loop_sizes[l] + 1;
        first_record_use[l + 1] = first_record_use[l] + contents.loop_sizes[l];
    }
    // The end of the last loop, 109 in the example above. Without loops it is simply the current
    // size.
    const std::uint64_t first_face = first_use_of_loop[loop_count];
    std::vector<std::size_t> first_face_loop(contents.faces.size() + 1);
    std::vector<EntityId> face_of_loop(loop_count);
    // Face ids are fixed before any face exists, so loops and uses can be written once with their
    // face already in them. Walking the faces in order lets the last one naming a loop win; a loop
    // no face names keeps the empty id.
    for (std::size_t f = 0; f < contents.faces.size(); ++f) {
        first_face_loop[f + 1] = first_face_loop[f] + contents.faces[f].loop_count;
        for (std::size_t i = first_face_loop[f]; i < first_face_loop[f + 1]; ++i) {
            face_of_loop[contents.face_loops[i]] = EntityId{first_face + f};
        }
    }

    // Makes room for all uses and loops together: 109 - 100 = 9 slots in the example, which is 7
    // uses and 2 loops.
    table.Prepare(first_face - table.size());
    detail::RunInChunks(loop_count, [&](std::size_t begin, std::size_t end) {
        for (std::size_t l = begin; l < end; ++l) {
            const std::uint64_t first_use = first_use_of_loop[l];
            // A loop takes the slot right after its uses, so the first loop in the example is 104
            // and the second 108.
            const EntityId loop{first_use + contents.loop_sizes[l]};
            detail::LoopData record;
            record.edge_uses.reserve(contents.loop_sizes[l]);
            for (std::uint32_t i = 0; i < contents.loop_sizes[l]; ++i) {
                const ContextContents::EdgeUse& use = contents.edge_uses[first_record_use[l] + i];
                // Both places come from the running sums: the slot from first_use and the input
                // from first_record_use. Nothing is carried over from another loop, which is what
                // lets chunks run side by side.
                table.emplace_record_at(first_use + i, detail::KindValue(EntityKind::EdgeUse),
                                        detail::EdgeUseData{EntityId{first_edge + use.edge},
                                                            static_cast<std::uint8_t>(use.reversed), loop,
                                                            face_of_loop[l]});
                record.edge_uses.push_back(EntityId{first_use + i});
            }
            record.face = face_of_loop[l];
            table.emplace_record_at(loop.value, detail::KindValue(EntityKind::Loop), std::move(record));
        }
    });
    // The size has not moved since Prepare, so the same difference is still the number of slots
    // written.
    table.Grow(first_face - table.size());
    for (std::size_t l = 0; l < loop_count; ++l) {
        // One before the next loop's start is this loop's own id.
        const std::uint64_t loop = first_use_of_loop[l + 1] - 1;
        list_run(first_use_of_loop[l], loop, EntityList::EdgeUses, false);
        list_run(loop, loop + 1, EntityList::Loops, false);
    }

    // The returned first id can be ignored: the table's size now equals first_face, the base
    // already used for the links to faces. Making anything between Grow and this call would shift
    // the faces and break those links.
    make_run(EntityKind::Face, contents.faces.size(), [&](std::size_t f) {
        const ContextContents::Face& face = contents.faces[f];
        detail::FaceData record{{}, material_at(face.front_material), material_at(face.back_material),
                                static_cast<std::uint8_t>(face.hidden)};
        record.loops.reserve(face.loop_count);
        for (std::size_t i = first_face_loop[f]; i < first_face_loop[f + 1]; ++i) {
            // Turns a loop index into its id through the running sums; index 1 in the example
            // gives 109 - 1 = 108.
            record.loops.push_back(EntityId{first_use_of_loop[contents.face_loops[i] + 1] - 1});
        }
        return record;
    });
    list_run(first_face, table.size(), EntityList::Faces, true);
    // Faces given as they are need not be what the edges' regions make.
    if (!contents.faces.empty()) state.SetFacesFollowRegions(context_index, false);
}

// Lets a loader stop early instead of waiting for Finish. The reference points into the builder,
// so copy the error to keep it longer.
const std::optional<ModelError>& ModelBuilder::GetPendingError() const {
    Inner::Building(inner_);
    return inner_->pending_error;
}

std::expected<std::size_t, ModelError> ModelBuilder::NormalizeHoles() {
    Inner::Building(inner_);
    // Faces are not touched while a misuse is pending, since their links may name entities of
    // another model.
    if (inner_->pending_error) return std::unexpected(*inner_->pending_error);
    std::expected<std::size_t, ModelError> repaired = detail::NormalizeAllFaces(inner_->state);
    // The count is taken after the repair, so it is the number Finish will see if nothing else is
    // added.
    if (repaired) inner_->validated_entities = inner_->state->entities.size();
    return repaired;
}

// Checks the state and hands it to the model. On an error the state stays with the builder, so the
// builder is not spent. Calling again after success gives an error, unlike the other members,
// which treat a spent builder as a failed check.
std::expected<Model, ModelError> ModelBuilder::Finish() {
    if (!inner_ || !inner_->state) {
        return std::unexpected(ModelError{ModelError::kOperationState, "model builder has already finished"});
    }
    if (inner_->pending_error) return std::unexpected(*inner_->pending_error);
    // The strict validation NormalizeHoles ended with still holds when nothing was added since.
    const bool validated = inner_->validated_entities == inner_->state->entities.size();
    if (!validated) {
        if (std::optional<ModelError> error = detail::ValidateModel(*inner_->state, true)) {
            return std::unexpected(std::move(*error));
        }
    }
    // Lists grown an id at a time may hold room for twice their ids; the
    // finished model keeps only what they hold.
    for (detail::DrawingContextData& context : inner_->state->contexts) {
        // Done after validation, so no effort goes into lists of a model that is refused.
        for (std::vector<std::uint64_t>& list : context.lists) list.shrink_to_fit();
    }
    // Each context is checked by its first edit that could work where it is.
    detail::MarkBuiltContextsUnchecked(*inner_->state);
    // Moving the state out leaves the builder's pointer null, which marks it as finished. The
    // model owns that same state, so handles returned while building refer to it.
    return Model(std::move(inner_->state));
}

}  // namespace model
