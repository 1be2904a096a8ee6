// Byte layouts of the test-only .skp writer.
#include "SkpTestWriter.h"

#include <zlib.h>

#include <bit>
#include <climits>
#include <map>
#include <stdexcept>

namespace skp_test {

// ---- Little-endian pieces ---------------------------------------------------

Bytes Le(std::uint64_t value, std::size_t width) {
    Bytes bytes;
    // Bytes past the eighth are written as zero, because shifting a 64-bit value by 64 or more is
    // undefined. A width below 8 drops the high bytes: Le(300, 1) gives 2C, Le(300, 2) gives 2C
    // 01.
    for (std::size_t i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(i < 8 ? value >> (8 * i) : 0));
    return bytes;
}
Bytes U16(std::uint16_t value) { return Le(value, 2); }
Bytes U32(std::uint32_t value) { return Le(value, 4); }
Bytes U64(std::uint64_t value) { return Le(value, 8); }
// The bit pattern is written unchanged, so NaN payloads and negative zero survive. 1.0 becomes 00
// 00 00 00 00 00 F0 3F.
Bytes F64(double value) { return Le(std::bit_cast<std::uint64_t>(value), 8); }
// The explicit vector selects the other overload; passing the initializer list on as it is would
// call this function again without end.
Bytes F64s(std::initializer_list<double> values) { return F64s(std::vector<double>(values)); }
Bytes F64s(const std::vector<double>& values) {
    Bytes bytes;
    for (const double value : values) {
        const Bytes one = F64(value);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes Concat(std::initializer_list<Bytes> parts) { return Concat(std::vector<Bytes>(parts)); }
Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes bytes;
    for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}
Bytes Repeat(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }

Bytes HexBytes(std::string_view hex) {
    Bytes bytes;
    // Two digits make one byte, and a trailing odd digit is dropped. std::stoi throws when a pair
    // does not start with a number.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// ---- TLV records --------------------------------------------------------------

Bytes TagBytes(std::string_view tag) { return HexBytes(tag); }

// The length is written as given and not compared with the payload, so a test can declare more or
// less than follows. The record takes 6 bytes plus the real payload.
Bytes RecordDeclaring(std::string_view tag, std::uint32_t declared_length, const Bytes& payload) {
    return Concat({TagBytes(tag), U32(declared_length), payload});
}
// For example, Record("D307", {05}) gives D3 07 01 00 00 00 05: the length counts the payload
// without the 6-byte header.
Bytes Record(std::string_view tag, const Bytes& payload) {
    return RecordDeclaring(tag, static_cast<std::uint32_t>(payload.size()), payload);
}
Bytes Container(std::string_view tag, std::initializer_list<Bytes> children) {
    return Record(tag, Concat(children));
}
Bytes Container(std::string_view tag, const std::vector<Bytes>& children) { return Record(tag, Concat(children)); }
// The tag goes out low byte first, unlike a text tag, whose bytes keep the order they are written
// in. Tag 28000 is 0x6D60 and becomes 60 6D.
Bytes NumericRecord(std::uint16_t tag, const Bytes& payload) {
    return Concat({U16(tag), U32(static_cast<std::uint32_t>(payload.size())), payload});
}
Bytes NumericContainer(std::uint16_t tag, std::initializer_list<Bytes> children) {
    return NumericRecord(tag, Concat(children));
}
// An id too large for `width` loses its high bytes. At the default width the block is 16 bytes:
// two 6-byte headers and the id.
Bytes IdBlock(std::uint64_t id, std::size_t width) { return Record("DC05", Record("DE05", Le(id, width))); }

Bytes NestedChain(std::string_view tag, std::size_t depth, const Bytes& innermost) {
    // Built from the inside out without recursion; lengths are known up front.
    const std::size_t total = innermost.size() + 6 * depth;
    Bytes bytes(total);
    // The tag text must give at least two bytes, since both are read by index below.
    const Bytes tag_bytes = TagBytes(tag);
    for (std::size_t level = 0; level < depth; ++level) {
        // Level 0 is the outermost record and starts at byte 0. A level's length covers all that
        // follows its own header: with depth 2 and 3 innermost bytes the total is 15, and the
        // lengths are 9 and 3.
        const std::size_t at = 6 * level;
        const auto length = static_cast<std::uint32_t>(total - at - 6);
        bytes[at] = tag_bytes[0];
        bytes[at + 1] = tag_bytes[1];
        for (std::size_t i = 0; i < 4; ++i) bytes[at + 2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    // With depth 0 the loop writes no header and the result is `innermost` unchanged.
    std::copy(innermost.begin(), innermost.end(), bytes.begin() + static_cast<std::ptrdiff_t>(6 * depth));
    return bytes;
}

// ---- Entities -----------------------------------------------------------------

Bytes Vertex(std::uint64_t id, const Point& position) {
    return Container("C409", {IdBlock(id), Record("C509", F64s({position[0], position[1], position[2]}))});
}

Bytes Edge(std::uint64_t id, std::uint64_t start, std::uint64_t end, std::optional<std::uint8_t> flags) {
    // The order of the two ends sets the edge's forward direction, which LoopUse::reversed refers
    // to. End ids are written in four bytes, as IdBlock writes ids by default, so ids must stay
    // below 2^32 to match.
    std::vector<Bytes> children = {IdBlock(id), Record("B90B", Le(start, 4)), Record("BA0B", Le(end, 4))};
    // Without flags the whole "D007" is left out, rather than written empty.
    if (flags) children.push_back(Container("D007", {Record("D307", Bytes{*flags})}));
    return Container("B80B", children);
}

Bytes Face(std::uint64_t id, const std::vector<std::vector<LoopUse>>& loops, const Point& normal,
           std::optional<std::uint64_t> front_material) {
    // Nesting is "AE0D" > one "9411" per loop > one "A00F" per edge use. Loops and uses keep the
    // caller's order, so the caller must list edges in the order they are walked around the face.
    std::vector<Bytes> loop_records;
    for (const auto& loop : loops) {
        std::vector<Bytes> uses;
        for (const LoopUse& use : loop) {
            uses.push_back(Record("A00F", Concat({Record("A10F", Le(use.edge, 4)),
                                                  Record("A20F", Bytes{static_cast<std::uint8_t>(use.reversed)})})));
        }
        loop_records.push_back(Container("9411", uses));
    }
    std::vector<Bytes> children = {IdBlock(id), Record("AD0D", F64s({normal[0], normal[1], normal[2]})),
                                   Container("AE0D", loop_records)};
    if (front_material) children.push_back(Container("D007", {Record("D107", Le(*front_material, 4))}));
    return Container("AC0D", children);
}

// Unset fields leave no record at all, so a spec can describe a placement that lacks its
// definition id, GUID or transform. The order of children is fixed, with extra_children copied in
// last as finished records.
Bytes Placement(const PlacementSpec& spec) {
    std::vector<Bytes> children;
    if (!spec.guid_hex.empty()) children.push_back(Record("6819", HexBytes(spec.guid_hex)));
    if (spec.definition_id) children.push_back(Record("6719", Le(*spec.definition_id, 4)));
    if (!spec.name.empty()) children.push_back(Record("6519", Text(spec.name)));
    // The number of values is not checked, so a test can write a transform of the wrong length.
    // The 13 numbers from Translation take 104 bytes.
    if (!spec.transform.empty()) children.push_back(Record("6619", F64s(spec.transform)));
    std::vector<Bytes> data;
    if (spec.key_id) data.push_back(IdBlock(*spec.key_id));
    if (spec.layer_id) data.push_back(Record("D207", Le(*spec.layer_id, 4)));
    // The key id and the layer share one "D007"; it is written when at least one of them is set.
    if (!data.empty()) children.push_back(Container("D007", data));
    children.insert(children.end(), spec.extra_children.begin(), spec.extra_children.end());
    return Container("6419", children);
}

Bytes Definition(std::uint64_t id, const std::string& guid_hex, const std::string& name,
                 const std::vector<Bytes>& entities) {
    // Unlike in Placement, an empty GUID or name still writes its record, with a zero length.
    std::vector<Bytes> children = {IdBlock(id), Record("7D15", HexBytes(guid_hex)), Record("7E15", Text(name))};
    children.insert(children.end(), entities.begin(), entities.end());
    return Container("7C15", children);
}

Bytes LayerList(const std::vector<std::pair<std::uint64_t, std::string>>& layers) {
    std::vector<Bytes> children;
    for (const auto& [id, name] : layers) {
        children.push_back(Container("8C3C", {IdBlock(id), Record("8D3C", Text(name))}));
    }
    return Container("993A", children);
}

Bytes MaterialName(std::uint64_t id, const std::string& name) {
    return Container("C832", {IdBlock(id), Record("CC32", Text(name))});
}

std::vector<double> Translation(double x, double y, double z) { return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z, 1}; }

// ---- Scenes and dimensions ------------------------------------------------------

Bytes SceneRecord(const std::vector<SceneSpec>& scenes) {
    std::vector<Bytes> scene_records;
    for (const SceneSpec& scene : scenes) {
        Bytes camera;
        // Camera fields are collected as bare records side by side and become the payload of one
        // 13500 below. A field the spec leaves unset adds nothing.
        const auto add = [&](std::uint16_t tag, const Bytes& payload) {
            const Bytes record = NumericRecord(tag, payload);
            camera.insert(camera.end(), record.begin(), record.end());
        };
        if (scene.eye) add(13501, F64s({(*scene.eye)[0], (*scene.eye)[1], (*scene.eye)[2]}));
        if (scene.target) add(13502, F64s({(*scene.target)[0], (*scene.target)[1], (*scene.target)[2]}));
        if (scene.up) add(13503, F64s({(*scene.up)[0], (*scene.up)[1], (*scene.up)[2]}));
        if (scene.projection) add(13506, Bytes{*scene.projection});
        if (scene.field_of_view) add(13508, F64(*scene.field_of_view));
        Bytes layers;
        for (const std::uint64_t id : scene.layer_ids) {
            // A layer entry is a width byte followed by the id: 2 becomes 01 02, and 300 becomes
            // 02 2C 01. Ids from 65536 up would lose their high bytes.
            const std::size_t width = id < 256 ? 1 : 2;
            layers.push_back(static_cast<std::uint8_t>(width));
            const Bytes value = Le(id, width);
            layers.insert(layers.end(), value.begin(), value.end());
        }
        // 29008 is written even when the scene lists no layers, then with an empty payload;
        // likewise 13500 when no camera field is set.
        scene_records.push_back(NumericContainer(
            29000, {NumericContainer(28500, {NumericRecord(28501, Text(scene.name))}),
                    NumericContainer(29002, {NumericRecord(13500, camera)}), NumericRecord(29008, layers)}));
    }
    // The outermost tag is a text tag, while everything inside uses numeric tags.
    return Record("0702", NumericContainer(28000, {NumericRecord(28001, Concat(scene_records))}));
}

Bytes ExplicitDimension(const Point& start, const Point& end, double scalar) {
    // Both ends have the same inner layout and differ only in the outer tag. A point takes 52
    // bytes: 10 for 21001, 30 for 21002, and two 6-byte headers around them.
    const auto point = [](std::uint16_t tag, const Point& p) {
        return NumericContainer(tag, {NumericContainer(21000, {NumericRecord(21001, U32(1)),
                                                               NumericRecord(21002, F64s({p[0], p[1], p[2]}))})});
    };
    return NumericContainer(23500, {point(23501, start), point(23502, end), NumericRecord(23506, F64(scalar))});
}

// ---- Header and XML -------------------------------------------------------------

Bytes Header(std::string_view version) {
    // Each char gets a zero high byte, which is correct UTF-16 for ASCII text only.
    const auto utf16 = [](std::string_view text) {
        Bytes bytes;
        for (const char c : text) {
            bytes.push_back(static_cast<std::uint8_t>(c));
            bytes.push_back(0);
        }
        return bytes;
    };
    // The length bytes count characters, not bytes: 0E is the 14 characters of "SketchUp Model",
    // and "{21.0.339}" gives 0A followed by 20 bytes. The version must be at most 255 characters
    // to fit its one length byte.
    return Concat({Bytes{0xFF, 0xFE, 0xFF, 0x0E}, utf16("SketchUp Model"), Bytes{0xFF, 0xFE, 0xFF},
                   Bytes{static_cast<std::uint8_t>(version.size())}, utf16(version)});
}

std::string MaterialXml(const std::string& name, int red, int green, int blue, const std::string& texture_file) {
    // Strings are inserted without XML escaping, so names must not contain quotes, ampersands or
    // angle brackets if the result is to parse.
    std::string xml = "<?xml version=\"1.0\"?>\n<material name=\"" + name + "\" colorRed=\"" + std::to_string(red) +
                      "\" colorGreen=\"" + std::to_string(green) + "\" colorBlue=\"" + std::to_string(blue) + "\">\n";
    if (!texture_file.empty()) {
        xml += "  <texture textureFilename=\"" + texture_file + "\" xScale=\"2.5\" yScale=\"4\"/>\n";
    }
    return xml + "</material>\n";
}

std::string StyleXml(const std::string& name, std::int64_t colour_4000) {
    // The colour is printed in decimal, so 0xFFFFFF appears as 16777215.
    return "<style name=\"" + name + "\">\n  <item id=\"4000\"><variant type=\"3\">" + std::to_string(colour_4000) +
           "</variant></item>\n</style>\n";
}

Bytes MetaUnits(const std::string& units) { return Container("6400", {Record("6D00", Text(units))}); }

std::vector<Bytes> QuadGrid(int cells) {
    // Ids are computed from grid positions, so faces can name edges without a lookup. With 2 cells
    // a side has 3 vertices, vertex(1, 1) is 5, horizontal(1, 2) is 1000005 and vertical(2, 1) is
    // 2000005. The ranges stay apart up to 998 cells; at 999 the last vertex id equals the first
    // horizontal edge id.
    const int side = cells + 1;
    const auto vertex = [&](int x, int y) { return static_cast<std::uint64_t>(y * side + x + 1); };
    const auto horizontal = [&](int x, int y) { return static_cast<std::uint64_t>(1000000 + y * cells + x); };
    const auto vertical = [&](int x, int y) { return static_cast<std::uint64_t>(2000000 + y * side + x); };
    std::vector<Bytes> records;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) records.push_back(Vertex(vertex(x, y), {double(x), double(y), 0}));
    }
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < cells; ++x) records.push_back(Edge(horizontal(x, y), vertex(x, y), vertex(x + 1, y)));
    }
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < side; ++x) records.push_back(Edge(vertical(x, y), vertex(x, y), vertex(x, y + 1)));
    }
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            // The walk is bottom, right, top, left: counterclockwise seen from +z, which agrees
            // with the normal. Neighbouring quads use their shared edge in opposite directions,
            // since one quad's right edge is the next one's left.
            records.push_back(Face(3000000 + static_cast<std::uint64_t>(y * cells + x),
                                   {{{horizontal(x, y), false},
                                     {vertical(x + 1, y), false},
                                     {horizontal(x, y + 1), true},
                                     {vertical(x, y), true}}},
                                   {0, 0, 1}));
        }
    }
    return records;
}

// ---- ZIP ---------------------------------------------------------------------------

namespace {

// With Z_FINISH a whole stream; with Z_FULL_FLUSH non-final blocks of `data`
// alone, ending byte-aligned, which refer to nothing before them and so may
// follow one another.
Bytes Deflate(const Bytes& data, int flush = Z_FINISH) {
    // Negative window bits give raw deflate data without the zlib header and checksum, which is
    // the form ZIP entries hold.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // The output must fit in one deflate call, as there is no loop to drain it. deflateBound is
    // meant for a finishing call; the extra 64 bytes leave room for the empty block a full flush
    // appends.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
    // zlib declares next_in as non-const by default, but deflate does not write through it.
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&stream, flush);
    // A finished stream reports Z_STREAM_END and a flushed one Z_OK, so the expected code depends
    // on `flush`. Unread input also counts as failure.
    if (done != (flush == Z_FINISH ? Z_STREAM_END : Z_OK) || stream.avail_in != 0) throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
    // The result is not checked, because ending a flushed but unfinished stream returns
    // Z_DATA_ERROR although the output is complete.
    deflateEnd(&stream);
    return out;
}

// `bytes` must not be `to` itself, since a vector cannot insert a range of its own elements.
void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

}  // namespace

ZipEntry RepeatedEntry(const std::string& name, const Bytes& prefix, const Bytes& chunk, std::uint64_t count) {
    // The chunk is compressed once; its bytes can be copied end to end because a full flush leaves
    // them byte-aligned and free of back references to earlier data.
    const Bytes piece = Deflate(chunk, Z_FULL_FLUSH);
    Bytes compressed = prefix.empty() ? Bytes{} : Deflate(prefix, Z_FULL_FLUSH);
    compressed.reserve(compressed.size() + piece.size() * count + 2);
    for (std::uint64_t i = 0; i < count; ++i) Append(compressed, piece);
    // The flushed pieces contain no final block, so without this an inflater would reach the end
    // of the entry still expecting more.
    Append(compressed, Bytes{0x03, 0x00});  // a final empty block
    // CRC of the repetition by doubling: crc(c^2k) combines crc(c^k) with itself.
    std::uint64_t crc = crc32_z(0, prefix.data(), prefix.size());
    std::uint64_t power = crc32_z(0, chunk.data(), chunk.size());
    std::uint64_t power_length = chunk.size();
    // `power` is the CRC of the chunk repeated 1, 2, 4, ... times, and the set bits of `count`
    // choose which to append. For count 5 (binary 101) it appends one chunk, then four. The order
    // of the parts does not matter because all consist of the same chunk.
    for (std::uint64_t left = count; left > 0; left >>= 1) {
        if (left & 1) crc = crc32_combine64(crc, power, static_cast<z_off64_t>(power_length));
        power = crc32_combine64(power, power, static_cast<z_off64_t>(power_length));
        power_length *= 2;
    }
    // `data` stays empty, so the CRC and uncompressed size must be set here; Zip would otherwise
    // derive both from the empty data. The compressed size is left unset and comes from the real
    // bytes.
    ZipEntry entry;
    entry.name = name;
    entry.compressed = std::move(compressed);
    entry.crc = static_cast<std::uint32_t>(crc);
    entry.declared_uncompressed = prefix.size() + chunk.size() * count;
    return entry;
}

Bytes Zip(const std::vector<ZipEntry>& entries, const ZipOptions& options) {
    Bytes block;
    Bytes directory;
    for (const ZipEntry& entry : entries) {
        // Ready-made compressed bytes win over `data`. The declared sizes, CRC and method change
        // header fields alone, not the bytes written here.
        const Bytes stored = entry.compressed ? *entry.compressed : entry.deflate ? Deflate(entry.data) : entry.data;
        const std::uint16_t method = entry.method.value_or(entry.deflate ? 8 : 0);
        const std::uint32_t crc = entry.crc.value_or(
            static_cast<std::uint32_t>(crc32_z(0, entry.data.data(), entry.data.size())));
        const std::uint64_t uncompressed = entry.declared_uncompressed.value_or(entry.data.size());
        const std::uint64_t compressed = entry.declared_compressed.value_or(stored.size());
        // Taken before the local header is appended, and relative to the block, so options.prefix
        // does not count.
        const auto offset = static_cast<std::uint32_t>(block.size());
        const bool zero = entry.zero_local_header_sizes;
        // Zeroing covers the CRC as well as both sizes, but leaves the flags as the caller set
        // them. The directory entry below still carries the full values.
        Append(block, Concat({Bytes{0x50, 0x4B, 0x03, 0x04}, U16(20), U16(entry.flags), U16(method), U16(0), U16(0),
                              U32(zero ? 0 : crc), U32(zero ? 0 : static_cast<std::uint32_t>(compressed)),
                              U32(zero ? 0 : static_cast<std::uint32_t>(uncompressed)),
                              U16(static_cast<std::uint16_t>(entry.name.size())), U16(0), Text(entry.name), stored}));
        // An override redirects the directory entry and leaves the local header where it is.
        const std::uint32_t local = entry.local_offset.value_or(offset);
        Bytes extra;
        // The extra field is id 1, length 24, then three 64-bit values. Uncompressed size comes
        // first here, whereas the fixed header puts the compressed size first.
        if (entry.zip64) extra = Concat({U16(1), U16(24), U64(uncompressed), U64(compressed), U64(local)});
        // All ones in a 32-bit field tells a ZIP64 reader to take the value from the extra field.
        const auto narrow = [&](std::uint64_t value) {
            return entry.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
        };
        Append(directory, Concat({Bytes{0x50, 0x4B, 0x01, 0x02}, U16(20), U16(20), U16(entry.flags), U16(method),
                                  U16(0), U16(0), U32(crc), U32(narrow(compressed)), U32(narrow(uncompressed)),
                                  U16(static_cast<std::uint16_t>(entry.name.size())),
                                  U16(static_cast<std::uint16_t>(extra.size())), U16(0), U16(0), U16(0),
                                  U32(entry.external_attributes), U32(narrow(local)), Text(entry.name), extra}));
    }
    // Must be read before the directory is appended, while the block's size is still the
    // directory's start.
    const auto directory_offset = static_cast<std::uint32_t>(block.size());
    Append(block, directory);
    const auto count = static_cast<std::uint16_t>(entries.size());
    if (options.zip64_end) {
        // The end record's own position is needed by the locator that follows it. The 44 counts
        // the record's bytes after its signature and size field. This branch ignores the comment
        // and the declared_ overrides.
        const std::uint64_t record_offset = block.size();
        Append(block, Concat({Bytes{0x50, 0x4B, 0x06, 0x06}, U64(44), U16(45), U16(45), U32(0), U32(0),
                              U64(entries.size()), U64(entries.size()), U64(directory.size()), U64(directory_offset)}));
        Append(block, Concat({Bytes{0x50, 0x4B, 0x06, 0x07}, U32(0), U64(record_offset), U32(1)}));
        Append(block, Concat({Bytes{0x50, 0x4B, 0x05, 0x06}, U16(0), U16(0), U16(0xFFFF), U16(0xFFFF),
                              U32(0xFFFFFFFF), U32(0xFFFFFFFF), U16(0)}));
    } else {
        // The count appears twice, for this disk and for the whole archive, and an override
        // changes both alike.
        Append(block, Concat({Bytes{0x50, 0x4B, 0x05, 0x06}, U16(0), U16(0), U16(options.declared_count.value_or(count)),
                              U16(options.declared_count.value_or(count)),
                              U32(options.declared_directory_size.value_or(static_cast<std::uint32_t>(directory.size()))),
                              U32(options.declared_directory_offset.value_or(directory_offset)),
                              U16(static_cast<std::uint16_t>(options.comment.size())), Text(options.comment)}));
    }
    // The prefix is added last and no offset is adjusted for it: in an SkpFile with the default
    // 56-byte header, the first entry sits at byte 56 while its recorded offset is 0.
    return Concat({options.prefix, block});
}

Bytes SkpFile(const std::vector<ZipEntry>& entries, std::string_view version) {
    ZipOptions options;
    options.prefix = Header(version);
    return Zip(entries, options);
}

Bytes ModelData(const std::vector<Bytes>& records, bool wrap_in_f401) {
    return wrap_in_f401 ? Container("F401", records) : Concat(records);
}

// ---- The scene table ------------------------------------------------------------------

namespace {

// These ids tie separate records together: the placements to the triangle's definition, the cube's
// faces to the Oak material, and the placements and the scene to the Walls layer.
constexpr std::uint64_t kTriangleDefinition = 500;
constexpr std::uint64_t kOakId = 700;
constexpr std::uint64_t kLayerMaterialId = 701;
constexpr std::uint64_t kWallsLayer = 2;

std::vector<Bytes> CubeEntities() {
    std::vector<Bytes> records;
    // Coordinates are 0 or 1 and act as bits, giving ids 1 to 8: corner (1, 0, 1) is 1 + 1 + 4 =
    // 6.
    const auto vertex_id = [](int x, int y, int z) { return static_cast<std::uint64_t>(1 + x + 2 * y + 4 * z); };
    for (int z = 0; z < 2; ++z) {
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                records.push_back(Vertex(vertex_id(x, y, z), {double(x), double(y), double(z)}));
            }
        }
    }
    // Keyed by start and end as stored, so the lookup below can tell which way an edge runs.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> edge_ids;
    std::uint64_t next_edge = 101;
    const auto add_edge = [&](std::uint64_t a, std::uint64_t b) {
        edge_ids[{a, b}] = next_edge;
        records.push_back(Edge(next_edge++, a, b));
    };
    // Each (i, j) pair adds one edge along x, one along y and one along z, so four passes give the
    // 12 edges, ids 101 to 112. All run from coordinate 0 to 1.
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            add_edge(vertex_id(0, i, j), vertex_id(1, i, j));
            add_edge(vertex_id(i, 0, j), vertex_id(i, 1, j));
            add_edge(vertex_id(i, j, 0), vertex_id(i, j, 1));
        }
    }
    // Tries the stored direction first, then the opposite one marked as reversed. In face 201 the
    // step from vertex 1 to 3 is forward, while 4 to 2 finds edge 2 to 4 reversed. Corners not
    // joined by an edge make at() throw.
    const auto use = [&](std::uint64_t a, std::uint64_t b) {
        if (const auto found = edge_ids.find({a, b}); found != edge_ids.end()) return LoopUse{found->second, false};
        return LoopUse{edge_ids.at({b, a}), true};
    };
    const auto face = [&](std::uint64_t id, std::array<std::uint64_t, 4> corners, const Point& normal) {
        std::vector<LoopUse> loop;
        // The modulo closes the loop from the fourth corner back to the first.
        for (std::size_t i = 0; i < 4; ++i) loop.push_back(use(corners[i], corners[(i + 1) % 4]));
        records.push_back(Face(id, {loop}, normal, kOakId));
    };
    // Corners are listed counterclockwise as seen from outside the cube, so the winding agrees
    // with each outward normal. Keep both in step when changing a face.
    face(201, {vertex_id(0, 0, 0), vertex_id(0, 1, 0), vertex_id(1, 1, 0), vertex_id(1, 0, 0)}, {0, 0, -1});
    face(202, {vertex_id(0, 0, 1), vertex_id(1, 0, 1), vertex_id(1, 1, 1), vertex_id(0, 1, 1)}, {0, 0, 1});
    face(203, {vertex_id(0, 0, 0), vertex_id(1, 0, 0), vertex_id(1, 0, 1), vertex_id(0, 0, 1)}, {0, -1, 0});
    face(204, {vertex_id(0, 1, 0), vertex_id(0, 1, 1), vertex_id(1, 1, 1), vertex_id(1, 1, 0)}, {0, 1, 0});
    face(205, {vertex_id(0, 0, 0), vertex_id(0, 0, 1), vertex_id(0, 1, 1), vertex_id(0, 1, 0)}, {-1, 0, 0});
    face(206, {vertex_id(1, 0, 0), vertex_id(1, 1, 0), vertex_id(1, 1, 1), vertex_id(1, 0, 1)}, {1, 0, 0});
    return records;
}

Bytes TriangleDefinition() {
    // The edges run head to tail, 11 to 12 to 13 and back to 11, so the loop needs no reversed
    // use.
    return Definition(kTriangleDefinition, "00112233445566778899AABBCCDDEEFF", "Triangle",
                      {Vertex(11, {0, 0, 0}), Vertex(12, {1, 0, 0}), Vertex(13, {0, 1, 0}), Edge(21, 11, 12),
                       Edge(22, 12, 13), Edge(23, 13, 11),
                       Face(31, {{{21, false}, {22, false}, {23, false}}}, {0, 0, 1})});
}

}  // namespace

Bytes SceneTableZipKind() {
    std::vector<Bytes> root = CubeEntities();
    // Two placements of the one definition, at x = 5 and x = 10, told apart by key id and name.
    // They repeat the definition's GUID and give its id as well.
    for (const auto& [key, x] : {std::pair<std::uint64_t, double>{601, 5.0}, {602, 10.0}}) {
        PlacementSpec placement;
        placement.definition_id = kTriangleDefinition;
        placement.guid_hex = "00112233445566778899AABBCCDDEEFF";
        placement.name = "Triangle#" + std::to_string(key);
        placement.transform = Translation(x, 0, 0);
        placement.layer_id = kWallsLayer;
        placement.key_id = key;
        root.push_back(Placement(placement));
    }
    SceneSpec scene;
    scene.name = "Front";
    scene.eye = Point{0, -10, 2};
    scene.target = Point{0, 0, 0};
    scene.up = Point{0, 0, 1};
    scene.field_of_view = 30.0;
    scene.projection = 1;
    scene.layer_ids = {kWallsLayer};
    const Bytes model = ModelData({LayerList({{kWallsLayer, "Walls"}}), MaterialName(kOakId, "Oak"),
                                   MaterialName(kLayerMaterialId, "Layer_Walls"), TriangleDefinition(),
                                   Container("F601", root), SceneRecord({scene})});
    // Texture size, style name and units come from these defaults, but the geometry and the other
    // names are written out by hand, so a change there needs a matching change in
    // SceneTableCounts.
    const SceneTableCounts counts;
    // The texture is 16 filler bytes rather than a real image, and is stored while the other
    // entries are deflated. Its entry name ends in the same "wood.jpg" that the material XML
    // names.
    return SkpFile({
        {"model.dat", model},
        {"materials/Oak/material.xml", Text(MaterialXml("Oak", 150, 100, 50, "wood.jpg"))},
        {"materials/Oak/wood.jpg", Repeat(0xAB, counts.texture_bytes), false},
        {"materials/Layer_Walls/material.xml", Text(MaterialXml("Layer_Walls", 200, 50, 50))},
        {"styles/Default/style.xml", Text(StyleXml(counts.style_name, 0xFFFFFF))},
        {"meta/meta.dat", MetaUnits(counts.units)},
    });
}

}  // namespace skp_test
