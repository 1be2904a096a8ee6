// Legacy object records: dispatch by class name, the attribute link and
// drawing-element block that open most records, the geometry readers with the
// edge use's parent check, and turning an edge into raw entities.
#include <stdexcept>
#include <string_view>
#include <utility>

#include "openskp/LegacyArchive.h"
#include "IdOrderedMaps.h"

namespace openskp {

using namespace std::string_view_literals;  // kinds compare by length first
namespace {

// Checked in read_face before the loop runs, so a misread count fails at once instead of pulling
// thousands of bogus records: 10000 passes, 10001 throws.
constexpr std::uint32_t kLoopCountMax = 10000;

// Selects the branch in read_record. It is separate from the kind because the two do not map one
// to one: CCurve and CArcCurve share the kind "curve" but differ in layout, while CGroup and
// CComponentInstance share one reader.
enum class Reader {
    vertex, edge, edge_use, loop, face, curve, arc_curve, attrs, dict, ftc, dib, image, text, dimension,
    section_plane, relationship, font, camera, thumbnail, construction_point, construction_line, definition,
    instance, material, layer,
};

// An empty kind marks records whose reader only moves the cursor and keeps no values.
struct ClassRow {
    std::string_view class_name;
    Reader reader;
    std::string_view kind;
};

constexpr ClassRow kClasses[] = {
    {"CVertex", Reader::vertex, "vertex"},
    {"CEdge", Reader::edge, "edge"},
    {"CEdgeUse", Reader::edge_use, "edgeuse"},
    {"CLoop", Reader::loop, "loop"},
    {"CFace", Reader::face, "face"},
    {"CCurve", Reader::curve, "curve"},
    {"CArcCurve", Reader::arc_curve, "curve"},
    {"CAttributeContainer", Reader::attrs, "attrs"},
    {"CAttributeNamed", Reader::dict, "dict"},
    {"CFaceTextureCoords", Reader::ftc, "ftc"},
    {"CDib", Reader::dib, "dib"},
    {"CImage", Reader::image, "image"},
    {"CText", Reader::text, "text"},
    {"CDimensionLinear", Reader::dimension, "dimension"},
    {"CSectionPlane", Reader::section_plane, "sectionplane"},
    {"CRelationship", Reader::relationship, "relationship"},
    {"CSkFont", Reader::font, ""},
    {"CCamera", Reader::camera, ""},
    {"CThumbnail", Reader::thumbnail, ""},
    {"CConstructionPoint", Reader::construction_point, ""},
    {"CConstructionLine", Reader::construction_line, ""},
    {"CComponentDefinition", Reader::definition, "definition"},
    {"CComponentInstance", Reader::instance, "instance"},
    {"CGroup", Reader::instance, "instance"},
    {"CMaterial", Reader::material, "material"},
    {"CLayer", Reader::layer, "layer"},
};

}  // namespace

// ---- Dispatch -----------------------------------------------------------------

std::shared_ptr<LegacyObject> LegacyArchive::read_record(const std::string& class_name, std::uint64_t slot) {
    // Names must match exactly; they are distinct in the table, so row order does not affect the
    // result.
    const ClassRow* row = nullptr;
    for (const ClassRow& candidate : kClasses) {
        if (candidate.class_name == class_name) {
            row = &candidate;
            break;
        }
    }
    // The readers advance field by field and no record length is known here, so an unknown class
    // cannot be stepped over and has to stop the read.
    if (!row) throw std::runtime_error("no legacy reader for " + class_name);
    auto record = std::allocate_shared<LegacyObject>(LegacyArenaAllocator<LegacyObject>(arena_));
    LegacyObject& v = *record;
    v.kind = std::string(row->kind);
    // A reader that throws leaves the cursor wherever it got to; read_entity_list rewinds it when
    // it can recover.
    switch (row->reader) {
        case Reader::vertex: read_vertex(v); break;
        case Reader::edge: read_edge(v); break;
        case Reader::edge_use: read_edge_use(v); break;
        // The slot is passed on because the edge uses inside the loop check their parent index
        // against it.
        case Reader::loop: read_loop(v, slot); break;
        case Reader::face: read_face(v); break;
        // The link, one byte and four bytes are consumed so the cursor lands on the next record;
        // nothing but the kind is kept.
        case Reader::curve:
            read_attribute_link();
            read_u8();
            take_u32();
            break;
        case Reader::arc_curve:
            read_attribute_link();
            skip(5);
            read_doubles(14);
            break;
        case Reader::attrs: read_attribute_container(v); break;
        case Reader::dict: read_attribute_named(v); break;
        case Reader::ftc: read_face_texture_coords(v); break;
        case Reader::dib: read_dib(v); break;
        case Reader::image: read_image(v); break;
        case Reader::text: read_text(v); break;
        case Reader::dimension: read_dimension(v); break;
        case Reader::section_plane: read_section_plane(v); break;
        case Reader::relationship: read_relationship(); break;
        case Reader::font: read_font(); break;
        case Reader::camera: read_camera(); break;
        case Reader::thumbnail: read_thumbnail(); break;
        case Reader::construction_point: read_construction_point(); break;
        case Reader::construction_line: read_construction_line(); break;
        case Reader::definition: read_definition(v); break;
        // The class name goes along because the instance trailer depends on the schema recorded
        // under that name, which may differ for groups and component instances.
        case Reader::instance: read_instance(v, class_name); break;
        case Reader::material: read_material(v); break;
        case Reader::layer: read_layer(v); break;
    }
    return record;
}

// ---- Cursor reads -------------------------------------------------------------

std::uint8_t LegacyArchive::read_u8() {
    // The byte is indexed directly below, so the bounds check has to happen here.
    if (remaining() < 1) throw std::out_of_range("legacy archive truncated");
    return reader[cursor++];
}

std::uint16_t LegacyArchive::take_u16() {
    // The cursor moves only after the read has returned, so a failed read leaves it on the field.
    // The 32-bit and double versions work the same way.
    const std::uint16_t value = read_u16(reader, cursor);
    cursor += 2;
    return value;
}

std::uint32_t LegacyArchive::take_u32() {
    const std::uint32_t value = read_u32(reader, cursor);
    cursor += 4;
    return value;
}

double LegacyArchive::take_f64() {
    const double value = read_f64(reader, cursor);
    cursor += 8;
    return value;
}

void LegacyArchive::require_doubles(std::uint64_t n) const {
    // Dividing the bytes left avoids the overflow that multiplying n by 8 could cause. With 20
    // bytes left the quotient is 2, so n = 3 fails and n = 2 passes.
    if (remaining() / 8 < n) {
        read_f64(reader, reader.size());  // throws "binary read exceeds buffer" before allocating
    }
}

std::vector<double> LegacyArchive::read_doubles(std::uint64_t n) {
    // Has to come before the reserve, or a damaged count could request a huge allocation.
    require_doubles(n);
    std::vector<double> values;
    values.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) values.push_back(take_f64());
    return values;
}

// ---- Blocks that open records ---------------------------------------------------

std::optional<std::uint64_t> LegacyArchive::read_attribute_link() {
    const LegacyRef link = read_object("CAttributeContainer");
    // In the newer layout a flag byte follows the link, and one extra byte follows for each set
    // bit. Flags 0x05 have two bits set, so three bytes are consumed in total.
    if (newer_layout) {
        const std::uint8_t flags = read_u8();
        for (int bit = 0; bit < 8; ++bit) {
            if (flags & (1u << bit)) read_u8();
        }
    }
    // A link without a class name counts as no attributes; otherwise the slot is returned.
    if (link.class_name.empty()) return std::nullopt;
    return link.slot;
}

void LegacyArchive::read_drawing_element(LegacyObject& v) {
    // Bytes 0 and 1 form the material number, low byte first: 34 12 gives 0x1234, or 4660. Bytes
    // 3, 4 and 7 are not used.
    const ByteView block = view_bytes(8);
    v.material = static_cast<std::int32_t>(block[0] | (block[1] << 8));
    v.element_flag = block[2];
    v.element_byte5 = block[5];
    v.element_byte6 = block[6];
    // Only peeked, because in the first branch read_object must see the tag itself. The other two
    // branches step over it by hand.
    const std::uint16_t tag = read_u16(reader, cursor);
    const auto layer_class = class_slots.find("CLayer");
    // A class tag is the class slot with the high bit set, so CLayer in slot 5 appears as 0x8005.
    // Slots above 0x7FFF do not fit this form, hence the range test.
    if (layer_class != class_slots.end() && layer_class->second <= 0x7FFF &&
        tag == (layer_class->second | 0x8000)) {
        read_object("CLayer");
        v.layer = 0;
    } else if (tag == 0x7FFF) {
        cursor += 2;
        if (take_u32() & 0x80000000u) throw std::runtime_error("drawbase layer: unexpected class");
        v.layer = 0;
    } else {
        // What remains is taken as a short reference, and its value is stored as the layer.
        cursor += 2;
        v.layer = tag;
    }
}

std::optional<std::uint64_t> LegacyArchive::read_entity_ref() {
    // The reference has three forms: 0 for none, 0x7FFF followed by a 32-bit index, or the index
    // itself. Tag 0x0012 gives 18; tag 0x7FFF followed by 0x00009000 gives 36864. A high bit in
    // either width means an object or class starts here, which these fields do not allow.
    const std::uint16_t tag = take_u16();
    if (tag == 0) return std::nullopt;
    if (tag == 0x7FFF) {
        const std::uint32_t index = take_u32();
        if (index & 0x80000000u) throw std::runtime_error("entity ref is a new object");
        return index;
    }
    if (tag & 0x8000) throw std::runtime_error("entity ref is a new object");
    return tag;
}

// ---- Geometry ----------------------------------------------------------------------

void LegacyArchive::read_vertex(LegacyObject& v) {
    read_attribute_link();
    // Checks for 24 bytes up front, so a truncated vertex fails before a coordinate is consumed.
    require_doubles(3);
    // A braced list is evaluated in order: x, y, z.
    v.position = {take_f64(), take_f64(), take_f64()};
}

void LegacyArchive::read_edge(LegacyObject& v) {
    read_attribute_link();
    read_drawing_element(v);
    // Vertices are kept as slot numbers, not pointers; add_legacy_edge resolves them later through
    // the slot map.
    v.start_vertex = read_object("CVertex").slot;
    v.end_vertex = read_object("CVertex").slot;
    // A further object of unrestricted class follows the vertices. It is read only to keep the
    // cursor in step.
    read_object();
}

void LegacyArchive::read_edge_use(LegacyObject& v) {
    read_attribute_link();
    v.edge = read_object("CEdge").slot;
    v.reversed = read_u8() != 0;
    // The parent index closes the record, and checking it is also how a shift in the slot
    // numbering is noticed.
    check_edge_use_parent();
}

// Compares the loop index stored in the file with the slot of the loop being read. The two differ
// by reserved_total: with 3 reserved and current_loop 40, the file should say 43. A larger index
// can be repaired once by reserving the gap; other mismatches throw.
void LegacyArchive::check_edge_use_parent() {
    const std::uint64_t at = cursor;
    const std::uint16_t tag = take_u16();
    std::uint64_t index = tag;
    if (tag == 0x7FFF) {
        index = take_u32();
        if (index & 0x80000000u) throw std::runtime_error("edge-use parent is a new object");
    } else if (tag & 0x8000) {
        throw std::runtime_error("edge-use parent is a new object");
    }
    // A null parent skips the comparison and ends in the mismatch error.
    if (tag != 0) {
        const std::uint64_t expected = reserved_total + current_loop;
        if (index == expected) return;
        // With 43 expected, a stored 45 gives a gap of 2. A stored 41 gives 2^64 - 2 and is
        // rejected by the same limit test.
        const std::uint64_t gap = index - expected;  // unsigned: an index below wraps far above the limit
        if (gap <= kLegacyParentGapMax && skip_pending) {
            add_reserved_range(reserved_total + skip_mark, gap);
            // Uses up the pending skip, so another gap is refused until skip_pending is set again.
            skip_pending = false;
            // The last counter belongs to the innermost entity list being read. Once it is above
            // zero, read_entity_list tolerates a list that ends early.
            if (!repair_counters.empty()) ++repair_counters.back();
            return;
        }
    }
    // Puts the cursor back on the parent tag before reporting the mismatch.
    cursor = at;
    throw std::runtime_error("edge-use parent mismatch");
}

void LegacyArchive::read_loop(LegacyObject& v, std::uint64_t slot) {
    // Reading the objects inside can lead to another loop, so the outer slot is saved and put back
    // for the outer loop's remaining edge uses.
    const std::uint64_t outer_loop = current_loop;
    current_loop = slot;
    read_attribute_link();
    skip(2);
    // A zero tag ends the list. It is only peeked because read_object needs to see a nonzero tag;
    // the terminator itself is consumed after the loop.
    while (read_u16(reader, cursor) != 0) {
        LegacyRef use = read_object("CEdgeUse");
        // References that carry no object are dropped, so edge_uses can be shorter than the stored
        // list.
        if (use.object) v.edge_uses.push_back(std::move(use.object));
    }
    cursor += 2;
    current_loop = outer_loop;
}

void LegacyArchive::read_face(LegacyObject& v) {
    // Unlike vertices and edges, a face keeps its attribute slot.
    v.attributes = read_attribute_link();
    read_drawing_element(v);
    v.plane = read_doubles(4);
    const std::uint32_t loops = take_u32();
    if (loops > kLoopCountMax) throw std::runtime_error("implausible loop count");
    for (std::uint32_t i = 0; i < loops; ++i) {
        LegacyRef loop = read_object("CLoop");
        if (loop.object) v.loops.push_back(std::move(loop.object));
    }
    // Stored after the loops, so it can only be reached once they have been read in full.
    v.back_material = take_u16();
}

// Adds one edge and the end vertices it can resolve. A missing vertex is skipped without an error,
// and the edge still records its id.
void add_legacy_edge(RawEntities& entities, std::uint64_t slot, const LegacyObject& edge,
                     const LegacySlotMap& slots) {
    const auto id = static_cast<std::int64_t>(slot);
    // One search gives both the answer and the place to insert.
    const auto place = detail::PlaceOfId(entities.edges, id);
    // An edge already present under this id is left as it is, vertices and flags included.
    if (place != entities.edges.end() && place->first == id) return;
    for (const std::uint64_t vertex : {edge.start_vertex, edge.end_vertex}) {
        const LegacySlot* found = slots.find(vertex);
        // The slot may be absent, hold no object or hold another kind; only a real vertex has a
        // usable position.
        if (found != nullptr && found->object && found->object->kind == "vertex"sv) {
            detail::AssignById(entities.vertices, static_cast<std::int64_t>(vertex), found->object->position);
        }
    }
    // The hint is still valid here because the loop above changed only the vertices, not the
    // edges.
    entities.edges.emplace_hint(place, id, RawEdge{static_cast<std::int64_t>(edge.start_vertex),
                                                   static_cast<std::int64_t>(edge.end_vertex)});
    // Combines three bytes into bits 1, 8 and 16. With element_flag 2, byte 5 zero and byte 6
    // nonzero the result is 1 + 16 = 17.
    const std::int32_t flags =
        (edge.element_flag != 0 ? 1 : 0) | (edge.element_byte5 != 0 ? 8 : 0) | (edge.element_byte6 != 0 ? 16 : 0);
    // Zero is not stored, so an edge missing from edge_flags has no flags set.
    if (flags != 0) detail::AssignById(entities.edge_flags, id, flags);
}

}  // namespace openskp
