// Turning a list of legacy references into the raw entities of one definition:
// edges with their vertices, faces with loops, materials and texture
// coordinates, placements (images, instances, groups), texts, dimensions and
// section planes. Nothing here fails on content.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "openskp/LegacyArchive.h"
#include "IdOrderedMaps.h"

namespace openskp {

using namespace std::string_view_literals;  // kinds compare by length first

namespace {

// Sorts the objects behind a reference list into the entity collections of one definition,
// choosing by each object's kind. Faces and placements also follow slot numbers to edges and
// attribute containers through this lookup, which gives null for no slot, an unknown slot or one
// without an object, so such gaps are passed over. Faces are keyed by their slot, while texts,
// placements, dimensions and section planes are appended in reference order. Loop uses are counted
// against a budget shared by the faces of a call, and exceeding it throws.
const LegacyObject* ObjectAt(const LegacySlotMap& slots, std::optional<std::uint64_t> slot) {
    if (!slot) return nullptr;
    const LegacySlot* found = slots.find(*slot);
    return found == nullptr ? nullptr : found->object.get();
}

// Layer 0 becomes an empty text, not "0".
std::string LayerText(std::int32_t layer) { return layer != 0 ? std::to_string(layer) : std::string(); }

std::optional<std::int64_t> NonZero(std::int32_t value) {
    return value != 0 ? std::optional<std::int64_t>(value) : std::nullopt;
}

std::optional<TextureBlock> Block(const std::vector<double>& values) {
    // Exactly nine values make a block; any other count is treated as no texture placement.
    if (values.size() != 9) return std::nullopt;
    TextureBlock block{};
    std::copy(values.begin(), values.end(), block.begin());
    return block;
}

void CollectFace(RawEntities& entities, std::uint64_t slot, const LegacyObject& f, const LegacySlotMap& slots,
                 LoopUseBudget& budget) {
    RawFace face;
    for (const auto& loop : f.loops) {
        const std::uint64_t count = loop->edge_uses.size();
        // The first test keeps the subtraction from wrapping. With a limit of 10 and 8 used, a
        // loop of 2 still fits and one of 3 throws, before any of its edges is handled.
        if (budget.used > budget.limit || count > budget.limit - budget.used) {
            throw std::runtime_error("legacy loop uses exceed the " + std::to_string(budget.limit) +
                                     "-use budget of this file");
        }
        budget.used += count;
        std::vector<RawLoopUse> uses;
        for (const auto& use : loop->edge_uses) {
            const LegacyObject* edge = ObjectAt(slots, use->edge);
            // An edge that cannot be found is left out of the loop, though its use has already
            // been charged.
            if (!edge) continue;
            // Edges are added from the loops as well, so a face brings in its edges even when the
            // reference list does not name them.
            add_legacy_edge(entities, use->edge, *edge, slots);
            uses.push_back(RawLoopUse{static_cast<std::int64_t>(use->edge), use->reversed ? -1 : 1});
        }
        // Kept even if none of its edges was found, so the loops stay in the record's order and
        // number.
        face.loops.push_back(std::move(uses));
    }
    // Components absent from a short plane are set to 0.
    for (std::size_t i = 0; i < 3; ++i) face.normal[i] = i < f.plane.size() ? f.plane[i] : 0.0;
    face.front_material_id = NonZero(f.material);
    face.back_material_id = NonZero(f.back_material);
    face.hidden = f.element_flag != 0;
    if (const LegacyObject* container = ObjectAt(slots, f.attributes)) {
        for (const LegacyRef& child : container->children) {
            if (!child.object || child.object->kind != "ftc"sv) continue;
            // With several "ftc" children, a later complete block replaces an earlier one and an
            // incomplete block leaves it alone; the flags below come from the last child either
            // way.
            if (auto front = Block(child.object->front_texture_coords)) face.front_texture = front;
            if (auto back = Block(child.object->back_texture_coords)) face.back_texture = back;
            face.front_texture_flag = child.object->front_texture_flag;
            face.back_texture_flag = child.object->back_texture_flag;
        }
    }
    // A slot collected twice keeps the later face.
    detail::AssignById(entities.faces, static_cast<std::int64_t>(slot), std::move(face));
}

// The placement's kind from the class its record was read as.
PlacementKind KindOfClass(std::string_view class_name) {
    // Groups and components can both arrive with the kind "instance", so the class name is what
    // tells them apart.
    if (class_name == "CComponentInstance") return PlacementKind::component;
    if (class_name == "CGroup") return PlacementKind::group;
    if (class_name == "CImage") return PlacementKind::image;
    return PlacementKind::unknown;
}

RawInstance Placement(const LegacyRef& reference, const LegacySlotMap& slots) {
    const LegacyObject& v = *reference.object;
    RawInstance instance;
    instance.kind = KindOfClass(reference.class_name);
    instance.definition_id = static_cast<std::int64_t>(v.definition);
    instance.material_id = NonZero(v.material);
    instance.transform = v.transform;
    instance.layer = LayerText(v.layer);
    instance.hidden = v.element_flag != 0;
    // Images carry a definition GUID and return here, without a name or properties.
    if (v.kind == "image"sv) {
        instance.definition_guid = v.guid;
        return instance;
    }
    instance.name = v.name;
    if (const LegacyObject* container = ObjectAt(slots, v.attributes)) {
        for (const LegacyRef& child : container->children) {
            if (child.object && child.object->kind == "dict"sv && child.object->name == "dynamic_attributes") {
                instance.properties = child.object->dictionary;
                // The first dictionary of that name wins.
                break;
            }
        }
    }
    return instance;
}

}  // namespace

std::uint64_t legacy_loop_use_limit(std::uint64_t image_size) {
    constexpr std::uint64_t kUsesPerByte = 4;
    constexpr std::uint64_t kFloor = std::uint64_t{1} << 20;
    // Tested by division because the product could overflow; sizes too large for it get the
    // highest limit instead. An image of 1,000,000 bytes gets 4,000,000 + 1,048,576 = 5,048,576
    // uses.
    if (image_size > (UINT64_MAX - kFloor) / kUsesPerByte) return UINT64_MAX;
    return image_size * kUsesPerByte + kFloor;
}

void collect_legacy_entities(const std::vector<LegacyRef>& references, const LegacySlotMap& slots,
                             RawEntities& entities) {
    // The budget is new for each call, so uses do not add up over several lists. To limit a whole
    // file, pass one budget to the other overload every time.
    LoopUseBudget unlimited;
    collect_legacy_entities(references, slots, entities, unlimited);
}

void collect_legacy_entities(const std::vector<LegacyRef>& references, const LegacySlotMap& slots,
                             RawEntities& entities, LoopUseBudget& budget) {
    for (const LegacyRef& reference : references) {
        // Null, reserved and premodel references have no object and contribute nothing. Objects of
        // a kind not tested below are ignored as well.
        if (!reference.object) continue;
        const LegacyObject& v = *reference.object;
        if (v.kind == "edge"sv) {
            add_legacy_edge(entities, reference.slot, v, slots);
        } else if (v.kind == "face"sv) {
            CollectFace(entities, reference.slot, v, slots, budget);
        } else if (v.kind == "text"sv) {
            entities.texts.push_back(RawText{v.text, v.element_flag != 0});
        } else if (v.kind == "image"sv || v.kind == "instance"sv) {
            entities.instances.push_back(Placement(reference, slots));
        } else if (v.kind == "dimension"sv) {
            RawDimension dimension;
            dimension.text = v.text;
            dimension.hidden = v.element_flag != 0;
            entities.dimensions.push_back(std::move(dimension));
        } else if (v.kind == "sectionplane"sv) {
            RawSectionPlane plane;
            // Copied only when all four coefficients are there; otherwise the plane keeps its
            // initial values and is still added with its names.
            if (v.plane.size() == 4) std::copy(v.plane.begin(), v.plane.end(), plane.plane.begin());
            plane.name = v.name;
            plane.second_name = v.second_name;
            plane.hidden = v.element_flag != 0;
            entities.section_planes.push_back(std::move(plane));
        }
    }
}

}  // namespace openskp
