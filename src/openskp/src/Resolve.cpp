// Resolution of the raw parse into the parsed model.
#include "openskp/Resolve.h"

#include "CNumbers.h"

namespace openskp {
namespace {

// Converts the raw tables into the parsed model, moving strings, loops and image bytes out of the
// raw parse where it can. Layer ids on instances are replaced by names before each definition is
// converted, since conversion moves the instances' contents away. Materials are converted once
// each, and a pointer-to-index map then ties the file's numeric material ids to positions in the
// model's material list. The raw parse is spent afterwards.
constexpr int kHiddenBit = 1;
constexpr int kSoftBit = 8;
constexpr int kSmoothBit = 16;

// On entry, instance.layer holds the id as text; on return it holds the layer's name where one is
// known. "1" becomes "Layer0" if layer_names maps 1 to that. Text that is not a number is logged
// and kept, and a number without an entry is kept as it stands.
void ResolveLayerIds(const RawParsed& raw, const ParseOptions& options, std::vector<RawInstance>& instances) {
    for (RawInstance& instance : instances) {
        if (instance.layer.empty()) continue;
        const auto id = detail::ToInt64(instance.layer);
        if (!id) {
            log_message(options, 0, "Failed to resolve layer id '" + instance.layer + "' to a name");
            continue;
        }
        if (const auto name = raw.layer_names.find(*id); name != raw.layer_names.end()) {
            instance.layer = name->second;
        }
    }
}

// Consumes d: its strings, loops, instances' contents and annotation lists are moved out, so it
// must not be read again after the call.
ParsedDefinition ConvertDefinition(std::int64_t id, RawDefinition& d) {
    ParsedDefinition p;
    p.id = id;
    p.guid = std::move(d.guid);
    p.name = std::move(d.name);
    p.flag_a = d.flag_a;
    p.flag_b = d.flag_b;
    p.flag_c = d.flag_c;
    RawEntities& e = d.entities;
    for (const auto& [vertex_id, position] : e.vertices) {
        // The end hint makes each insertion cheap when ids arrive in ascending order; the result
        // is the same in any order.
        p.vertices.emplace_hint(p.vertices.end(), vertex_id, ParsedVertex{vertex_id, position});
    }
    for (const auto& [edge_id, edge] : e.edges) {
        const auto flags_entry = e.edge_flags.find(edge_id);
        // An edge without a flags entry counts as 0 and comes out neither soft, smooth nor hidden.
        // A value of 24 is 16 + 8, which gives smooth and soft but not hidden.
        const int flags = flags_entry == e.edge_flags.end() ? 0 : (flags_entry->second & 0xFF);
        p.edges.emplace_hint(p.edges.end(), edge_id,
                             ParsedEdge{edge_id, edge.start_vertex, edge.end_vertex, (flags & kSoftBit) != 0,
                                        (flags & kSmoothBit) != 0, (flags & kHiddenBit) != 0});
    }
    for (auto& [face_id, face] : e.faces) {
        ParsedFace parsed;
        parsed.id = face_id;
        parsed.loops = std::move(face.loops);
        parsed.normal = face.normal;
        parsed.front_material_id = face.front_material_id;
        parsed.back_material_id = face.back_material_id;
        parsed.front_texture = face.front_texture;
        parsed.back_texture = face.back_texture;
        parsed.front_texture_flag = face.front_texture_flag;
        parsed.back_texture_flag = face.back_texture_flag;
        parsed.hidden = face.hidden;
        p.faces.emplace_hint(p.faces.end(), face_id, std::move(parsed));
    }
    for (RawInstance& instance : e.instances) {
        ParsedInstance parsed;
        parsed.name = std::move(instance.name);
        parsed.definition_id = instance.definition_id;
        parsed.definition_guid = std::move(instance.definition_guid);
        parsed.transform = std::move(instance.transform);
        parsed.layer = std::move(instance.layer);
        parsed.properties = std::move(instance.properties);
        parsed.material_id = instance.material_id;
        parsed.hidden = instance.hidden;
        parsed.kind = instance.kind;
        p.instances.push_back(std::move(parsed));
    }
    p.section_planes = std::move(e.section_planes);
    p.texts = std::move(e.texts);
    p.dimensions = std::move(e.dimensions);
    return p;
}

}  // namespace

ParsedModel resolve_raw_parsed(RawParsed&& raw, const ParseOptions& options) {
    ParsedModel model;
    model.version = std::move(raw.version);
    model.units = std::move(raw.units);
    for (auto& [id, definition] : raw.definitions) {
        // Must come before ConvertDefinition, which moves the layer text out of each instance.
        ResolveLayerIds(raw, options, definition.entities.instances);
        model.definitions.emplace_hint(model.definitions.end(), id, ConvertDefinition(id, definition));
    }
    ResolveLayerIds(raw, options, raw.root.entities.instances);
    // The root is stored apart from the definitions map and given the id 0.
    model.root = ConvertDefinition(0, raw.root);

    // Layers are listed from the colour table, so a layer that appears only in layer_names gets no
    // entry here, though its name still resolves on instances and scenes.
    for (const auto& [name, colour] : raw.layer_colors) {
        const auto flag = raw.layer_flags.find(name);
        model.layers.push_back(ParsedLayer{name, colour.red, colour.green, colour.blue,
                                           flag != raw.layer_flags.end() && flag->second});
    }
    for (const RawScene& scene : raw.scenes) {
        ParsedScene parsed{scene.name,         scene.eye,          scene.target,
                           scene.up,           scene.field_of_view, scene.orthographic,
                           scene.orthographic_height, {}};
        for (const std::uint64_t layer_id : scene.layer_ids) {
            const auto name = raw.layer_names.find(static_cast<std::int64_t>(layer_id));
            // An id without a known name is dropped, so the list may be shorter than the scene's
            // id list.
            if (name != raw.layer_names.end()) parsed.layer_names.push_back(name->second);
        }
        model.scenes.push_back(std::move(parsed));
    }
    for (const RawLinearDimension& dimension : raw.linear_dimensions) {
        model.linear_dimensions.push_back(RawDimension{dimension.text, false, dimension.start, dimension.end,
                                                       dimension.scalar, dimension.first_vector,
                                                       dimension.second_vector});
    }

    // Keyed by address because the name and folder maps share the same RawMaterial objects:
    // whichever map leads to a material, the lookup gives one index. The raw maps keep those
    // objects alive for the rest of the function.
    std::map<const RawMaterial*, std::size_t> index_of;
    for (const auto& [name, material] : raw.materials_by_name) {
        ParsedMaterial parsed;
        parsed.name = material->name;
        parsed.color = {static_cast<std::uint8_t>(material->red & 0xFF), static_cast<std::uint8_t>(material->green & 0xFF),
                        static_cast<std::uint8_t>(material->blue & 0xFF),
                        static_cast<std::uint8_t>(material->alpha & 0xFF)};
        parsed.opacity = material->opacity;
        parsed.colorize = material->colorize;
        parsed.colorize_type = material->colorize_type;
        if (material->texture) {
            RawTexture& texture = *material->texture;
            parsed.texture = ParsedTexture{texture.file_name, texture.scale_x, texture.scale_y, std::nullopt};
            if (texture.image_bytes) {
                parsed.texture->image_bytes = std::move(texture.image_bytes);
                // Moving out of an optional leaves it engaged with a moved-from value; the reset
                // makes it plainly empty for any other holder of the shared material.
                texture.image_bytes.reset();
            }
        }
        index_of[material.get()] = model.materials.size();
        model.materials.push_back(std::move(parsed));
    }
    for (const auto& [id, name] : raw.names_by_id) {
        std::shared_ptr<RawMaterial> found;
        // The stored name may be a material's name or its folder; the name is tried first and wins
        // when both match.
        if (const auto by_name = raw.materials_by_name.find(name); by_name != raw.materials_by_name.end()) {
            found = by_name->second;
        } else if (const auto by_folder = raw.materials_by_folder.find(name);
                   by_folder != raw.materials_by_folder.end()) {
            found = by_folder->second;
        }
        if (!found) continue;
        // A folder material that the name map does not hold was never converted: left out.
        const auto index = index_of.find(found.get());
        if (index == index_of.end()) continue;
        ParsedMaterial& material = model.materials[index->second];
        // The first id to reach a material becomes its own id, while each id gets an index entry.
        // names_by_id is ordered, so if 5 and 9 both name one material, its id is 5 and both 5 and
        // 9 lead to it.
        if (!material.id) material.id = id;
        model.material_index_by_id[id] = index->second;
    }
    model.styles = std::move(raw.styles);
    return model;
}

}  // namespace openskp
