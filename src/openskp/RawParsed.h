// What the raw parse of one .skp file produces, in the shape the two container
// readers find it, before any cross-referencing; consumed once by the
// resolution. Plain values; ids are the file's signed 64-bit ids; maps are
// ordered (numbers by value, texts byte-wise); lengths in inches.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "openskp/MaterialXml.h"
#include "openskp/Tlv.h"

namespace openskp {

using Triple = std::array<double, 3>;
using TextureBlock = std::array<double, 9>;

struct RawRgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const RawRgb&) const = default;
};

struct RawStyle {
    std::string name;
    std::optional<RawRgb> color_4000;
    std::optional<RawRgb> color_4001;
};

struct RawScene {
    std::string name;
    std::optional<Triple> eye;
    std::optional<Triple> target;
    std::optional<Triple> up;
    double field_of_view = 35.0;
    bool orthographic = false;
    double orthographic_height = 0.0;
    std::vector<std::uint64_t> layer_ids;
};

struct RawLinearDimension {
    Triple start{};
    Triple end{};
    double scalar = 0.0;
    std::optional<Triple> first_vector;
    std::optional<Triple> second_vector;
    std::string text;  // empty on the ZIP path
};

struct RawEdge {
    std::optional<std::int64_t> start_vertex;
    std::optional<std::int64_t> end_vertex;
};

struct RawLoopUse {
    std::int64_t edge_id = 0;
    std::int64_t orientation = 1;  // +1 along the edge, -1 reversed
};

struct RawFace {
    std::vector<std::vector<RawLoopUse>> loops;
    Triple normal{0.0, 0.0, 1.0};
    std::optional<std::int64_t> front_material_id;
    std::optional<std::int64_t> back_material_id;
    std::optional<TextureBlock> front_texture;
    std::optional<TextureBlock> back_texture;
    bool front_texture_flag = false;
    bool back_texture_flag = false;
    bool hidden = false;
};

// What a placement record says it is. Only the legacy kind names its record
// classes ("CComponentInstance", "CGroup", "CImage"); a ZIP placement record
// carries no such marker and stays `unknown`.
enum class PlacementKind : std::uint8_t { unknown, component, group, image };

struct RawInstance {
    std::uint64_t record_offset = 0;  // ZIP path only; dropped by the resolution
    std::string definition_guid;
    std::string name;
    std::optional<std::int64_t> definition_id;
    std::optional<std::int64_t> material_id;
    std::vector<double> transform;  // 13 numbers on the ZIP path, or none
    std::vector<TlvNode> children;  // ZIP path only; dropped by the resolution
    std::string layer;              // layer id as decimal text until resolved
    std::map<std::string, std::string> properties;
    bool hidden = false;
    PlacementKind kind = PlacementKind::unknown;
};

struct RawSectionPlane {
    std::array<double, 4> plane{0.0, 0.0, 1.0, 0.0};
    std::string name;
    std::string second_name;
    bool hidden = false;
};

struct RawText {
    std::string text;
    bool hidden = false;
};

struct RawDimension {
    std::string text;
    bool hidden = false;
    std::optional<Triple> start;
    std::optional<Triple> end;
    double scalar = 0.0;
    std::optional<Triple> first_vector;
    std::optional<Triple> second_vector;
};

struct RawEntities {
    std::map<std::int64_t, Triple> vertices;
    std::map<std::int64_t, RawEdge> edges;
    std::map<std::int64_t, std::int32_t> edge_flags;  // bit 0 hidden, bit 3 soft, bit 4 smooth
    std::map<std::int64_t, RawFace> faces;
    std::vector<RawInstance> instances;  // in file order, never merged
    std::vector<RawSectionPlane> section_planes;
    std::vector<RawText> texts;
    std::vector<RawDimension> dimensions;
};

struct RawDefinition {
    std::string guid;  // 32 upper-case hex digits, "ROOT" for the root
    std::string name;
    bool flag_a = false;
    bool flag_b = false;
    bool flag_c = false;  // the definition of an image
    RawEntities entities;
};

struct RawParsed {
    std::string version = "unknown";
    std::optional<std::string> units;
    std::map<std::string, RawRgb> layer_colors;
    std::map<std::string, bool> layer_flags;
    std::map<std::int64_t, std::string> layer_names;
    std::vector<RawScene> scenes;
    std::vector<RawLinearDimension> linear_dimensions;
    std::map<std::int64_t, std::string> names_by_id;
    std::map<std::string, std::shared_ptr<RawMaterial>> materials_by_name;
    std::map<std::string, std::shared_ptr<RawMaterial>> materials_by_folder;  // the same objects
    std::vector<RawStyle> styles;
    std::map<std::int64_t, RawDefinition> definitions;
    RawDefinition root{"ROOT", "ROOT_MODEL"};
};

}  // namespace openskp
