// Test-only writer of .skp files in the legacy (object archive) kind: keeps
// its own slot counter from a chosen base, writes class records the first
// time a class is met and class references after, back references in the
// 16-bit or 32-bit form, string records, attribute links, drawing-element
// blocks and the records the reader knows; and the model section of a whole
// file. Shared by the tests, the fuzz seed writer and the benchmark.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SkpTestWriter.h"

namespace skp_test {

// FF FE FF, the length in its 8-, 16- or 32-bit form, UTF-16LE units.
Bytes LegacyString(std::u16string_view text);
Bytes LegacyAscii(std::string_view text);
// A class record: FF FF, schema, name length, name.
Bytes LegacyClassRecord(std::string_view name, std::uint16_t schema = 0);
// A back reference: 16-bit below 0x7FFF, else 7F FF and 32 bits.
Bytes LegacyBackRef(std::uint64_t slot);
// A class reference: 8000 | slot below 0x8000, else 7F FF and 0x80000000 | slot.
Bytes LegacyClassRef(std::uint64_t slot);

struct LegacyTexture {
    Bytes dib;  // the image object's bytes
    std::string file_name;
    double scale_x = 1.0, scale_y = 1.0;
    std::uint8_t red = 10, green = 20, blue = 30;
    std::uint8_t colour_byte3 = 0;  // 255 colorizes
    std::uint8_t colorize_byte = 0;
    double transparency = 0.0;
    std::uint8_t transparency_switch = 1;
    std::size_t size_block = 16;  // 16 or 20
};

struct LegacyDrawing {
    std::uint16_t material = 0;
    std::uint8_t flag = 0;  // byte 2
    std::uint8_t byte5 = 0;
    std::uint8_t byte6 = 0;
    std::uint64_t layer = 0;  // a layer slot written as its tag, 0 for none
};

class LegacyWriter {
public:
    LegacyWriter(std::uint64_t base, int major);

    // ---- Stream pieces ---------------------------------------------------------
    void Put(const Bytes& bytes);
    void Null();
    void BackRef(std::uint64_t slot);
    // A new object of `class_name`: its class record the first time, else a
    // class reference. Returns the object's slot.
    std::uint64_t Begin(const std::string& class_name, std::uint16_t schema = 0);
    // An attribute link: the container `container` writes, or the null tag; then
    // a zero flag byte in the newer layout.
    void AttrLink(const std::function<void()>& container = nullptr);
    void Drawing(const LegacyDrawing& drawing);
    void Str(std::string_view ascii);

    // ---- Records -----------------------------------------------------------------
    // A vertex at `position`: a back reference when one was written there before.
    std::uint64_t VertexRef(const Point& position);
    std::uint64_t Edge(const Point& a, const Point& b, const LegacyDrawing& drawing = {});
    struct Use {
        std::uint64_t edge = 0;
        bool reversed = false;
    };
    std::uint64_t Face(const std::vector<std::vector<Use>>& loops, const std::array<double, 4>& plane,
                       const LegacyDrawing& drawing = {}, std::uint16_t back_material = 0,
                       const std::function<void()>& attributes = nullptr);
    std::uint64_t Material(const std::string& name, std::array<std::uint8_t, 4> rgba, double transparency = 0.0,
                           const std::optional<LegacyTexture>& texture = std::nullopt);
    void Texture(const LegacyTexture& texture);
    std::uint64_t Layer(const std::string& name, std::array<std::uint8_t, 3> rgb, std::uint8_t option = 0);
    // A definition whose entities `entities` writes (it returns their count).
    std::uint64_t Definition(const std::string& guid_hex, const std::string& name,
                             const std::function<std::uint32_t()>& entities, std::uint8_t flags = 0);
    std::uint64_t Instance(std::uint64_t definition, const std::vector<double>& transform, const std::string& name,
                           const LegacyDrawing& drawing = {}, const std::function<void()>& attributes = nullptr);
    // A group: its trailer only when the class's schema is current (1 or more;
    // the first group of a file records `schema`).
    std::uint64_t Group(std::uint64_t definition, const std::vector<double>& transform, const std::string& name,
                        std::uint16_t schema = 1, const LegacyDrawing& drawing = {});
    std::uint64_t Image(std::uint64_t definition, const std::vector<double>& transform, const std::string& guid_hex,
                        const LegacyDrawing& drawing = {});
    std::uint64_t Text(const std::string& text, const LegacyDrawing& drawing = {});
    std::uint64_t Dimension(const std::string& text, const LegacyDrawing& drawing = {});
    // An attribute container holding what `entries` writes.
    std::uint64_t Attributes(const std::function<void()>& entries);
    std::uint64_t Dictionary(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries);
    std::uint64_t FaceTextureCoords(const std::vector<double>& front, const std::vector<double>& back,
                                    std::uint32_t front_flags, std::uint32_t back_flags);

    Bytes out;
    std::uint64_t next_slot;
    int major;
    std::map<std::string, std::uint64_t> class_slots;
    std::map<std::string, std::uint16_t> class_schemas;  // as each class record wrote it
    std::map<Point, std::uint64_t> vertex_slots;
};

// A whole legacy file: the header of `version`, padding, the material count
// and the model section. `materials`, `layers` and `definitions` write their
// objects; the anchor is a back reference to `anchor_layer`; `root` writes the
// root entities and returns their count.
struct LegacyFileSpec {
    std::string version = "{8.0}";
    std::uint64_t base = 291;
    std::function<std::uint32_t(LegacyWriter&)> materials;                 // returns M
    std::function<std::vector<std::uint64_t>(LegacyWriter&)> layers;       // returns the layer slots
    std::function<std::uint32_t(LegacyWriter&)> definitions;               // returns D
    std::function<std::uint32_t(LegacyWriter&)> root;                      // returns R
    std::optional<std::uint64_t> anchor;  // default: the first layer
    std::function<void(LegacyWriter&)> anchor_writer;  // writes the anchor instead of a back reference
    std::optional<std::uint32_t> layer_count;           // declared instead of the number of layers written
};
Bytes LegacyFile(const LegacyFileSpec& spec);

int LegacyMajor(std::string_view version);

// The scene table (unit cube, a triangle definition placed twice, the textured
// material "Oak", the layer "Walls") in the legacy kind; with two materials
// the slot base comes from the second material, with one from the layer probe.
Bytes SceneTableLegacyKind(std::string_view version, int material_count);

// A legacy file that holds one of nearly every record the reader knows: a
// textured face with texture coordinates, a text and a dimension before it, an
// image with its definition, an instance with dynamic attributes, two layers.
Bytes LegacyWithEverything(std::string_view version);

}  // namespace skp_test
