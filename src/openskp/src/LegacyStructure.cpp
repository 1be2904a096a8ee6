// Legacy structure records: component definitions with their entity lists,
// instances and groups, materials and layers, and the searches that keep the
// definition reader in place (count search, list tail, identifier, thumbnail).
#include <cstring>
#include <stdexcept>

#include "openskp/LegacyArchive.h"

namespace openskp {
namespace {

constexpr std::uint32_t kDefinitionLayersMax = 10000;
constexpr std::uint64_t kDefinitionEntitiesMax = 5000000;
constexpr std::uint64_t kRelationshipsMax = 100000;
// Number of positions at which resync_count looks for a string marker, counted from its start.
constexpr std::uint64_t kCountSearchStarts = 12;
constexpr std::uint64_t kCountSearchOffsets[] = {1, 5, 9, 13, 17, 21, 25, 29};
constexpr std::uint64_t kIdentifierBytes = 16;
constexpr std::uint64_t kIdentifierStrayBytesMax = 4;
constexpr std::uint64_t kThumbnailSearch = 96;
// More than the 16 bytes of the class record, so comparing the full record stays inside the
// buffer.
constexpr std::uint64_t kThumbnailMinBytes = 26;
constexpr std::uint64_t kDefinitionFlagsBack = 9;  // the flag byte stands this far before the thumbnail
constexpr std::uint64_t kListTailBytes = 25;
constexpr std::uint64_t kListTailMarker = 22;
constexpr std::uint64_t kInstanceTrailer = 16;
constexpr std::uint64_t kLayerOptionBytesMax = 8;
// The search in read_definition skips bytes 2 and 3 when comparing. 0x0A is the length of the
// ten-letter name that follows.
constexpr std::uint8_t kThumbnailClassRecord[] = {0xFF, 0xFF, 0, 0, 0x0A, 0x00, 'C', 'T', 'h', 'u', 'm', 'b', 'n', 'a', 'i', 'l'};

// Pops the entity list's repair counter on every way out.
class RepairCounter {
public:
    explicit RepairCounter(std::vector<std::int32_t>& counters) : counters_(counters) { counters_.push_back(0); }
    // A copy would pop a second counter when destroyed, so copying is disabled.
    RepairCounter(const RepairCounter&) = delete;
    RepairCounter& operator=(const RepairCounter&) = delete;
    ~RepairCounter() { counters_.pop_back(); }

private:
    std::vector<std::int32_t>& counters_;
};

}  // namespace

// ---- Entity lists and the count search ----------------------------------------------

std::vector<LegacyRef> LegacyArchive::read_entity_list(std::uint64_t n, bool lenient) {
    // Gives this list its own count of numbering repairs; nested lists push theirs on top, so
    // back() is the innermost one.
    const RepairCounter counter(repair_counters);
    std::vector<LegacyRef> references;
    while (references.size() < n) {
        const std::uint64_t start = cursor;
        // Taken before the entry is read, so a repair made inside an entry that then fails does
        // not make that failure recoverable.
        const bool repaired = repair_counters.back() > 0;
        const bool recover = lenient || repaired;
        // After a repair the stored count may exceed what the file holds, so the end is recognised
        // by what follows: a zero relationship count (4 bytes), a tag (2) and the identifier (16)
        // put the name's string marker at offset 22. With its three bytes that makes 25.
        if (!lenient && repaired && remaining() >= kListTailBytes && read_u32(reader, cursor) == 0 &&
            string_marker_at(cursor + kListTailMarker)) {
            break;
        }
        charge_.Add(2 * sizeof(LegacyRef), ParseStage::legacy_walk);  // the entry and the vector's growth
        try {
            references.push_back(read_object());
        } catch (const ReadTooLarge&) {
            // Exceeding a size limit must stop the parse, even in a list that would otherwise
            // recover.
            throw;
        } catch (...) {
            if (!recover) throw;
            // Rewinds to the start of the failed entry. The entries before it are kept, and the
            // caller goes on from here with fewer than n.
            cursor = start;
            break;
        }
    }
    return references;
}

// Finds a count field after the cursor has lost its place. It looks for an empty string near
// start, then tries fixed offsets behind it until a count in range is followed by a believable
// object tag. Success leaves the cursor on that tag; failure leaves it unmoved.
std::optional<std::uint32_t> LegacyArchive::resync_count(std::uint64_t start, std::uint64_t maximum) {
    const std::uint64_t size = reader.size();
    std::optional<std::uint64_t> marker;
    for (std::uint64_t t = start; t < start + kCountSearchStarts && t <= size && size - t >= 4; ++t) {
        if (string_marker_at(t)) {
            // The byte after the marker is the string length. Only an empty string is accepted as
            // the anchor.
            if (reader[t + 3] != 0) return std::nullopt;
            marker = t;
            break;
        }
    }
    if (!marker) return std::nullopt;
    // First byte after the empty string. A marker at 100 gives q = 104, so the first count tried
    // is at 105, its tag at 109, and the cursor ends at 109.
    const std::uint64_t q = *marker + 4;
    for (const std::uint64_t k : kCountSearchOffsets) {
        // The offsets ascend, so once one is past the end the later ones are too.
        if (q + k + 4 > size) return std::nullopt;
        const std::uint32_t count = read_u32(reader, q + k);
        if (count < 1 || count > maximum || q + k + 6 > size) continue;
        const std::uint16_t tag = read_u16(reader, q + k + 4);
        bool plausible = tag == 0 || tag == 0x7FFF || tag == 0xFFFF;
        // Without the high bit the tag refers back to an object, so it must lie below the next
        // free slot. With it, the low 15 bits must name a slot that holds a class: 0x8005 needs a
        // class in slot 5.
        if (!(tag & 0x8000)) {
            plausible = plausible || tag < next_slot;
        } else {
            const LegacySlot* found = slots.find(tag & 0x7FFF);
            plausible = plausible || (found != nullptr && found->is_class);
        }
        if (plausible) {
            cursor = q + k + 4;
            return count;
        }
    }
    return std::nullopt;
}

// ---- Component definitions ---------------------------------------------------------------

void LegacyArchive::read_definition(LegacyObject& v) {
    read_attribute_link();
    skip(major_version >= 17 ? 22 : 20);
    const std::uint32_t layers = take_u32();
    if (layers > kDefinitionLayersMax) throw std::runtime_error("implausible def layers");
    // Null tags between the layers are stepped over without being counted, which is why the loop
    // header has no increment.
    for (std::uint32_t read = 0; read < layers;) {
        if (remaining() >= 2 && read_u16(reader, cursor) == 0) {
            cursor += 2;
            continue;
        }
        read_object("CLayer");
        ++read;
    }
    // The value 0x7FFF announces a 32-bit index, which has to be consumed too.
    if (take_u16() == 0x7FFF) take_u32();

    std::optional<std::uint64_t> entities;
    // For these versions the search comes first; the fixed layout below is used only if it finds
    // nothing.
    if (major_version >= 20) {
        if (const auto found = resync_count(cursor, kDefinitionEntitiesMax)) entities = *found;
    }
    if (!entities) {
        take_u32();
        entities = take_u32();
    }
    if (*entities == 0 || *entities > kDefinitionEntitiesMax) {
        // Starts four bytes back, at the count just read. If the search fails, a zero count stands
        // and gives an empty list, while an oversized one throws.
        if (const auto found = resync_count(cursor - 4, kDefinitionEntitiesMax)) entities = *found;
        if (*entities > kDefinitionEntitiesMax) throw std::runtime_error("implausible def entities");
    }
    v.children = read_entity_list(*entities, false);

    // Kept so a failed relationship count can be searched for from its own position.
    const std::uint64_t count_at = cursor;
    std::uint64_t relationships = take_u32();
    if (relationships > kRelationshipsMax) {
        const auto found = resync_count(count_at, kRelationshipsMax);
        if (!found) throw std::runtime_error("definition list misaligned");
        relationships = *found;
    }
    for (std::uint64_t i = 0; i < relationships; ++i) read_object("CRelationship");
    take_u16();

    const std::uint64_t q = cursor;
    // The name's marker should follow the 16 identifier bytes. If it does not, up to four stray
    // bytes are allowed: a marker at q + 18 matches k = 2 and moves the cursor to q + 2. Without a
    // match the cursor stays, and read_string throws on the name.
    if (!string_marker_at(q + kIdentifierBytes)) {
        for (std::uint64_t k = 1; k <= kIdentifierStrayBytesMax; ++k) {
            if (string_marker_at(q + k + kIdentifierBytes)) {
                cursor = q + k;
                break;
            }
        }
    }
    v.guid = read_guid();
    v.name = read_string();
    read_string();
    read_string();
    take_u32();

    std::optional<std::uint64_t> thumbnail;
    const auto thumbnail_class = class_slots.find("CThumbnail");
    // The bytes before the thumbnail are not parsed, so its record is searched for. The first one
    // in a file spells out the class name; later ones can use the short tag of the known class
    // slot.
    for (std::uint64_t j = 0; j < kThumbnailSearch; ++j) {
        const std::uint64_t at = cursor + j;
        if (at > reader.size() || reader.size() - at < kThumbnailMinBytes) break;
        bool record = true;
        for (std::uint64_t i = 0; i < sizeof(kThumbnailClassRecord) && record; ++i) {
            if (i == 2 || i == 3) continue;
            record = reader[at + i] == kThumbnailClassRecord[i];
        }
        if (record || (thumbnail_class != class_slots.end() && is_class_tag(reader, at, thumbnail_class->second))) {
            thumbnail = j;
            break;
        }
    }
    if (!thumbnail) throw std::runtime_error("definition thumbnail not found");
    // With the thumbnail at offset 12 the flag byte is at cursor + 3. Below offset 9 it would lie
    // before the cursor, so the flags keep their defaults.
    if (*thumbnail >= kDefinitionFlagsBack) {
        const std::uint8_t flags = reader[cursor + *thumbnail - kDefinitionFlagsBack];
        v.definition_flag_a = (flags & 1) != 0;
        v.definition_flag_b = (flags & 2) != 0;
    }
    // Moved only after the flag byte was read, since that position is relative to the old cursor.
    cursor += *thumbnail;
    read_object("CThumbnail");
}

// ---- Instances, groups, materials and layers --------------------------------------------------

void LegacyArchive::read_instance(LegacyObject& v, const std::string& class_name) {
    v.attributes = read_attribute_link();
    read_drawing_element(v);
    v.definition = read_object("CComponentDefinition").slot;
    v.transform = read_doubles(13);
    v.name = read_string();
    const auto schema = class_schemas.find(class_name);
    const std::optional<std::uint32_t> recorded =
        schema == class_schemas.end() ? std::nullopt : std::optional<std::uint32_t>(schema->second);
    // Only records of the current schema end in these 16 bytes. Skipping them wrongly would
    // misplace the next record.
    if (legacy_schema_is_current(class_name, recorded)) skip(kInstanceTrailer);
}

void LegacyArchive::read_material(LegacyObject& v) {
    read_attribute_link();
    v.name = read_string();
    // A nonzero value means a texture block follows, and read_texture then supplies the colour and
    // transparency.
    if (take_u16() != 0) {
        read_texture(v);
        return;
    }
    const Bytes colour = read_bytes(4);
    v.red = colour[0];
    v.green = colour[1];
    v.blue = colour[2];
    v.alpha = colour[3];
    read_string();
    skip(8);
    v.transparency = take_f64();
    // The enabling byte comes after the value, so the value is read first and cleared if it is
    // off.
    if (read_u8() == 0) v.transparency = 0.0;
}

void LegacyArchive::read_layer(LegacyObject& v) {
    read_attribute_link();
    v.name = read_string();
    // The number of option bytes varies, so they are read up to the next string marker and only
    // the first is kept. After eight without a marker, the following read_string throws.
    for (std::uint64_t i = 0; i < kLayerOptionBytesMax; ++i) {
        if (string_marker_at(cursor)) break;
        const std::uint8_t option = read_u8();
        if (i == 0) v.element_flag = option;
    }
    read_string();
    // Only the low byte decides: 0x0100 selects the plain colour, 0x0001 the texture.
    if ((take_u16() & 0xFF) != 0) {
        read_texture(v);
        skip(4);
        return;
    }
    // Four bytes are consumed but, unlike for a material, the fourth is not stored as alpha.
    const Bytes colour = read_bytes(4);
    v.red = colour[0];
    v.green = colour[1];
    v.blue = colour[2];
    read_string();
    skip(21);
}

}  // namespace openskp
