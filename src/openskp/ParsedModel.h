// What the SketchUp reader hands to the rest of the program: everything read
// from one .skp file, ids resolved, nothing shared with the raw parse.
// Lengths in inches as stored; ids are the file's own 64-bit entity ids.
// Invariants: map keys equal their values' ids; every material_index_by_id
// entry indexes `materials`, whose `id` is the smallest id mapping to it; the
// root has id 0 and is not in `definitions`; every face has its normal.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "openskp/RawParsed.h"

namespace openskp {

struct ParsedVertex {
    std::int64_t id = 0;
    Triple position{};
};

struct ParsedEdge {
    std::int64_t id = 0;
    // Absent when the file gave none (0 is a valid entity id).
    std::optional<std::int64_t> start_vertex;
    std::optional<std::int64_t> end_vertex;
    bool soft = false;    // flag bit 3
    bool smooth = false;  // flag bit 4
    bool hidden = false;  // flag bit 0
};

struct ParsedFace {
    std::int64_t id = 0;
    std::vector<std::vector<RawLoopUse>> loops;
    std::optional<Triple> normal;
    std::optional<std::int64_t> front_material_id;
    std::optional<std::int64_t> back_material_id;
    std::optional<TextureBlock> front_texture;
    std::optional<TextureBlock> back_texture;
    bool front_texture_flag = false;
    bool back_texture_flag = false;
    bool hidden = false;
};

struct ParsedInstance {
    std::string name;
    std::optional<std::int64_t> definition_id;
    std::string definition_guid;
    std::vector<double> transform;  // as read (13 numbers from a ZIP container)
    std::string layer;              // name; the id text when unnamed; empty when none
    std::map<std::string, std::string> properties;
    std::optional<std::int64_t> material_id;
    bool hidden = false;
    PlacementKind kind = PlacementKind::unknown;  // from the record's class (legacy kind only)
};

struct ParsedDefinition {
    std::int64_t id = 0;
    std::string guid;
    std::string name;
    std::map<std::int64_t, ParsedVertex> vertices;
    std::map<std::int64_t, ParsedEdge> edges;
    std::map<std::int64_t, ParsedFace> faces;
    std::vector<ParsedInstance> instances;
    std::vector<RawSectionPlane> section_planes;
    std::vector<RawText> texts;
    std::vector<RawDimension> dimensions;
    bool flag_a = false;
    bool flag_b = false;
    bool flag_c = false;
};

struct ParsedLayer {
    std::string name;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool flag = false;
};

struct ParsedScene {
    std::string name;
    std::optional<Triple> eye;
    std::optional<Triple> target;
    std::optional<Triple> up;
    double field_of_view = 35.0;
    bool orthographic = false;
    double orthographic_height = 0.0;
    std::vector<std::string> layer_names;
};

struct ParsedTexture {
    std::string file_name;
    double scale_x = 0.0;
    double scale_y = 0.0;
    std::optional<Bytes> image_bytes;
};

struct ParsedMaterial {
    std::string name;
    std::array<std::uint8_t, 4> color{200, 200, 200, 255};  // red, green, blue, alpha
    double opacity = 1.0;
    std::optional<std::int64_t> id;
    std::optional<ParsedTexture> texture;
    bool colorize = false;
    std::int32_t colorize_type = 0;
};

struct ParsedModel {
    std::string version = "unknown";
    std::optional<std::string> units;
    std::map<std::int64_t, ParsedDefinition> definitions;
    std::vector<ParsedLayer> layers;  // by name, byte order
    std::vector<ParsedScene> scenes;
    std::vector<RawDimension> linear_dimensions;
    std::deque<ParsedMaterial> materials;  // by name, byte order
    std::vector<RawStyle> styles;
    ParsedDefinition root{0, "ROOT", "ROOT_MODEL"};
    std::unordered_map<std::int64_t, std::size_t> material_index_by_id;
};

}  // namespace openskp
