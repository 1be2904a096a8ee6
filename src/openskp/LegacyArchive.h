// Reading state of the older .skp container kind, an object archive: 16-bit
// tags, class records and running slot numbers from a derived base, with
// placeholders for objects written before the reading position and reserved
// ranges that keep the numbering aligned after records that were read past.
// Every new object becomes one LegacyObject, filled by the reader its class
// name selects. Failures are standard exceptions with fixed lower-case texts;
// the walker wraps them. One archive serves one pass on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "openskp/ByteReader.h"
#include "openskp/LegacyObjectArena.h"
#include "openskp/LegacySlotMap.h"
#include "openskp/ParseError.h"
#include "openskp/RawParsed.h"
#include "openskp/ReadBudget.h"

namespace openskp {

struct LegacyObject;

// The result of every reference read. The null tag gives no object, no class
// name and slot 0; a placeholder has no object and the class name "premodel"
// (written before the reading position) or "reserved" (inside a reserved range).
struct LegacyRef {
    std::shared_ptr<LegacyObject> object;
    std::string class_name;
    std::uint64_t slot = 0;
};

// One legacy object record; each class reader fills only its own fields.
// Slots are archive slot numbers, 0 meaning none.
struct LegacyObject {
    std::string kind;  // "vertex", "edge", "face", ...; empty for classes only read past
    std::string name;
    std::string second_name;
    std::string text;
    std::string guid;  // 32 upper-case hex digits
    Triple position{};
    std::vector<double> plane;
    std::vector<double> transform;
    std::vector<double> front_texture_coords;
    std::vector<double> back_texture_coords;
    bool front_texture_flag = false;
    bool back_texture_flag = false;
    std::uint64_t start_vertex = 0;
    std::uint64_t end_vertex = 0;
    std::uint64_t edge = 0;
    std::uint64_t definition = 0;
    std::optional<std::uint64_t> attributes;  // faces, instances and groups only
    std::map<std::string, std::string> dictionary;
    std::uint64_t texture_image = 0;
    bool reversed = false;
    bool definition_flag_a = false;
    bool definition_flag_b = false;
    bool colorize = false;
    std::int32_t material = 0;
    std::int32_t back_material = 0;
    std::int32_t layer = 0;
    std::int32_t element_flag = 0;
    std::int32_t element_byte5 = 0;
    std::int32_t element_byte6 = 0;
    std::int32_t red = 128, green = 128, blue = 128, alpha = 255;
    double transparency = 0.0;
    double texture_scale_x = 0.0;
    double texture_scale_y = 0.0;
    std::string texture_file_name;
    Bytes dib_bytes;
    std::vector<std::shared_ptr<LegacyObject>> loops;      // a face's loops
    std::vector<std::shared_ptr<LegacyObject>> edge_uses;  // a loop's edge uses
    std::vector<LegacyRef> children;  // container entries; a definition's entities
};

struct ReservedRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

// Limits of the stream (a value at the limit is read, one past is refused).
inline constexpr std::uint64_t kLegacyClassNameMax = 40;
inline constexpr std::uint64_t kLegacyObjectNestingMax = 512;  // "legacy object nesting too deep"
inline constexpr std::uint64_t kLegacyAttrArrayNestingMax = 32;  // "attr array nesting too deep"
inline constexpr std::uint64_t kLegacyParentGapMax = 4096;

class LegacyArchive {
public:
    // Cursor, slot counter and base 0; the caller positions them.
    LegacyArchive(ByteView image, std::int32_t major_version);

    // ---- Object stream ----------------------------------------------------------
    // One reference at the cursor. `expected` names the class a class reference
    // to an unknown slot is registered as; without one such a reference throws
    // "unknown legacy class slot". Other texts: "implausible legacy class name"
    // (name length above 40, before any name byte), "class ref points to object",
    // "legacy backref to class", "legacy backref to unknown slot" (missing slot at
    // or above the base), "legacy object nesting too deep" (more than 512 objects
    // nested in one another).
    LegacyRef read_object(std::optional<std::string_view> expected = std::nullopt);
    LegacyRef read_new_object(const std::string& class_name);
    LegacyRef read_class_ref(std::uint64_t index, std::optional<std::string_view> expected);
    // Numbers at or above a reserved range are mapped back by the lengths of the
    // ranges below them (binary search over prefix sums).
    LegacyRef read_back_ref(std::uint64_t index) const;
    std::uint64_t assign_slot(LegacySlot entry);
    // n bytes at the cursor; std::out_of_range "legacy archive truncated" when
    // fewer remain. view_bytes() is the same as a view of the image, skip() the
    // same without any bytes.
    Bytes read_bytes(std::uint64_t n);
    ByteView view_bytes(std::uint64_t n);
    void skip(std::uint64_t n);
    std::uint64_t remaining() const;
    // Records the range {first, length} (ascending first slots, disjoint).
    void add_reserved_range(std::uint64_t first, std::uint64_t length);

    // ---- Records (by class name) ------------------------------------------------
    // Throws "no legacy reader for <class>" for an unknown class.
    std::shared_ptr<LegacyObject> read_record(const std::string& class_name, std::uint64_t slot);
    std::optional<std::uint64_t> read_attribute_link();
    void read_drawing_element(LegacyObject& record);
    // n doubles; "binary read exceeds buffer" when fewer than 8n bytes remain.
    std::vector<double> read_doubles(std::uint64_t n);
    std::uint8_t read_u8();
    std::uint16_t take_u16();
    std::uint32_t take_u32();
    double take_f64();
    // A reference that must name an earlier object; "entity ref is a new object".
    std::optional<std::uint64_t> read_entity_ref();

    // ---- Values -------------------------------------------------------------------
    // FF FE FF, a length (8, 16 or 32 bits), UTF-16LE units converted one by one
    // to UTF-8 (surrogate halves stay separate). "expected legacy string record"
    // leaves the cursor where it was.
    std::string read_string();
    // The value of attribute type `type` as text ("%f" numbers are locale-proof).
    std::string read_attribute_value(std::uint8_t type);
    void read_texture(LegacyObject& record);
    bool probe_tag(std::uint64_t offset, bool accept_null) const;
    bool string_marker_at(std::uint64_t offset) const;

    // ---- Structure ------------------------------------------------------------------
    // At most n references; a failing entity ends the list (cursor back at its
    // start) when `lenient` is set or a slot gap was repaired in this list.
    std::vector<LegacyRef> read_entity_list(std::uint64_t n, bool lenient);
    // The count after an empty string record found within 12 bytes of `start`;
    // moves the cursor onto the tag after the count only when it succeeds.
    std::optional<std::uint32_t> resync_count(std::uint64_t start, std::uint64_t maximum);

    // ---- State --------------------------------------------------------------------
    ByteView reader;
    std::uint64_t cursor = 0;
    std::int32_t major_version = 0;
    bool newer_layout = false;  // major_version > 16
    std::uint64_t next_slot = 0;
    std::uint64_t slot_base = 0;
    std::uint64_t current_loop = 0;
    LegacySlotMap slots;
    std::map<std::string, std::uint64_t> class_slots;
    std::map<std::string, std::uint32_t> class_schemas;
    std::vector<ReservedRange> reserved_ranges;
    std::uint64_t reserved_total = 0;
    std::uint64_t skip_mark = 0;
    bool skip_pending = false;
    std::vector<std::int32_t> repair_counters;
    std::optional<std::uint64_t> construction_skip;

private:
    void require_doubles(std::uint64_t n) const;  // read_doubles' check alone
    void read_vertex(LegacyObject& v);
    void read_edge(LegacyObject& v);
    void read_edge_use(LegacyObject& v);
    void check_edge_use_parent();
    void read_loop(LegacyObject& v, std::uint64_t slot);
    void read_face(LegacyObject& v);
    void read_attribute_container(LegacyObject& v);
    void read_attribute_named(LegacyObject& v);
    void read_face_texture_coords(LegacyObject& v);
    void read_dib(LegacyObject& v);
    void read_image(LegacyObject& v);
    void read_text(LegacyObject& v);
    void read_dimension(LegacyObject& v);
    void read_section_plane(LegacyObject& v);
    void read_font();
    void read_construction_point();
    void read_construction_line();
    void read_camera();
    void read_thumbnail();
    void read_relationship();
    void read_definition(LegacyObject& v);
    void read_instance(LegacyObject& v, const std::string& class_name);
    void read_material(LegacyObject& v);
    void read_layer(LegacyObject& v);
    std::string read_guid();
    std::string read_attribute_value_at(std::uint8_t type, std::uint64_t array_depth);

    std::vector<std::uint64_t> reserved_prefix_;  // lengths summed through each range
    std::uint64_t object_depth_ = 0;
    ReadCharge charge_;  // its objects and entity lists, given back with the archive
    LegacyObjectArena::Hold arena_;
};

// No schema recorded: true; "CGroup": schema >= 1; any other class: schema >= 5.
bool legacy_schema_is_current(std::string_view class_name, std::optional<std::uint32_t> schema);

// True when a class reference to slot `class_slot` stands at `offset`: the
// 16-bit form for slots up to 0x7FFF, else 0x7FFF and the 32-bit form.
bool is_class_tag(ByteView image, std::uint64_t offset, std::uint64_t class_slot);

// Records edge `slot` (once) with the positions of its vertex records.
void add_legacy_edge(RawEntities& entities, std::uint64_t slot, const LegacyObject& edge,
                     const LegacySlotMap& slots);

// The legacy walk (parse_legacy_archive) with `image_budget` bytes for the
// texture images copied into materials (the walk itself allows 4294967296, as
// the ZIP path allows for inflation); passing it throws "legacy image bytes
// exceed the <budget>-byte budget of this file", wrapped like every failure of
// the walk as "legacy .skp parse failed" (stage legacy_walk).
RawParsed parse_legacy_archive(ByteView image, const ParseOptions& options, std::uint64_t image_budget);

// How many loop edge uses one parse may collect. A face may name one loop up to 10000
// times and many faces may name the same loop, so a small file could otherwise expand
// into billions of uses; an honest file collects about one use per edge-use record.
struct LoopUseBudget {
    std::uint64_t limit = UINT64_MAX;
    std::uint64_t used = 0;
};

// The collection budget of a file of `image_size` bytes: four uses per byte plus 2^20.
std::uint64_t legacy_loop_use_limit(std::uint64_t image_size);

// The raw entities of one definition (or the root) from its references. Passing the
// budget throws "legacy loop uses exceed the <limit>-use budget of this file".
void collect_legacy_entities(const std::vector<LegacyRef>& references, const LegacySlotMap& slots,
                             RawEntities& entities, LoopUseBudget& budget);
void collect_legacy_entities(const std::vector<LegacyRef>& references, const LegacySlotMap& slots,
                             RawEntities& entities);

}  // namespace openskp
