// Test-only writer of .skp files in the ZIP container kind, emitting the
// reader's byte layouts from scratch: the header, TLV records (string tags
// like "F601", and numeric 16-bit tags), entity records, material and style
// XML, and a ZIP writer over zlib with switches that make it lie (sizes, CRC,
// method, flags, directory attribute, local offsets). Shared by the tests, the
// fuzz seed writer and the benchmark; nothing here reads a file.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skp_test {

using Bytes = std::vector<std::uint8_t>;

// ---- Little-endian pieces ---------------------------------------------------
Bytes U16(std::uint16_t value);
Bytes U32(std::uint32_t value);
Bytes U64(std::uint64_t value);
Bytes F64(double value);
Bytes F64s(std::initializer_list<double> values);
Bytes F64s(const std::vector<double>& values);
// `width` low bytes of value, least significant first.
Bytes Le(std::uint64_t value, std::size_t width);
Bytes Text(std::string_view text);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Concat(const std::vector<Bytes>& parts);
Bytes Repeat(std::uint8_t byte, std::size_t count);

// ---- TLV records --------------------------------------------------------------
// The two tag bytes of a tag text ("F601" -> F6 01).
Bytes TagBytes(std::string_view tag);
// Tag, u32 length (the payload's unless `declared_length` lies), payload.
Bytes Record(std::string_view tag, const Bytes& payload);
Bytes RecordDeclaring(std::string_view tag, std::uint32_t declared_length, const Bytes& payload);
// A record whose payload is the concatenated children.
Bytes Container(std::string_view tag, std::initializer_list<Bytes> children);
Bytes Container(std::string_view tag, const std::vector<Bytes>& children);
Bytes NumericRecord(std::uint16_t tag, const Bytes& payload);
Bytes NumericContainer(std::uint16_t tag, std::initializer_list<Bytes> children);
// "DC05" holding a "DE05" record with the id in `width` bytes.
Bytes IdBlock(std::uint64_t id, std::size_t width = 4);
// `depth` records of `tag` nested each inside the next, the innermost holding `innermost`.
Bytes NestedChain(std::string_view tag, std::size_t depth, const Bytes& innermost);

// ---- Entities -----------------------------------------------------------------
using Point = std::array<double, 3>;
struct LoopUse {
    std::uint64_t edge = 0;
    bool reversed = false;
};
Bytes Vertex(std::uint64_t id, const Point& position);
Bytes Edge(std::uint64_t id, std::uint64_t start, std::uint64_t end, std::optional<std::uint8_t> flags = std::nullopt);
Bytes Face(std::uint64_t id, const std::vector<std::vector<LoopUse>>& loops, const Point& normal,
           std::optional<std::uint64_t> front_material = std::nullopt);
struct PlacementSpec {
    std::optional<std::uint64_t> definition_id;
    std::string guid_hex;  // 32 hex digits, or empty for no "6819"
    std::string name;
    std::vector<double> transform;  // written as "6619" when not empty
    std::optional<std::uint64_t> layer_id;
    std::optional<std::uint64_t> key_id;  // "DC05" inside the "D007"
    std::vector<Bytes> extra_children;
};
Bytes Placement(const PlacementSpec& spec);
Bytes Definition(std::uint64_t id, const std::string& guid_hex, const std::string& name,
                 const std::vector<Bytes>& entities);
Bytes LayerList(const std::vector<std::pair<std::uint64_t, std::string>>& layers);
Bytes MaterialName(std::uint64_t id, const std::string& name);
// Identity rotation with a translation, factor 1: the file's 13 numbers.
std::vector<double> Translation(double x, double y, double z);
Bytes HexBytes(std::string_view hex);

// ---- Scenes and dimensions ------------------------------------------------------
struct SceneSpec {
    std::string name;
    std::optional<Point> eye, target, up;
    std::optional<double> field_of_view;
    std::optional<std::uint8_t> projection;
    std::vector<std::uint64_t> layer_ids;  // written one byte wide when < 256, else 2
};
// The "0702" record: 28000 > 28001 > one 29000 per scene.
Bytes SceneRecord(const std::vector<SceneSpec>& scenes);
// A `cells` x `cells` grid of unit quads in z = 0, as entity records: vertices
// y * (cells + 1) + x + 1; horizontal edges from 1e6, vertical from 2e6, faces
// from 3e6. Each quad uses its bottom and right edge forward, its top and left
// edge reversed.
std::vector<Bytes> QuadGrid(int cells);
// A 23500 record with two explicit end points.
Bytes ExplicitDimension(const Point& start, const Point& end, double scalar);

// ---- Header and XML -------------------------------------------------------------
// FF FE FF 0E, "SketchUp Model" as UTF-16LE, FF FE FF, length, version UTF-16LE.
Bytes Header(std::string_view version = "{21.0.339}");
std::string MaterialXml(const std::string& name, int red, int green, int blue,
                        const std::string& texture_file = std::string());
std::string StyleXml(const std::string& name, std::int64_t colour_4000);
// A "meta/meta.dat" image: "6400" holding "6D00" with the units text.
Bytes MetaUnits(const std::string& units);

// ---- ZIP ---------------------------------------------------------------------------
struct ZipEntry {
    std::string name;
    Bytes data;
    bool deflate = true;
    // Lies, written into the central directory (and the local header unless zeroed).
    std::optional<std::uint64_t> declared_uncompressed;
    std::optional<std::uint64_t> declared_compressed;
    std::optional<std::uint32_t> crc;
    std::optional<std::uint16_t> method;
    std::uint16_t flags = 0;
    std::uint32_t external_attributes = 0;
    std::optional<std::uint32_t> local_offset;
    bool zero_local_header_sizes = false;
    bool zip64 = false;  // sizes and offset in a ZIP64 extra field
    // Bytes written as the entry's data in place of `data` compressed (with
    // `crc` and `declared_uncompressed` saying what they inflate to).
    std::optional<Bytes> compressed;
};
// A deflated entry of `prefix` followed by `chunk` repeated `count` times:
// each piece is deflated once as blocks of its own and the chunk's blocks are
// repeated, so gigabytes of data cost the writer one chunk's work. Zeros in
// 64 KiB chunks deflate about 800:1.
ZipEntry RepeatedEntry(const std::string& name, const Bytes& prefix, const Bytes& chunk, std::uint64_t count);
struct ZipOptions {
    Bytes prefix;                      // bytes before the first local header (offsets stay block-relative)
    std::string comment;               // end-record comment
    std::optional<std::uint16_t> declared_count;  // lie about the entry count
    std::optional<std::uint32_t> declared_directory_offset;
    std::optional<std::uint32_t> declared_directory_size;
    bool zip64_end = false;  // ZIP64 end record and locator, saturated classic fields
};
Bytes Zip(const std::vector<ZipEntry>& entries, const ZipOptions& options = {});
// Header + ZIP of the entries.
Bytes SkpFile(const std::vector<ZipEntry>& entries, std::string_view version = "{21.0.339}");
// The usual entries: "model.dat" with the records (wrapped in "F401" when asked).
Bytes ModelData(const std::vector<Bytes>& records, bool wrap_in_f401 = false);

// ---- The scene table ------------------------------------------------------------------
// A unit cube at the root; a triangle definition placed twice; a textured
// material; a layer; a scene; a style; units. Rendered here in the ZIP kind.
struct SceneTableCounts {
    std::size_t root_vertices = 8, root_edges = 12, root_faces = 6, root_instances = 2;
    std::size_t definitions = 1, definition_vertices = 3, definition_edges = 3, definition_faces = 1;
    std::size_t scenes = 1, styles = 1;
    std::string units = "Inches";
    std::string layer = "Walls";
    std::string textured_material = "Oak";
    std::string scene_name = "Front";
    std::string style_name = "Default Style";
    std::string definition_name = "Triangle";
    std::size_t texture_bytes = 16;
};
Bytes SceneTableZipKind();

}  // namespace skp_test
