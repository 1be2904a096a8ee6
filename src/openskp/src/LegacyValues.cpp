// Legacy value formats and the records that carry them: strings, attribute
// values, containers and dictionaries, face texture coordinates, texture
// blocks, image data, placed images, and the annotation and auxiliary classes.
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "openskp/LegacyArchive.h"

namespace openskp {
namespace {

// Applies to one array; nesting is bounded separately by the depth check.
constexpr std::uint32_t kAttrArrayMax = 100000;
constexpr std::uint64_t kTextureMarkerWindow = 28;
constexpr std::uint64_t kTextDelimiterWindow = 512;
constexpr std::uint8_t kTextDelimiter[] = {0x01, 0x00, 0x00, 0x00, 0, 0, 0x03, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFE, 0xFF};
constexpr std::uint64_t kTextDelimiterSize = sizeof(kTextDelimiter);
// Index of the string marker inside the delimiter. The last three of its 14 bytes already belong
// to the text string.
constexpr std::uint64_t kTextStringInDelimiter = 11;
constexpr double kSectionPlaneReferenceAbove = 1.0001;  // a leading value above this is not a coefficient

// Encodes one 16-bit unit in one to three bytes: 0x41 stays 41, 0xE9 becomes C3 A9 and 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint16_t unit) {
    if (unit <= 0x7F) {
        out += static_cast<char>(unit);
    } else if (unit <= 0x7FF) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// printf "%f": fixed, six decimals, whatever the process locale.
std::string FixedSix(double value) {
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, so the conversion fits.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace

// ---- Strings ---------------------------------------------------------------------------

bool LegacyArchive::string_marker_at(std::uint64_t offset) const {
    // Accepts offsets past the end and answers false, so the searches can probe ahead without
    // their own bounds test. Subtracting from the size avoids a wrap in offset + 3.
    return offset <= reader.size() && reader.size() - offset >= 3 && reader[offset] == 0xFF &&
           reader[offset + 1] == 0xFE && reader[offset + 2] == 0xFF;
}

std::string LegacyArchive::read_string() {
    if (!string_marker_at(cursor)) throw std::runtime_error("expected legacy string record");
    cursor += 3;
    // The length counts 16-bit units and widens in steps: one byte, then two after 0xFF, then four
    // after 0xFFFF. A string of 300 units is stored as FF 2C 01 followed by 600 bytes.
    std::uint64_t length = read_u8();
    if (length == 0xFF) {
        length = take_u16();
        if (length == 0xFFFF) length = take_u32();
    }
    const std::uint64_t byte_count = 2 * length;  // at most 2^33: no wrap in 64 bits
    // Must precede the reserve and the direct indexing below; both rely on the length being
    // covered by the buffer.
    if (remaining() < byte_count) throw std::out_of_range("legacy archive truncated");
    std::string text;
    text.reserve(length);
    for (std::uint64_t i = 0; i < length; ++i) {
        AppendUtf8(text, static_cast<std::uint16_t>(reader[cursor] | (reader[cursor + 1] << 8)));
        cursor += 2;
    }
    return text;
}

// ---- Attribute values -------------------------------------------------------------------

std::string LegacyArchive::read_attribute_value(std::uint8_t type) { return read_attribute_value_at(type, 0); }

// Turns a typed value into text. Arrays call back into this method with a greater depth, so nested
// arrays are flattened into one comma-separated string.
std::string LegacyArchive::read_attribute_value_at(std::uint8_t type, std::uint64_t array_depth) {
    switch (type) {
        case 0: return {};
        case 4: {
            const Bytes b = read_bytes(4);
            // The top byte is shifted as unsigned because it reaches the sign bit. FF FF FF FF
            // gives -1.
            const auto value = static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                                         (static_cast<std::uint32_t>(b[3]) << 24));
            return std::to_string(value);
        }
        case 6:
        case 12: return FixedSix(take_f64());
        case 7: return std::to_string(read_u8());
        case 9: return std::to_string(take_u32());
        case 10: return read_string();
        case 11: {
            // Tested before the count is read, so crafted or damaged nesting cannot exhaust the
            // stack.
            if (array_depth >= kLegacyAttrArrayNestingMax) throw std::runtime_error("attr array nesting too deep");
            const std::uint32_t count = take_u32();
            if (count > kAttrArrayMax) throw std::runtime_error("attr array too large");
            std::string text;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint8_t element_type = read_u8();
                const std::string element = read_attribute_value_at(element_type, array_depth + 1);
                if (!text.empty()) text += ',';
                text += element;
            }
            return text;
        }
        case 17:
        case 18: {
            // Separate statements fix the reading order; inside one concatenation the three reads
            // could run in a different order.
            const std::string x = FixedSix(take_f64());
            const std::string y = FixedSix(take_f64());
            const std::string z = FixedSix(take_f64());
            return x + "," + y + "," + z;
        }
        // The size of an unknown type is not known, so there is no way to step over it to the next
        // key.
        default: throw std::runtime_error("unknown legacy attribute type");
    }
}

// ---- Attribute containers, dictionaries and texture coordinates ---------------------------

void LegacyArchive::read_attribute_container(LegacyObject& v) {
    read_attribute_link();
    while (read_u16(reader, cursor) != 0) v.children.push_back(read_object("CAttributeNamed"));
    // Consumes the zero tag that ended the list.
    cursor += 2;
}

void LegacyArchive::read_attribute_named(LegacyObject& v) {
    read_attribute_link();
    skip(4);
    v.name = read_string();
    while (true) {
        std::string key = read_string();
        // An empty key closes the dictionary and has no type or value after it.
        if (key.empty()) break;
        const std::uint8_t type = read_u8();
        // If a key occurs twice, the later value replaces the earlier one.
        v.dictionary.insert_or_assign(std::move(key), read_attribute_value(type));
    }
    take_u32();
}

void LegacyArchive::read_face_texture_coords(LegacyObject& v) {
    read_attribute_link();
    skip(4);
    const std::vector<double> values = read_doubles(24);
    // Of the 24 values, 0 to 8 are the front set and 12 to 20 the back set; 9 to 11 and 21 to 23
    // are not kept.
    v.front_texture_coords.assign(values.begin(), values.begin() + 9);
    v.back_texture_coords.assign(values.begin() + 12, values.begin() + 21);
    for (int block = 0; block < 2; ++block) {
        // Each block is a count followed by 32 bytes per entry, so a count of 3 skips 96 bytes.
        const std::uint64_t count = take_u32();
        skip(32 * count);  // at most 2^37: no wrap; checked against the bytes left
    }
    // Only the bit of value 2 matters: 2 and 3 set the flag, 1 and 4 do not.
    v.front_texture_flag = (take_u32() & 2u) != 0;
    v.back_texture_flag = (take_u32() & 2u) != 0;
}

// ---- Textures and images ----------------------------------------------------------------

void LegacyArchive::read_texture(LegacyObject& v) {
    skip(major_version >= 17 ? 2 : 1);
    v.texture_image = read_object("CDib").slot;
    std::optional<std::uint64_t> marker;
    // Finds the file name's marker to learn how long the block before it is, trying distances 0 to
    // 25.
    for (std::uint64_t d = 0; d + 3 <= kTextureMarkerWindow; ++d) {
        if (string_marker_at(cursor + d)) {
            marker = d;
            break;
        }
    }
    // The two scale doubles take 16 bytes. A distance of 20 means four extra bytes stand before
    // them; other distances mean the cursor is misplaced.
    if (!marker || (*marker != 16 && *marker != 20)) throw std::runtime_error("texture size block misaligned");
    if (*marker == 20) skip(4);
    v.texture_scale_x = take_f64();
    v.texture_scale_y = take_f64();
    v.texture_file_name = read_string();
    const Bytes colour = read_bytes(9);
    v.red = colour[0];
    v.green = colour[1];
    v.blue = colour[2];
    read_string();
    const Bytes options = read_bytes(8);
    v.transparency = take_f64();
    if (read_u8() == 0) v.transparency = 0.0;
    // Depends on bytes from two separate blocks, so it is set only after both have been read.
    v.colorize = options[4] != 0 || colour[3] == 255;
}

void LegacyArchive::read_dib(LegacyObject& v) {
    take_u32();
    const std::uint32_t length = take_u32();
    // No image can be longer than the whole input, so a larger length is refused before the bytes
    // are requested.
    if (length > reader.size()) throw std::runtime_error("implausible dib length");
    v.dib_bytes = read_bytes(length);
}

std::string LegacyArchive::read_guid() {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const Bytes bytes = read_bytes(16);
    std::string guid;
    // Bytes are written in stored order, high half first: 0x3F becomes "3F". The result has 32
    // digits and no separators.
    for (const std::uint8_t byte : bytes) {
        guid += kHex[byte >> 4];
        guid += kHex[byte & 0xF];
    }
    return guid;
}

void LegacyArchive::read_image(LegacyObject& v) {
    read_attribute_link();
    read_drawing_element(v);
    // The class is left open here, whereas read_instance asks for a component definition.
    v.definition = read_object().slot;
    v.transform = read_doubles(12);
    take_f64();
    read_string();
    v.guid = read_guid();
}

// ---- Annotations ----------------------------------------------------------------------------

void LegacyArchive::read_text(LegacyObject& v) {
    read_attribute_link();
    read_drawing_element(v);
    read_object("CSkFont");
    const std::uint64_t start = cursor;
    std::optional<std::uint64_t> window;
    // The fields before the text are not parsed; the delimiter is searched for instead. It has to
    // lie entirely within 512 bytes of the start and within the buffer.
    for (std::uint64_t w = start; w + kTextDelimiterSize <= start + kTextDelimiterWindow &&
                                  w + kTextDelimiterSize <= reader.size();
         ++w) {
        bool match = true;
        for (std::uint64_t i = 0; i < kTextDelimiterSize && match; ++i) {
            // These two bytes vary between records and are left out of the comparison.
            if (i == 4 || i == 5) continue;
            match = reader[w + i] == kTextDelimiter[i];
        }
        if (match) {
            window = w;
            break;
        }
    }
    if (!window) throw std::runtime_error("text delimiter not found");
    // Lands on the marker inside the delimiter, since read_string expects to start on one.
    cursor = *window + kTextStringInDelimiter;
    v.text = read_string();
    skip(5);
    // Steps over trailing long references, six bytes each: 0x7FFF and a 32-bit index. One with the
    // high bit set is left alone because it names a class, not an object.
    while (remaining() >= 6 && reader[cursor] == 0xFF && reader[cursor + 1] == 0x7F &&
           read_u32(reader, cursor + 2) < 0x80000000u) {
        cursor += 6;
    }
}

void LegacyArchive::read_dimension(LegacyObject& v) {
    read_attribute_link();
    read_drawing_element(v);
    v.text = read_string();
    read_object("CSkFont");
    skip(37);
    // A reference takes two or six bytes, so it must be decoded; the skips around it cannot be
    // merged into one.
    read_entity_ref();
    skip(42);
    read_entity_ref();
    skip(82);
}

void LegacyArchive::read_font() {
    // Reads the container directly because a font has a single extra byte in the newer layout, not
    // the flag byte with optional bytes that read_attribute_link handles.
    read_object("CAttributeContainer");
    if (newer_layout) read_u8();
    read_string();
    skip(15);
}

void LegacyArchive::read_section_plane(LegacyObject& v) {
    read_attribute_link();
    read_drawing_element(v);
    // An object reference may precede the plane. The next eight bytes are peeked as a double: a
    // unit normal's component does not exceed 1, so a larger magnitude means a reference must be
    // read first.
    if (std::fabs(read_f64(reader, cursor)) > kSectionPlaneReferenceAbove) read_object();
    v.plane = read_doubles(4);
    // The names are optional, and the marker shows whether they are present.
    if (string_marker_at(cursor)) {
        v.name = read_string();
        v.second_name = read_string();
    }
}

void LegacyArchive::read_construction_point() {
    // Takes the values of the drawing-element block, which has to be read to advance the cursor
    // but is not kept here.
    LegacyObject unused;
    read_attribute_link();
    read_drawing_element(unused);
    read_doubles(6);
    read_u8();
}

void LegacyArchive::read_construction_line() {
    LegacyObject unused;
    read_attribute_link();
    read_drawing_element(unused);
    read_doubles(8);
    // The length of the line's tail is found on the first construction line and reused for later
    // ones. Version 17 tries 7, 0, 4; other versions try 4, 0, 7.
    if (!construction_skip) {
        const std::uint64_t fallback = major_version == 17 ? 7 : 4;
        const std::uint64_t candidates[3] = {fallback, 0, fallback == 7 ? 4u : 7u};
        // The first pass wants a nonzero tag after the tail. Null is accepted only in the second,
        // because zero bytes within the tail could pass for a null tag and pick the wrong length.
        for (const bool accept_null : {false, true}) {
            for (const std::uint64_t length : candidates) {
                if (!construction_skip && probe_tag(cursor + length, accept_null)) construction_skip = length;
            }
        }
        if (!construction_skip) construction_skip = fallback;
    }
    skip(*construction_skip);
}

// Tells whether an object could start at the offset, without moving the cursor. Short references
// to earlier objects are rejected, so a small nonzero number does not count as a match.
bool LegacyArchive::probe_tag(std::uint64_t offset, bool accept_null) const {
    if (offset > reader.size() || reader.size() - offset < 2) return false;
    const std::uint16_t tag = read_u16(reader, offset);
    if (tag == 0) return accept_null;
    if (tag == 0x7FFF || tag == 0xFFFF) return true;
    if (!(tag & 0x8000)) return false;
    // The low 15 bits must name a slot that holds a class, so 0x8005 passes only if slot 5 is one.
    const LegacySlot* found = slots.find(tag & 0x7FFF);
    return found != nullptr && found->is_class;
}

void LegacyArchive::read_camera() {
    skip(137);
    take_u16();
    read_string();
    skip(33);
}

void LegacyArchive::read_thumbnail() {
    // The camera and image follow in this order. Both are read to reach the end of the record, and
    // neither is stored on the thumbnail.
    read_attribute_link();
    read_object("CCamera");
    read_object("CDib");
}

void LegacyArchive::read_relationship() {
    read_attribute_link();
    // The two ends are decoded only to move past them, which also rejects a new object in their
    // place.
    read_entity_ref();
    read_entity_ref();
}

}  // namespace openskp
