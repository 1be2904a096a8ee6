// The object stream of a legacy archive: tags, class records, slots,
// placeholders and reserved ranges.
#include "openskp/LegacyArchive.h"

#include <algorithm>
#include <stdexcept>

namespace openskp {
namespace {

// Decodes a stream in which each object is introduced by a tag: null, a new class, a known class,
// or a reference back to an earlier slot. Classes and objects draw their numbers from the same
// counter, so records must be read in stream order for later references to land on the right
// entry. read_object dispatches on the tag, read_new_object numbers and reads a record, and
// read_back_ref corrects for reserved ranges before looking a slot up.
constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kBigTag = 0x7FFF;
constexpr std::uint16_t kClassBit = 0x8000;
constexpr std::uint32_t kBigClassBit = 0x80000000u;

// Counts one level of object nesting for as long as it lives.
class DepthGuard {
public:
    explicit DepthGuard(std::uint64_t& depth) : depth_(depth) {
        // Checked before counting: a constructor that throws runs no destructor, so a refused
        // level must leave the depth unchanged.
        if (depth_ >= kLegacyObjectNestingMax) throw std::runtime_error("legacy object nesting too deep");
        ++depth_;
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    ~DepthGuard() { --depth_; }

private:
    std::uint64_t& depth_;
};

}  // namespace

// ---- Archive ------------------------------------------------------------------------

LegacyArchive::LegacyArchive(ByteView image, std::int32_t major)
    : reader(image), major_version(major), newer_layout(major > 16) {}

std::uint64_t LegacyArchive::remaining() const { return cursor <= reader.size() ? reader.size() - cursor : 0; }

Bytes LegacyArchive::read_bytes(std::uint64_t n) {
    const ByteView bytes = view_bytes(n);
    return Bytes(bytes.begin(), bytes.end());
}

ByteView LegacyArchive::view_bytes(std::uint64_t n) {
    // Comparing against the bytes left avoids computing cursor + n, which could wrap for a huge n.
    // A failed read leaves the cursor where it was.
    if (cursor > reader.size() || reader.size() - cursor < n) throw std::out_of_range("legacy archive truncated");
    const ByteView bytes = reader.subspan(static_cast<std::size_t>(cursor), static_cast<std::size_t>(n));
    cursor += n;
    return bytes;
}

void LegacyArchive::skip(std::uint64_t n) {
    if (cursor > reader.size() || reader.size() - cursor < n) throw std::out_of_range("legacy archive truncated");
    cursor += n;
}

std::uint64_t LegacyArchive::assign_slot(LegacySlot entry) {
    const std::uint64_t slot = next_slot++;
    slots.insert_or_assign(slot, std::move(entry));
    return slot;
}

LegacyRef LegacyArchive::read_object(std::optional<std::string_view> expected) {
    const std::uint16_t tag = take_u16();
    // Must be tested before the class bit, which 0xFFFF also carries.
    if (tag == kNewClassTag) {
        const std::uint16_t schema = take_u16();
        const std::uint16_t length = take_u16();
        if (length > kLegacyClassNameMax) throw std::runtime_error("implausible legacy class name");
        const ByteView name_bytes = view_bytes(length);
        std::string name(name_bytes.begin(), name_bytes.end());
        // The class takes its number before its first object does: with next_slot at 10, the class
        // becomes slot 10 and the object slot 11.
        const std::uint64_t slot = assign_slot(LegacySlot{true, name, schema, nullptr});
        class_slots.insert_or_assign(name, slot);
        class_schemas.insert_or_assign(name, schema);
        return read_new_object(name);
    }
    if (tag == kBigTag) {
        const std::uint32_t value = take_u32();
        // The wide form carries a 32-bit value whose top bit separates class from object, as
        // 0x8000 does in the short form: 0x8003 names class slot 3, while 0x0003 refers back to
        // object slot 3.
        if (value & kBigClassBit) return read_class_ref(value & ~kBigClassBit, expected);
        return read_back_ref(value);
    }
    if (tag == kNullTag) return LegacyRef{};
    if (tag & kClassBit) return read_class_ref(tag & ~kClassBit, expected);
    return read_back_ref(tag);
}

LegacyRef LegacyArchive::read_new_object(const std::string& class_name) {
    const DepthGuard depth(object_depth_);
    // An object, its slot entry and the shared block, with allocator slack.
    constexpr std::uint64_t kObjectCost = sizeof(LegacyObject) + sizeof(LegacySlot) + 128;
    charge_.Add(kObjectCost, ParseStage::legacy_walk);
    // Numbered before its body is read, so nested objects get higher numbers. A reference back to
    // it from inside its own record finds the class name but a null object until the next step
    // fills it in.
    const std::uint64_t slot = assign_slot(LegacySlot{false, class_name, 0, nullptr});
    std::shared_ptr<LegacyObject> object = read_record(class_name, slot);
    slots[slot].object = object;
    if (class_name == "CText" || class_name == "CDimensionLinear") {
        // Set once the record is read, so the mark lies beyond the slots its nested objects took.
        skip_mark = next_slot;
        skip_pending = true;
    }
    return LegacyRef{std::move(object), class_name, slot};
}

LegacyRef LegacyArchive::read_class_ref(std::uint64_t index, std::optional<std::string_view> expected) {
    const LegacySlot* found = slots.find(index);
    if (found == nullptr) {
        // An unknown class slot is accepted only when the caller says which class it expects. It
        // is then registered under that index with schema 0, so later references to it resolve
        // without a hint.
        if (!expected) throw std::runtime_error("unknown legacy class slot");
        const std::string name(*expected);
        found = &slots.insert_or_assign(index, LegacySlot{true, name, 0, nullptr});
        class_slots.insert_or_assign(name, index);
    }
    if (found->object) throw std::runtime_error("class ref points to object");
    // Copied so that the name does not depend on a slot entry while reading the record adds more
    // slots.
    const std::string name = found->class_name;
    return read_new_object(name);
}

void LegacyArchive::add_reserved_range(std::uint64_t first, std::uint64_t length) {
    // Ranges must be added in ascending order without overlap, as read_back_ref searches them by
    // bisection. The prefix entry beside each range is the reserved total up to and including it.
    reserved_ranges.push_back(ReservedRange{first, length});
    reserved_total += length;
    reserved_prefix_.push_back(reserved_total);
}

LegacyRef LegacyArchive::read_back_ref(std::uint64_t index) const {
    // The last range starting at or below the index; ranges are ascending and
    // disjoint, so it is the only one that can hold the index.
    const auto after = std::upper_bound(reserved_ranges.begin(), reserved_ranges.end(), index,
                                        [](std::uint64_t value, const ReservedRange& r) { return value < r.first; });
    std::uint64_t mapped = index;
    if (after != reserved_ranges.begin()) {
        const auto position = static_cast<std::size_t>(after - reserved_ranges.begin()) - 1;
        const ReservedRange& range = reserved_ranges[position];
        // With ranges of 10 from 100 and 5 from 200, the prefixes are 10 and 15: index 105 is
        // reserved, 150 maps to slot 140, and 250 to 235. The range starts at or below the index,
        // so the difference cannot wrap.
        if (index - range.first < range.length) return LegacyRef{nullptr, "reserved", index};
        mapped = index - reserved_prefix_[position];
    }
    if (const LegacySlot* found = slots.find(mapped)) {
        if (found->is_class) throw std::runtime_error("legacy backref to class");
        return LegacyRef{found->object, found->class_name, mapped};
    }
    // A missing slot below slot_base is reported as "premodel" with no object; from slot_base
    // upward it is an error.
    if (mapped >= slot_base) throw std::runtime_error("legacy backref to unknown slot");
    return LegacyRef{nullptr, "premodel", mapped};
}

bool legacy_schema_is_current(std::string_view class_name, std::optional<std::uint32_t> schema) {
    // A class without a recorded schema counts as current.
    if (!schema) return true;
    if (class_name == "CGroup") return *schema >= 1;
    return *schema >= 5;
}

bool is_class_tag(ByteView image, std::uint64_t offset, std::uint64_t class_slot) {
    const std::uint64_t size = image.size();
    // Slot 5 is matched as the two bytes of 0x8005; slot 0x9000 no longer fits beside the class
    // bit and needs 0x7FFF followed by 0x80009000.
    if (class_slot <= 0x7FFF) {
        return offset <= size && size - offset >= 2 && read_u16(image, offset) == (class_slot | kClassBit);
    }
    return offset <= size && size - offset >= 6 && read_u16(image, offset) == kBigTag &&
           read_u32(image, offset + 2) == (class_slot | kBigClassBit);
}

}  // namespace openskp
