// Byte layouts of the test-only legacy .skp writer.
#include "SkpLegacyWriter.h"

#include <stdexcept>

namespace skp_test {
namespace {

// Builds the bytes of a legacy .skp file by appending to one buffer while counting the slots that
// objects take. The free functions encode strings, class records and references, and LegacyWriter
// joins them into records. LegacyFile runs the callbacks of a spec in file order, and the two
// scene functions at the end fill such specs. Slots returned by one record are written as
// references by later ones, so materials and layers must be written before the geometry that names
// them. Counts that stand ahead of their objects go out as zero and are patched once the callback
// has returned.
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Overwrites four bytes that are already in the buffer, lowest byte first, so 4 becomes 04 00 00
// 00. The buffer does not grow: `at` must be the start of a placeholder written earlier.
void PatchU32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// The length counts UTF-16 units, not bytes. Each shorter form stops one below its largest value,
// because that value announces the next form: 254 units take one length byte, 255 take FF and a
// 16-bit length, and 65535 take FF, FFFF and a 32-bit length.
Bytes LegacyString(std::u16string_view text) {
    Bytes bytes{0xFF, 0xFE, 0xFF};
    const std::size_t n = text.size();
    if (n < 255) {
        bytes.push_back(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFF) {
        Append(bytes, Concat({Bytes{0xFF}, U16(static_cast<std::uint16_t>(n))}));
    } else {
        Append(bytes, Concat({Bytes{0xFF}, U16(0xFFFF), U32(static_cast<std::uint32_t>(n))}));
    }
    for (const char16_t unit : text) Append(bytes, U16(static_cast<std::uint16_t>(unit)));
    return bytes;
}

// Each char becomes one UTF-16 unit with no decoding, so the text must be plain ASCII.
Bytes LegacyAscii(std::string_view text) { return LegacyString(std::u16string(text.begin(), text.end())); }

Bytes LegacyClassRecord(std::string_view name, std::uint16_t schema) {
    return Concat({U16(0xFFFF), U16(schema), U16(static_cast<std::uint16_t>(name.size())), skp_test::Text(name)});
}

// 0x7FFF announces the long form, so slot 0x7FFF itself already needs it.
Bytes LegacyBackRef(std::uint64_t slot) {
    if (slot < 0x7FFF) return U16(static_cast<std::uint16_t>(slot));
    return Concat({U16(0x7FFF), U32(static_cast<std::uint32_t>(slot))});
}

// The top bit marks a class instead of an object, in the long form too: slot 291 (0x123) becomes
// 0x8123, and slot 0x8000 becomes 0x7FFF followed by 0x80008000.
Bytes LegacyClassRef(std::uint64_t slot) {
    if (slot < 0x8000) return U16(static_cast<std::uint16_t>(0x8000 | slot));
    return Concat({U16(0x7FFF), U32(static_cast<std::uint32_t>(0x80000000u | slot))});
}

// Skips the opening brace and lets stoi stop at the first character that is not a digit, so
// "{8.0}" gives 8. An empty version, or one without a number after the first character, throws.
int LegacyMajor(std::string_view version) { return std::stoi(std::string(version.substr(1))); }

// ---- Stream pieces -----------------------------------------------------------------

LegacyWriter::LegacyWriter(std::uint64_t base, int major_version) : next_slot(base), major(major_version) {}

void LegacyWriter::Put(const Bytes& bytes) { Append(out, bytes); }
// These are the same two bytes as a back reference to slot 0, which is why 0 can stand for "no
// object" in the records.
void LegacyWriter::Null() { Put(U16(0)); }
void LegacyWriter::BackRef(std::uint64_t slot) { Put(LegacyBackRef(slot)); }

// The first object of a class uses two slots, one for the class and one for itself; later ones use
// one. From base 291, a first edge has its class at 291 and itself at 292, its first vertex has
// 293 and 294, and the second vertex takes 295 after a reference to class 293. The schema is
// ignored once the class is known.
std::uint64_t LegacyWriter::Begin(const std::string& class_name, std::uint16_t schema) {
    if (const auto found = class_slots.find(class_name); found != class_slots.end()) {
        Put(LegacyClassRef(found->second));
    } else {
        Put(LegacyClassRecord(class_name, schema));
        class_slots[class_name] = next_slot++;
        class_schemas[class_name] = schema;
    }
    // The slot is taken when the tag is written, ahead of the body, so objects nested in the body
    // get higher slots. Records must therefore be written in file order.
    return next_slot++;
}

// The callback must write exactly one object, since it stands where the null tag would be.
void LegacyWriter::AttrLink(const std::function<void()>& container) {
    if (container) {
        container();
    } else {
        Null();
    }
    // Versions from 17 on carry this extra byte after every link, with or without a container.
    if (major > 16) Put({0});
}

void LegacyWriter::Drawing(const LegacyDrawing& d) {
    // Eight bytes: the material in 0 and 1, the flag in 2, then byte5 and byte6 at their own
    // offsets. The material goes out as a bare 16-bit number, not through BackRef, so its slot
    // must be below 0x7FFF; 0 reads as no material.
    Put(Concat({U16(d.material), Bytes{d.flag, 0, 0, d.byte5, d.byte6, 0}}));
    if (d.layer == 0) {
        Null();
    } else {
        BackRef(d.layer);
    }
}

void LegacyWriter::Str(std::string_view ascii) { Put(LegacyAscii(ascii)); }

// ---- Records -----------------------------------------------------------------------------

std::uint64_t LegacyWriter::VertexRef(const Point& position) {
    // Vertices are matched by their exact coordinates across the whole file, not per definition.
    // In the scene table the cube corners at (0,0,0), (1,0,0) and (0,1,0) thus refer back to
    // vertices first written inside the triangle definition.
    if (const auto found = vertex_slots.find(position); found != vertex_slots.end()) {
        BackRef(found->second);
        return found->second;
    }
    const std::uint64_t slot = Begin("CVertex");
    AttrLink();
    Put(F64s({position[0], position[1], position[2]}));
    vertex_slots[position] = slot;
    return slot;
}

std::uint64_t LegacyWriter::Edge(const Point& a, const Point& b, const LegacyDrawing& drawing) {
    // New vertices are written inside the edge, after its own tag, so the edge has the lower slot.
    const std::uint64_t slot = Begin("CEdge");
    AttrLink();
    Drawing(drawing);
    VertexRef(a);
    VertexRef(b);
    Null();
    return slot;
}

std::uint64_t LegacyWriter::Face(const std::vector<std::vector<Use>>& loops, const std::array<double, 4>& plane,
                                 const LegacyDrawing& drawing, std::uint16_t back_material,
                                 const std::function<void()>& attributes) {
    const std::uint64_t slot = Begin("CFace");
    AttrLink(attributes);
    Drawing(drawing);
    Put(F64s({plane[0], plane[1], plane[2], plane[3]}));
    // Loops are counted up front, while the edge uses in each loop have no count and run until a
    // null tag.
    Put(U32(static_cast<std::uint32_t>(loops.size())));
    for (const auto& loop : loops) {
        const std::uint64_t loop_slot = Begin("CLoop");
        AttrLink();
        Put(U16(0));
        for (const Use& use : loop) {
            Begin("CEdgeUse");
            AttrLink();
            // The edge must be in the file already; only its slot is written here.
            BackRef(use.edge);
            Put({static_cast<std::uint8_t>(use.reversed ? 1 : 0)});
            // Each use also points back to the loop that holds it, which is why the loop's slot is
            // kept.
            BackRef(loop_slot);
        }
        Null();
    }
    // Like the front material this is a bare 16-bit slot, with 0 for none.
    Put(U16(back_material));
    return slot;
}

void LegacyWriter::Texture(const LegacyTexture& t) {
    Put(Repeat(0, major >= 17 ? 2 : 1));
    // The image is an object of its own and moves the slot counter on, by two the first time and
    // by one after that.
    Begin("CDib");
    Put(Concat({U32(0), U32(static_cast<std::uint32_t>(t.dib.size())), t.dib}));
    // The larger size block has four more bytes here; any value other than 20 gives the short
    // form.
    if (t.size_block == 20) Put(U32(0));
    Put(F64s({t.scale_x, t.scale_y}));
    Str(t.file_name);
    Put(Bytes{t.red, t.green, t.blue, t.colour_byte3, 0, 0, 0, 0, 0});
    Str("");
    Put(Bytes{0, 0, 0, 0, t.colorize_byte, 0, 0, 0});
    Put(F64(t.transparency));
    // The switch is written as given, whatever the transparency is, whereas an untextured material
    // derives it from the value.
    Put({t.transparency_switch});
}

std::uint64_t LegacyWriter::Material(const std::string& name, std::array<std::uint8_t, 4> rgba, double transparency,
                                     const std::optional<LegacyTexture>& texture) {
    const std::uint64_t slot = Begin("CMaterial");
    AttrLink();
    Str(name);
    // With a texture, `rgba` and `transparency` are not written; the texture brings its own. The
    // textured "Brick" below passes {1, 2, 3, 4}, but the file gets 10, 20, 30 and 255.
    if (texture) {
        Put(U16(1));
        Texture(*texture);
        return slot;
    }
    Put(U16(0));
    Put(Bytes{rgba[0], rgba[1], rgba[2], rgba[3]});
    Str("");
    Put(Repeat(0, 8));
    Put(F64(transparency));
    // Any transparency other than zero turns the switch on, so 0.25 writes 1.
    Put({static_cast<std::uint8_t>(transparency != 0.0 ? 1 : 0)});
    return slot;
}

std::uint64_t LegacyWriter::Layer(const std::string& name, std::array<std::uint8_t, 3> rgb, std::uint8_t option) {
    const std::uint64_t slot = Begin("CLayer");
    AttrLink();
    Str(name);
    Put({option});
    Str("");
    Put(U16(0));
    Put(Bytes{rgb[0], rgb[1], rgb[2], 0});
    Str("");
    Put(Repeat(0, 21));
    return slot;
}

std::uint64_t LegacyWriter::Definition(const std::string& guid_hex, const std::string& name,
                                       const std::function<std::uint32_t()>& entities, std::uint8_t flags) {
    const std::uint64_t slot = Begin("CComponentDefinition");
    AttrLink();
    Put(Repeat(0, major >= 17 ? 22 : 20));
    Put(U32(0));  // no layers
    Put(U16(0));
    // FF FE FF 00 is the empty string in the form LegacyString writes, here followed by one zero
    // byte; older versions have four zero bytes in its place.
    if (major >= 20) {
        Put(Bytes{0xFF, 0xFE, 0xFF, 0x00, 0x00});
    } else {
        Put(U32(0));
    }
    // An offset is kept, not a pointer, because writing the entities may move the buffer.
    const std::size_t count_at = out.size();
    Put(U32(0));
    // The entities are written while the arguments are evaluated, and the count is patched in
    // after that. It is taken on trust and must count only the direct entities: three edges and a
    // face give 4, without the vertices and loops inside them.
    PatchU32(out, count_at, entities());
    Put(U32(0));  // relationships
    Put(U16(0));
    Put(HexBytes(guid_hex));
    Str(name);
    Str("");
    Str("");
    Put(U32(0));
    Put(Bytes{0, 0, 0, flags, 0, 0, 0, 0, 0, 0, 0, 0});  // the thumbnail 12 bytes on, flags 9 before it
    Begin("CThumbnail");
    AttrLink();
    Null();
    Null();
    return slot;
}

std::uint64_t LegacyWriter::Instance(std::uint64_t definition, const std::vector<double>& transform,
                                     const std::string& name, const LegacyDrawing& drawing,
                                     const std::function<void()>& attributes) {
    const std::uint64_t slot = Begin("CComponentInstance", 5);
    AttrLink(attributes);
    Drawing(drawing);
    BackRef(definition);
    // No count precedes the numbers, so a transform of the wrong length would shift everything
    // after it.
    Put(F64s(transform));
    Str(name);
    Put(Repeat(0, 16));
    return slot;
}

std::uint64_t LegacyWriter::Group(std::uint64_t definition, const std::vector<double>& transform,
                                  const std::string& name, std::uint16_t schema, const LegacyDrawing& drawing) {
    const std::uint64_t slot = Begin("CGroup", schema);
    AttrLink();
    Drawing(drawing);
    BackRef(definition);
    Put(F64s(transform));
    Str(name);
    // The schema that the class record holds decides, not the argument: if the first group was
    // written with schema 0, a later group passing 1 still gets no trailer.
    if (class_schemas.at("CGroup") >= 1) Put(Repeat(0, 16));
    return slot;
}

std::uint64_t LegacyWriter::Image(std::uint64_t definition, const std::vector<double>& transform,
                                  const std::string& guid_hex, const LegacyDrawing& drawing) {
    const std::uint64_t slot = Begin("CImage");
    AttrLink();
    Drawing(drawing);
    BackRef(definition);
    Put(F64s(transform));
    Put(F64(0));
    Str("");
    Put(HexBytes(guid_hex));
    return slot;
}

// Here the font tag comes ahead of the string; in a dimension the string comes first.
std::uint64_t LegacyWriter::Text(const std::string& text, const LegacyDrawing& drawing) {
    const std::uint64_t slot = Begin("CText");
    AttrLink();
    Drawing(drawing);
    Null();  // font
    Put(Bytes{0x01, 0, 0, 0, 0x55, 0x55, 0x03, 0, 0, 0, 0x01});
    Str(text);
    Put(Repeat(0, 5));
    return slot;
}

std::uint64_t LegacyWriter::Dimension(const std::string& text, const LegacyDrawing& drawing) {
    const std::uint64_t slot = Begin("CDimensionLinear");
    AttrLink();
    Drawing(drawing);
    Str(text);
    Null();  // font
    // The zero runs of 37, 42 and 82 bytes fill the space around two more null tags, so their
    // lengths fix where those tags fall.
    Put(Repeat(0, 37));
    Null();
    Put(Repeat(0, 42));
    Null();
    Put(Repeat(0, 82));
    return slot;
}

// Meant to be called from an AttrLink callback. The null tag ends the list, so a callback that
// writes nothing gives an empty container.
std::uint64_t LegacyWriter::Attributes(const std::function<void()>& entries) {
    const std::uint64_t slot = Begin("CAttributeContainer");
    AttrLink();
    entries();
    Null();
    return slot;
}

std::uint64_t LegacyWriter::Dictionary(const std::string& name,
                                       const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::uint64_t slot = Begin("CAttributeNamed");
    AttrLink();
    Put(U32(0));
    Str(name);
    for (const auto& [key, value] : entries) {
        Str(key);
        // Every value is written as a string, behind the same byte 10, even one such as "36".
        Put({10});
        Str(value);
    }
    // An empty key ends the list, so no entry may have an empty key itself.
    Str("");
    Put(U32(0));
    return slot;
}

std::uint64_t LegacyWriter::FaceTextureCoords(const std::vector<double>& front, const std::vector<double>& back,
                                              std::uint32_t front_flags, std::uint32_t back_flags) {
    const std::uint64_t slot = Begin("CFaceTextureCoords");
    AttrLink();
    Put(U32(0));
    // Two blocks of twelve numbers, front at 0 and back at 12, of which the first nine are filled.
    // Positions 9 to 11 and 21 to 23 stay zero, shorter input is filled up with zeros, and values
    // past the ninth are dropped.
    std::vector<double> values(24, 0.0);
    for (std::size_t i = 0; i < 9 && i < front.size(); ++i) values[i] = front[i];
    for (std::size_t i = 0; i < 9 && i < back.size(); ++i) values[12 + i] = back[i];
    Put(F64s(values));
    Put(Concat({U32(0), U32(0), U32(front_flags), U32(back_flags)}));
    return slot;
}

// ---- Whole files ---------------------------------------------------------------------------

Bytes LegacyFile(const LegacyFileSpec& spec) {
    LegacyWriter w(spec.base, LegacyMajor(spec.version));
    // The header is put into the buffer directly and takes no slot, so the first object written
    // gets its numbers from the base.
    w.out = Concat({Header(spec.version), Repeat(0, 8)});
    const std::size_t materials_at = w.out.size();
    w.Put(U32(0));
    // A callback that is not set leaves the count at 0 with no objects behind it.
    PatchU32(w.out, materials_at, spec.materials ? spec.materials(w) : 0);
    w.Put(U32(0));
    if (w.major >= 17) w.Put({0});
    const std::size_t layers_at = w.out.size();
    w.Put(U32(0));
    const std::vector<std::uint64_t> layers = spec.layers ? spec.layers(w) : std::vector<std::uint64_t>{};
    // A declared count replaces the real one, which lets a test write a file whose count does not
    // match its layers.
    PatchU32(w.out, layers_at, spec.layer_count ? *spec.layer_count : static_cast<std::uint32_t>(layers.size()));
    // An anchor writer comes first, then a given slot, then the first layer. With none of them
    // there is nothing to refer to, and the call throws.
    if (spec.anchor_writer) {
        spec.anchor_writer(w);
    } else {
        if (!spec.anchor && layers.empty()) throw std::logic_error("a legacy file needs a layer or an anchor");
        w.BackRef(spec.anchor ? *spec.anchor : layers.front());
    }
    // Definitions follow the layers and come before the root, so their entities can name layers
    // and the root can name definitions.
    const std::size_t definitions_at = w.out.size();
    w.Put(U32(0));
    PatchU32(w.out, definitions_at, spec.definitions ? spec.definitions(w) : 0);
    const std::size_t root_at = w.out.size();
    w.Put(U32(0));
    PatchU32(w.out, root_at, spec.root ? spec.root(w) : 0);
    w.Put(Repeat(0, 32));
    return w.out;
}

// ---- The scene table --------------------------------------------------------------------------

Bytes SceneTableLegacyKind(std::string_view version, int material_count) {
    const SceneTableCounts counts;
    // One callback sets these slots and a later one reads them. They are captured by reference,
    // which works because LegacyFile runs all the callbacks before this function returns.
    std::uint64_t oak = 0, walls = 0, triangle = 0;
    LegacyFileSpec spec;
    spec.version = std::string(version);
    spec.base = material_count >= 2 ? 291 : 300;
    spec.materials = [&](LegacyWriter& w) {
        LegacyTexture texture;
        texture.dib = Repeat(0xAB, counts.texture_bytes);
        texture.file_name = "wood.jpg";
        texture.red = 150;
        texture.green = 100;
        texture.blue = 50;
        oak = w.Material(counts.textured_material, {150, 100, 50, 255}, 0.0, texture);
        if (material_count >= 2) w.Material("Layer_Walls", {200, 50, 50, 255});
        // The number is returned as given while the callback writes one or two materials, so
        // `material_count` must be 1 or 2.
        return static_cast<std::uint32_t>(material_count);
    };
    spec.layers = [&](LegacyWriter& w) {
        walls = w.Layer(counts.layer, {200, 50, 50});
        return std::vector<std::uint64_t>{walls};
    };
    spec.definitions = [&](LegacyWriter& w) {
        triangle = w.Definition("00112233445566778899AABBCCDDEEFF", counts.definition_name, [&w] {
            const Point a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
            const std::uint64_t e1 = w.Edge(a, b), e2 = w.Edge(b, c), e3 = w.Edge(c, a);
            w.Face({{{e1, false}, {e2, false}, {e3, false}}}, {0, 0, 1, 0});
            return 4u;
        });
        return 1u;
    };
    spec.root = [&](LegacyWriter& w) {
        std::uint32_t count = 0;
        // The bits of the index are the coordinates, x lowest: corner 6 (binary 110) is (0, 1, 1).
        const auto corner = [](int index) { return Point{double(index & 1), double((index >> 1) & 1), double(index >> 2)}; };
        std::map<std::pair<int, int>, std::uint64_t> edges;
        for (int a = 0; a < 8; ++a) {
            for (const int bit : {1, 2, 4}) {
                // An edge is written only from the end whose bit is clear, so each of the twelve
                // appears once, under the smaller index first.
                if (a & bit) continue;
                edges[{a, a | bit}] = w.Edge(corner(a), corner(a | bit));
                ++count;
            }
        }
        // An edge walked against its stored direction is marked reversed: in the face 0, 2, 3, 1
        // the steps 0-2 and 2-3 run forward, while 3-1 and 1-0 are stored as 1-3 and 0-1. Two
        // corners that share no edge make `at` throw.
        const auto use = [&](int a, int b) {
            if (const auto found = edges.find({a, b}); found != edges.end()) return LegacyWriter::Use{found->second, false};
            return LegacyWriter::Use{edges.at({b, a}), true};
        };
        const auto face = [&](std::array<int, 4> c, std::array<double, 4> plane) {
            std::vector<LegacyWriter::Use> loop;
            for (std::size_t i = 0; i < 4; ++i) loop.push_back(use(c[i], c[(i + 1) % 4]));
            LegacyDrawing drawing;
            // The class takes the base slot and the first material the next, so this is 292 or
            // 301, which fits the 16-bit field.
            drawing.material = static_cast<std::uint16_t>(oak);
            w.Face({loop}, plane, drawing);
            ++count;
        };
        // Seen from outside, the corners run counterclockwise, in line with the plane's normal. A
        // plane a, b, c, d holds the points where ax + by + cz + d = 0, so the top face at z = 1
        // has d = -1.
        face({0, 2, 3, 1}, {0, 0, -1, 0});
        face({4, 5, 7, 6}, {0, 0, 1, -1});
        face({0, 1, 5, 4}, {0, -1, 0, 0});
        face({2, 6, 7, 3}, {0, 1, 0, -1});
        face({0, 4, 6, 2}, {-1, 0, 0, 0});
        face({1, 3, 7, 5}, {1, 0, 0, -1});
        for (const auto& [key, x] : {std::pair<int, double>{601, 5.0}, {602, 10.0}}) {
            LegacyDrawing drawing;
            drawing.layer = walls;
            w.Instance(triangle, Translation(x, 0, 0), counts.definition_name + "#" + std::to_string(key), drawing);
            ++count;
        }
        // Twelve edges, six faces and two instances make 20.
        return count;
    };
    return LegacyFile(spec);
}

Bytes LegacyWithEverything(std::string_view version) {
    std::uint64_t brick = 0, walls = 0, picture = 0, door = 0;
    LegacyFileSpec spec;
    spec.version = std::string(version);
    spec.materials = [&](LegacyWriter& w) {
        LegacyTexture texture;
        texture.dib = {0x89, 'P', 'N', 'G', 1, 2, 3, 4};
        texture.size_block = 20;
        texture.colour_byte3 = 255;
        brick = w.Material("Brick", {1, 2, 3, 4}, 0.0, texture);
        w.Material("Cafe", {200, 100, 50, 128}, 0.25);
        return 2u;
    };
    spec.layers = [&](LegacyWriter& w) {
        walls = w.Layer("Walls", {9, 8, 7}, 1);
        // Braced lists are evaluated from left to right, but `walls` is already written by then;
        // it comes first and so becomes the anchor.
        return std::vector<std::uint64_t>{walls, w.Layer("Roof", {1, 2, 3})};
    };
    spec.definitions = [&](LegacyWriter& w) {
        picture = w.Definition("0123456789ABCDEF0123456789ABCDEF", "Picture", [&w] {
            w.Edge({0, 0, 0}, {1, 0, 0});
            return 1u;
        }, 3);
        door = w.Definition("00112233445566778899AABBCCDDEEFF", "Door", [&] {
            const Point a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
            // The third edge runs a -> c and closes the loop reversed.
            const std::uint64_t e1 = w.Edge(a, b), e2 = w.Edge(b, c, {0, 1, 1, 1, 0}), e3 = w.Edge(a, c);
            w.Text("label");
            w.Dimension("2\"");
            LegacyDrawing painted;
            painted.material = static_cast<std::uint16_t>(brick);
            painted.layer = walls;
            // The attributes are written between the face's tag and its drawing block, so their
            // slots follow the face's own.
            w.Face({{{e1, false}, {e2, false}, {e3, true}}}, {0, 0, 1, 0}, painted, static_cast<std::uint16_t>(brick),
                   [&w] {
                       w.Attributes([&w] {
                           w.FaceTextureCoords(std::vector<double>(9, 0.5), std::vector<double>(9, 0.25), 2, 0);
                       });
                   });
            // Three edges, a text, a dimension and the face; the attribute container belongs to
            // the face and is not counted.
            return 6u;
        });
        return 2u;
    };
    spec.root = [&](LegacyWriter& w) {
        LegacyDrawing on_walls;
        on_walls.layer = walls;
        w.Instance(door, Translation(1, 2, 3), "Door#1", on_walls, [&w] {
            w.Attributes([&w] { w.Dictionary("dynamic_attributes", {{"width", "36"}, {"_name", "Door"}}); });
        });
        w.Image(picture, std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 0}, "FEDCBA9876543210FEDCBA9876543210");
        // The start point was written in the "Picture" definition and goes out as a back
        // reference; only the end point is a new vertex.
        w.Edge({0, 0, 0}, {0, 0, 9});
        return 3u;
    };
    return LegacyFile(spec);
}

}  // namespace skp_test
