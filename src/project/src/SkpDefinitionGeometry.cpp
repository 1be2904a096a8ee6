// One parsed definition's vertices, edges, faces and instances added to a
// drawing context through the builder, every reference resolved first.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "project/SkpConversion.h"

namespace project {
namespace {

// The parsed definition an instance places: by id when the parsed model holds
// it, else by guid; null when neither finds one.
const openskp::ParsedDefinition* FindPlacedDefinition(const SkpConversionContext& context,
                                                      const openskp::ParsedInstance& instance) {
    if (instance.definition_id) {
        auto found = context.parsed.definitions.find(*instance.definition_id);
        if (found != context.parsed.definitions.end()) return &found->second;
    }
    auto by_guid = context.definitions_by_guid.find(instance.definition_guid);
    return by_guid == context.definitions_by_guid.end() ? nullptr : by_guid->second;
}

// Parsed ids beside the handles made for them. Ids come in ascending order
// (the order a parsed definition's maps give) between the map's first and
// last. When they spread over at most kSpreadMax times their number, a table
// by position tells each id's handle; otherwise the sorted ids are searched
// by halving.
template <class Handle>
class HandlesById {
public:
    template <class Map>
    explicit HandlesById(const Map& ids) {
        handles_.reserve(ids.size());
        if (ids.empty()) return;
        first_ = ids.begin()->first;
        // Unsigned, so that ids far apart cannot overflow the span.
        const std::uint64_t span = static_cast<std::uint64_t>(ids.rbegin()->first) - static_cast<std::uint64_t>(first_);
        const std::uint64_t count = ids.size();
        if (count < kNone && span < kSpreadMax * count + kDenseSlack) {
            by_position_.assign(static_cast<std::size_t>(span) + 1, kNone);
        } else {
            sorted_ids_.reserve(ids.size());
        }
    }
    void Append(std::int64_t id, Handle handle) {
        if (by_position_.empty()) {
            sorted_ids_.push_back(id);
        } else {
            by_position_[Position(id)] = static_cast<std::uint32_t>(handles_.size());
        }
        handles_.push_back(std::move(handle));
    }
    const Handle* Find(std::int64_t id) const {
        if (!by_position_.empty()) {
            const std::uint64_t position = Position(id);
            if (position >= by_position_.size() || by_position_[position] == kNone) return nullptr;
            return &handles_[by_position_[position]];
        }
        const auto found = std::lower_bound(sorted_ids_.begin(), sorted_ids_.end(), id);
        return found != sorted_ids_.end() && *found == id ? &handles_[found - sorted_ids_.begin()] : nullptr;
    }

private:
    static constexpr std::uint64_t kSpreadMax = 8;
    static constexpr std::uint64_t kDenseSlack = 64;  // small maps get a table whatever their spread
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    std::uint64_t Position(std::int64_t id) const {
        return static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(first_);
    }
    std::int64_t first_ = 0;
    std::vector<Handle> handles_;               // in the order appended
    std::vector<std::uint32_t> by_position_;    // handle index by id - first_; kNone for none
    std::vector<std::int64_t> sorted_ids_;      // without a table: the id of each handle
};

// Values 0..8 are the linear part by rows, so column c holds values c, 3 + c, 6 + c;
// values 9..11 the translation in inches.
cgmath::Affine3<double> PlacementOf(const std::vector<double>& v) {
    return cgmath::Affine3<double>::FromColumns({v[0], v[3], v[6]}, {v[1], v[4], v[7]}, {v[2], v[5], v[8]},
                                                InchesToMetres({v[9], v[10], v[11]}));
}

}  // namespace

std::expected<std::optional<model::Material>, SkpImportError> ResolveSkpMaterial(
    const std::unordered_map<std::int64_t, model::Material>& materials, std::optional<std::int64_t> id,
    std::string_view context_text) {
    if (!id) return std::optional<model::Material>{};
    auto found = materials.find(*id);
    if (found != materials.end()) return std::optional<model::Material>{found->second};
    return std::unexpected(
        SkpImportError{2, std::string(context_text) + " references missing material " + std::to_string(*id)});
}

std::optional<SkpImportError> ConvertSkpDefinition(SkpConversionContext& context,
                                                   const openskp::ParsedDefinition& definition,
                                                   const model::Entities& target) {
    model::ModelBuilder& builder = context.builder;
    HandlesById<model::Vertex> vertices(definition.vertices);
    for (const auto& [id, vertex] : definition.vertices) {
        vertices.Append(id, builder.AddVertex(target, InchesToMetres(vertex.position)));
    }

    HandlesById<model::Edge> edges(definition.edges);
    for (const auto& [id, edge] : definition.edges) {
        const model::Vertex* start = edge.start_vertex ? vertices.Find(*edge.start_vertex) : nullptr;
        const model::Vertex* end = edge.end_vertex ? vertices.Find(*edge.end_vertex) : nullptr;
        if (start == nullptr || end == nullptr) {
            return SkpImportError{2, "edge " + std::to_string(id) + " references a missing vertex"};
        }
        model::EdgeFlags flags;
        flags.soft = edge.soft ? 1 : 0;
        flags.smooth = edge.smooth ? 1 : 0;
        flags.hidden = edge.hidden ? 1 : 0;
        edges.Append(id, builder.AddEdge(target, *start, *end, std::nullopt, flags));
    }

    std::vector<model::EdgeUse> uses;
    std::vector<model::Loop> loops;
    for (const auto& [id, face] : definition.faces) {
        loops.clear();
        for (const std::vector<openskp::RawLoopUse>& loop : face.loops) {
            uses.clear();
            for (const openskp::RawLoopUse& use : loop) {
                const model::Edge* edge = edges.Find(use.edge_id);
                if (edge == nullptr) {
                    return SkpImportError{2, "face " + std::to_string(id) + " references a missing edge"};
                }
                if (use.orientation != -1 && use.orientation != 1) {
                    return SkpImportError{3, "face " + std::to_string(id) + " has an invalid edge orientation"};
                }
                uses.push_back(builder.AddEdgeUse(target, *edge, use.orientation == -1));
            }
            loops.push_back(builder.AddLoop(target, uses));
        }
        auto front = ResolveSkpMaterial(context.materials, face.front_material_id, "face front");
        if (!front) return std::move(front.error());
        auto back = ResolveSkpMaterial(context.materials, face.back_material_id, "face back");
        if (!back) return std::move(back.error());
        builder.AddFace(target, loops, *front, *back, face.hidden);
    }

    for (const openskp::ParsedInstance& instance : definition.instances) {
        std::string name = ToWellFormedUtf8(instance.name);
        const openskp::ParsedDefinition* placed = FindPlacedDefinition(context, instance);
        auto handle = placed ? context.definitions.find(placed->id) : context.definitions.end();
        if (handle == context.definitions.end()) {
            return SkpImportError{2, "instance '" + name + "' references a missing definition"};
        }
        // A placed image stores twelve values (no trailing factor); its
        // definition is marked as an image's.
        const std::size_t count = instance.transform.size();
        const bool image = placed->flag_c;
        if (count != 13 && count != 16 && !(image && count == 12)) {
            return SkpImportError{4, "instance '" + name + "' has a transform with " + std::to_string(count) +
                                         (image ? " values; expected 12, 13 or 16" : " values; expected 13 or 16")};
        }
        auto material = ResolveSkpMaterial(context.materials, instance.material_id, "component instance");
        if (!material) return std::move(material.error());
        if (instance.kind == openskp::PlacementKind::group) {
            builder.AddGroup(target, std::move(name), handle->second, PlacementOf(instance.transform), *material,
                             instance.hidden);
        } else {
            builder.AddComponentInstance(target, std::move(name), handle->second, PlacementOf(instance.transform),
                                         *material, instance.hidden);
        }
    }
    return std::nullopt;
}

}  // namespace project
