// Model and camera to project bytes: materials, definition indices, each
// definition's contents, the root, the camera and the Project table, then the
// check of the finished buffer with the decoder's own rules. The records of
// every context are read first, so that the builder's buffer is sized once
// from them and becomes the returned vector without a copy.
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ProjectRules.h"
#include "model/ContextRecords.h"
#include "project/ProjectCodec.h"
#include "project/ProjectValidation.h"
#include "text/Utf8.h"

namespace project {
namespace {

// Positions in the file by entity id. The ids of one context's list ascend
// and mostly lie close together: a table over the span they cover, unless
// they are spread far apart, where a hash map takes them.
class IndexMap {
public:
    // Room for ids in [first, last]; optional.
    void Prepare(std::uint64_t first, std::uint64_t last, std::size_t count) {
        if (last < first || last - first > kMaxSpread * count + kMaxSpread) return;
        first_ = first;
        dense_.assign(last - first + 1, kNone);
    }
    void emplace(model::EntityId id, std::uint32_t index) {
        if (id.value >= first_ && id.value - first_ < dense_.size()) {
            dense_[id.value - first_] = index;
        } else {
            sparse_.emplace(id, index);
        }
    }
    std::optional<std::uint32_t> Find(model::EntityId id) const {
        if (id.value >= first_ && id.value - first_ < dense_.size()) {
            const std::uint32_t index = dense_[id.value - first_];
            if (index != kNone) return index;
            return std::nullopt;
        }
        const auto found = sparse_.find(id);
        if (found == sparse_.end()) return std::nullopt;
        return found->second;
    }

private:
    static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
    // Table slots allowed per id before the ids count as spread.
    static constexpr std::uint64_t kMaxSpread = 16;
    std::uint64_t first_ = 0;
    std::vector<std::uint32_t> dense_;
    std::unordered_map<model::EntityId, std::uint32_t> sparse_;
};

// Bytes the builder may need at most per record, counting the record's offset
// in its list, its table and its own vectors (the vectors' lengths included).
constexpr std::size_t kVertexBytes = sizeof(schema::Vec3);
constexpr std::size_t kEdgeBytes = 16;
constexpr std::size_t kLoopBytes = 16;
constexpr std::size_t kEdgeUseBytes = sizeof(schema::EdgeUse);
constexpr std::size_t kFaceBytes = 16;
constexpr std::size_t kFaceLoopBytes = 4;
// A field stored only when it differs from its default (a material index, or
// the flags, which share 4 bytes with their padding), in an edge or face table.
constexpr std::size_t kOptionalFieldBytes = 4;
// A curve's table with the arc fields and its vtable; each member edge adds kFaceLoopBytes.
constexpr std::size_t kCurveBytes = 160;
// A context's or definition's own tables, vtables, list lengths and alignment.
constexpr std::size_t kContextBytes = 256;
// What the records do not tell (materials, placements, guides, the camera and
// the Project table): a share of the estimate and a fixed amount. A model
// with more of these makes the builder grow, which changes nothing written.
constexpr std::size_t kUncountedShare = 16;
constexpr std::size_t kUncountedBytes = 64 * 1024;

// The builder's memory: one std::vector, which becomes the result. The builder
// writes from the end of its buffer towards the front, so the finished bytes
// are moved to the front in place instead of being copied into a new vector.
class ResultAllocator final : public flatbuffers::Allocator {
public:
    std::uint8_t* allocate(std::size_t size) override {
        bytes_.resize(size);
        return bytes_.data();
    }
    void deallocate(std::uint8_t* p, std::size_t) override {
        if (p == bytes_.data()) bytes_ = {};
    }
    std::uint8_t* reallocate_downward(std::uint8_t* old_p, std::size_t old_size, std::size_t new_size,
                                      std::size_t in_use_back, std::size_t in_use_front) override {
        std::vector<std::uint8_t> grown(new_size);
        memcpy_downward(old_p, old_size, grown.data(), new_size, in_use_back, in_use_front);
        bytes_ = std::move(grown);
        return bytes_.data();
    }
    // The last `size` bytes of the buffer, alone; the allocator then holds nothing.
    std::vector<std::uint8_t> TakeBack(std::size_t size) {
        std::memmove(bytes_.data(), bytes_.data() + bytes_.size() - size, size);
        bytes_.resize(size);
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// The bytes the geometry in `records` takes in the file at most, shared vtables aside.
std::size_t EstimateContextBytes(const model::ContextRecords& records) {
    std::size_t curve_runs = 0;  // at least the number of curves
    std::size_t curved_edges = 0;
    std::size_t optional_fields = 0;
    const std::optional<model::EntityId>* previous = nullptr;
    for (const model::ContextRecords::Edge& edge : records.edges) {
        optional_fields += (edge.material ? 1 : 0) + (edge.soft || edge.smooth || edge.hidden ? 1 : 0);
        if (edge.curve) {
            ++curved_edges;
            if (previous == nullptr || *previous != edge.curve) ++curve_runs;
        }
        previous = &edge.curve;
    }
    for (const model::ContextRecords::Face& face : records.faces) {
        optional_fields += (face.front_material ? 1 : 0) + (face.back_material ? 1 : 0) + (face.hidden ? 1 : 0);
    }
    return kContextBytes + records.vertex_ids.size() * kVertexBytes + records.edges.size() * kEdgeBytes +
           curve_runs * kCurveBytes + curved_edges * kFaceLoopBytes + records.loops.size() * kLoopBytes +
           records.edge_uses.size() * kEdgeUseBytes + records.faces.size() * kFaceBytes +
           records.face_loops.size() * kFaceLoopBytes + optional_fields * kOptionalFieldBytes;
}

// The index of `id` in `map`; a reference to something outside the list being
// written is a broken model, reported with `what`.
std::uint32_t IndexOf(const IndexMap& map, model::EntityId id, std::string_view what) {
    const std::optional<std::uint32_t> found = map.Find(id);
    if (!found) throw std::out_of_range(std::string(what) + " is not in the lists being written");
    return *found;
}

// Sizes `map` for the ascending `ids` it will hold.
void PrepareFor(IndexMap& map, std::span<const model::EntityId> ids) {
    if (!ids.empty()) map.Prepare(ids.front().value, ids.back().value, ids.size());
}

schema::Vec3 ToVec3(const cgmath::Point3<double>& p) { return schema::Vec3(p.x, p.y, p.z); }

// Model-wide lookups of one encoding run.
struct ProjectIndexMaps {
    IndexMap materials;
    IndexMap definitions;

    std::int32_t MaterialIndex(const std::optional<model::Material>& material) const {
        if (!material) return -1;
        return MaterialIndex(material->GetId());
    }
    std::int32_t MaterialIndex(const std::optional<model::EntityId>& material) const {
        if (!material) return -1;
        return static_cast<std::int32_t>(IndexOf(materials, *material, "a material"));
    }
};

// Writes one drawing context's Entities table.
class EntitiesWriter {
public:
    EntitiesWriter(flatbuffers::FlatBufferBuilder& builder, const ProjectIndexMaps& maps)
        : builder_(builder), maps_(maps) {}

    flatbuffers::Offset<schema::Entities> Write(const model::Entities& context, const model::ContextRecords& records) {
        const auto vertices = WriteVertices(records);
        const auto edge_tables = WriteEdges(records);
        const auto curve_tables = WriteCurves(context, records);
        const auto loop_tables = WriteLoops(records);
        const auto face_tables = WriteFaces(records);
        const auto guide_tables = WriteGuides(context);
        const auto placement_tables = WritePlacements(context);
        return schema::CreateEntities(builder_, vertices, builder_.CreateVector(edge_tables),
                                      builder_.CreateVector(curve_tables), builder_.CreateVector(loop_tables),
                                      builder_.CreateVector(face_tables), builder_.CreateVector(placement_tables),
                                      builder_.CreateVector(guide_tables));
    }

private:
    template <typename T>
    using Tables = std::vector<flatbuffers::Offset<T>>;

    flatbuffers::Offset<flatbuffers::Vector<const schema::Vec3*>> WriteVertices(const model::ContextRecords& records) {
        std::vector<schema::Vec3> positions;
        positions.reserve(records.positions.size());
        PrepareFor(vertex_index_, records.vertex_ids);
        for (std::size_t i = 0; i < records.vertex_ids.size(); ++i) {
            vertex_index_.emplace(records.vertex_ids[i], static_cast<std::uint32_t>(positions.size()));
            positions.push_back(ToVec3(records.positions[i]));
        }
        return builder_.CreateVectorOfStructs(positions);
    }

    Tables<schema::Edge> WriteEdges(const model::ContextRecords& records) {
        Tables<schema::Edge> tables;
        tables.reserve(records.edges.size());
        if (!records.edges.empty()) {
            edge_index_.Prepare(records.edges.front().id.value, records.edges.back().id.value, records.edges.size());
        }
        for (const model::ContextRecords::Edge& edge : records.edges) {
            edge_index_.emplace(edge.id, static_cast<std::uint32_t>(tables.size()));
            const std::uint32_t start = IndexOf(vertex_index_, edge.start, "an edge's start vertex");
            const std::uint32_t end = IndexOf(vertex_index_, edge.end, "an edge's end vertex");
            tables.push_back(schema::CreateEdge(builder_, start, end, maps_.MaterialIndex(edge.material), edge.soft,
                                                edge.smooth, edge.hidden));
        }
        return tables;
    }

    // Each curve once, where its first edge comes in the context's edge order.
    Tables<schema::Curve> WriteCurves(const model::Entities& context, const model::ContextRecords& records) {
        Tables<schema::Curve> tables;
        std::unordered_set<model::EntityId> written;
        for (const model::ContextRecords::Edge& record : records.edges) {
            if (!record.curve || !written.insert(*record.curve).second) continue;
            const std::optional<model::Curve> curve = model::Edge(context.GetModelState(), record.id).GetCurve();
            if (!curve) continue;
            indices_.clear();
            for (const model::Edge& member : curve->GetEdges()) {
                indices_.push_back(IndexOf(edge_index_, member.GetId(), "a curve's edge"));
            }
            const auto members = builder_.CreateVector(indices_);
            if (curve->IsValid() && curve->GetKind() == model::EntityKind::ArcCurve) {
                const model::ArcCurve arc(curve->GetModelState(), curve->GetId());
                const schema::Vec3 center = ToVec3(arc.GetCenter());
                const schema::Vec3 normal = ToVec3(arc.GetNormal());
                const schema::Vec3 x_axis = ToVec3(arc.GetXAxis());
                tables.push_back(schema::CreateCurve(builder_, members, true, &center, arc.GetRadius(), &normal,
                                                     &x_axis, arc.GetStartAngle(), arc.GetEndAngle(),
                                                     arc.IsCircle()));
            } else {
                tables.push_back(schema::CreateCurve(builder_, members));
            }
        }
        return tables;
    }

    Tables<schema::Loop> WriteLoops(const model::ContextRecords& records) {
        Tables<schema::Loop> tables;
        tables.reserve(records.loops.size());
        if (!records.loops.empty()) {
            loop_index_.Prepare(records.loops.front().id.value, records.loops.back().id.value, records.loops.size());
        }
        for (const model::ContextRecords::Loop& loop : records.loops) {
            loop_index_.emplace(loop.id, static_cast<std::uint32_t>(tables.size()));
            uses_.clear();
            for (const model::ContextRecords::EdgeUse& use : records.UsesOf(loop)) {
                uses_.emplace_back(IndexOf(edge_index_, use.edge, "a loop's edge"), use.reversed);
            }
            tables.push_back(schema::CreateLoop(builder_, builder_.CreateVectorOfStructs(uses_)));
        }
        return tables;
    }

    Tables<schema::Face> WriteFaces(const model::ContextRecords& records) {
        Tables<schema::Face> tables;
        tables.reserve(records.faces.size());
        for (const model::ContextRecords::Face& face : records.faces) {
            indices_.clear();
            for (const model::EntityId loop : records.LoopsOf(face)) {
                indices_.push_back(IndexOf(loop_index_, loop, "a face's loop"));
            }
            const auto loops = builder_.CreateVector(indices_);
            tables.push_back(schema::CreateFace(builder_, loops, maps_.MaterialIndex(face.front_material),
                                                maps_.MaterialIndex(face.back_material), face.hidden));
        }
        return tables;
    }

    Tables<schema::Guide> WriteGuides(const model::Entities& context) {
        Tables<schema::Guide> tables;
        for (const model::Guide& guide : context.GetGuides()) {
            const schema::Vec3 position = ToVec3(guide.GetPosition());
            const schema::Vec3 direction = ToVec3(guide.GetDirection());
            tables.push_back(schema::CreateGuide(builder_, &position, &direction));
        }
        return tables;
    }

    // Groups and component instances in the context's container order.
    Tables<schema::Placement> WritePlacements(const model::Entities& context) {
        Tables<schema::Placement> tables;
        for (auto it = context.BeginContainers(); !it.AtEnd(); ++it) {
            const model::DrawingElement container = *it;
            const bool is_group = container.IsValid() && container.GetKind() == model::EntityKind::Group;
            if (is_group) {
                const model::Group group(container.GetModelState(), container.GetId());
                tables.push_back(WritePlacement(group, true));
            } else {
                const model::ComponentInstance instance(container.GetModelState(), container.GetId());
                tables.push_back(WritePlacement(instance, false));
            }
        }
        return tables;
    }

    // `Container` is model::Group or model::ComponentInstance.
    template <typename Container>
    flatbuffers::Offset<schema::Placement> WritePlacement(const Container& container, bool is_group) {
        const cgmath::Affine3<double> transform = container.GetTransformation();
        const std::uint32_t definition =
            IndexOf(maps_.definitions, container.GetDefinition().GetId(), "a placement's definition");
        const std::int32_t material = maps_.MaterialIndex(container.GetMaterial());
        const auto name = builder_.CreateString(container.GetName());
        // The file holds the linear part row by row: element 3r + c is component
        // r of column c, which memory keeps at 3c + r.
        double values[12];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) values[3 * r + c] = transform.m[3 * c + r];
        }
        for (int i = 9; i < 12; ++i) values[i] = transform.m[i];
        const auto stored = builder_.CreateVector(values, 12);
        return schema::CreatePlacement(builder_, name, definition, stored, material, container.IsHidden(), is_group);
    }

    flatbuffers::FlatBufferBuilder& builder_;
    const ProjectIndexMaps& maps_;
    IndexMap vertex_index_;
    IndexMap edge_index_;
    IndexMap loop_index_;
    // Scratch lists reused by every curve, face and loop.
    std::vector<std::uint32_t> indices_;
    std::vector<schema::EdgeUse> uses_;
};

flatbuffers::Offset<schema::Camera> WriteCamera(flatbuffers::FlatBufferBuilder& builder,
                                                const drawing::Camera& camera) {
    const schema::Vec3 eye = ToVec3(camera.GetEye());
    const schema::Vec3 target = ToVec3(camera.GetTarget());
    const schema::Vec3 up = ToVec3(camera.GetUp());
    return schema::CreateCamera(builder, &eye, &target, &up, camera.IsPerspective(), camera.GetFieldOfView());
}

std::expected<std::vector<std::uint8_t>, std::string> Encode(const model::Model& model,
                                                             const std::optional<drawing::Camera>& camera) {
    const std::vector<model::ComponentDefinition> definitions = model.GetDefinitions();
    std::vector<model::ContextRecords> definition_records;
    definition_records.reserve(definitions.size());
    std::size_t estimate = 0;
    for (const model::ComponentDefinition& definition : definitions) {
        definition_records.push_back(model::ReadContextRecords(definition.GetEntities()));
        estimate += EstimateContextBytes(definition_records.back());
    }
    const model::ContextRecords root_records = model::ReadContextRecords(model.GetEntities());
    estimate += EstimateContextBytes(root_records);
    estimate += estimate / kUncountedShare + kUncountedBytes;

    ResultAllocator allocator;
    flatbuffers::FlatBufferBuilder builder(estimate, &allocator);
    ProjectIndexMaps maps;

    std::vector<flatbuffers::Offset<schema::Material>> materials;
    for (const model::Material& material : model.GetMaterials()) {
        maps.materials.emplace(material.GetId(), static_cast<std::uint32_t>(materials.size()));
        const std::string name = material.GetName();
        if (!text::IsWellFormedUtf8(name)) return std::unexpected("Cannot save a material name with invalid UTF-8");
        const model::Color color = material.GetColor();
        const schema::Color stored(color.red, color.green, color.blue, color.alpha);
        materials.push_back(schema::CreateMaterial(builder, builder.CreateString(name), &stored));
    }

    // All indices first, so that a placement may refer to any definition.
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        maps.definitions.emplace(definitions[i].GetId(), static_cast<std::uint32_t>(i));
    }
    std::vector<flatbuffers::Offset<schema::ComponentDefinition>> definition_tables;
    definition_tables.reserve(definitions.size());
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const std::string name = definitions[i].GetName();
        if (!text::IsWellFormedUtf8(name)) return std::unexpected("Cannot save a definition name with invalid UTF-8");
        const auto stored_name = builder.CreateString(name);
        const auto contents = EntitiesWriter(builder, maps).Write(definitions[i].GetEntities(), definition_records[i]);
        definition_tables.push_back(schema::CreateComponentDefinition(builder, stored_name, contents));
    }

    const auto root = EntitiesWriter(builder, maps).Write(model.GetEntities(), root_records);
    const auto stored_camera = camera ? WriteCamera(builder, *camera) : flatbuffers::Offset<schema::Camera>();
    const auto material_vector = builder.CreateVector(materials);
    const auto definition_vector = builder.CreateVector(definition_tables);
    const model::UnitSettings units = model.GetUnitSettings();
    const auto project = schema::CreateProject(builder, kProjectVersion, units.length_unit, units.decimals,
                                               units.show_unit_suffix != 0, material_vector, definition_vector,
                                               root, stored_camera);
    schema::FinishSizePrefixedProjectBuffer(builder, project);

    // The decoder's own rules on the finished bytes, so that nothing is saved
    // that could not be opened again.
    const std::uint8_t* data = builder.GetBufferPointer();
    if (auto error = detail::ValidateProjectContents(*schema::GetSizePrefixedProject(data))) {
        return std::unexpected(std::move(*error));
    }
    return allocator.TakeBack(builder.GetSize());
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> EncodeProject(const model::Model& model,
                                                                    const std::optional<drawing::Camera>& camera) {
    if (camera && !IsValidProjectCamera(*camera)) return std::unexpected("Cannot save an invalid camera");
    try {
        return Encode(model, camera);
    } catch (const std::exception& error) {
        return std::unexpected(std::string("Could not encode project: ") + error.what());
    }
}

}  // namespace project
