// Packing a closed change log into bytes and back.
//
// Layout: five counts (slots, created slots, memberships, created contexts,
// follow changes), then
//   slots:        id step from the previous id, a shape byte (before present,
//                 after present, after equal to before) and the images;
//   memberships:  runs of one (context, list): context, list, run length, then
//                 per id its step from the previous id with the before and
//                 after bits in the two low bits;
//   contexts:     the created context indexes in creation order;
//   follow:       context step, before byte, after byte.
// Every number is an unsigned LEB128 varint. An image starts with a tag byte:
// kind (4 bits), deleted flag (1 bit) and record form (3 bits); ids in a
// record are written as zigzag differences from the slot's own id, doubles as
// their 8 bytes.
#include "model/src/PackedChangeLog.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <utility>

#include "model/src/ModelState.h"
#include "model/src/Resolve.h"

namespace model::detail {

// Turns a change log into one compact byte vector and rebuilds a log from it. Pack writes through
// Writer, and UnpackInto reads the same fields in the same order through Reader; the stream
// carries no field names or record lengths, so a change to one side needs the same change on the
// other. Images that have no compact form, and the units change, are kept beside the bytes in a
// heap block that is allocated only when there is something to put in it. Reader does no bounds
// checks and relies on the bytes having come from Pack.
struct PackedChangeLog::Whole {
    std::optional<UnitsChange> units_change;
    std::vector<EntitySlot> slots;  // images of records without a compact form
};

namespace {

// Record forms of an image's tag byte.
enum class Form : std::uint8_t { Vertex, Guide, Edge, EdgeUse, Loop, Face, Whole = 7 };

// Bits of a slot's shape byte. The first two also serve UnpackInto as the mask of wanted images.
// kAfterIsBefore is added to the other two, so a shape of 7 means both images exist, are equal and
// are stored once.
constexpr std::uint8_t kHasBefore = 1;
constexpr std::uint8_t kHasAfter = 2;
constexpr std::uint8_t kAfterIsBefore = 4;
// Bits of the presence byte that Writer::OptionalIds puts before its ids.
constexpr std::uint8_t kFirstId = 1;
constexpr std::uint8_t kSecondId = 2;

// Moves the sign of a wrapped 64-bit difference into the lowest bit, so that a small step either
// way gives a short varint: 5 becomes 10, -1 becomes 1 and -3 becomes 5. Without it a step of -1
// would be 2^64 - 1 and take ten bytes.
std::uint64_t ZigZag(std::uint64_t difference) {
    const auto value = static_cast<std::int64_t>(difference);
    return (difference << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
// The second operand is 0 for an even value and all ones for an odd one, which flips the bits
// back: 5 gives 2 with all bits inverted, that is -3.
std::uint64_t UnZigZag(std::uint64_t value) { return (value >> 1) ^ (~(value & 1) + 1); }

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    void Byte(std::uint8_t value) { bytes_.push_back(value); }
    // Seven bits per byte, lowest first, with the high bit set on all but the last: 300 becomes
    // 0xAC 0x02. A full 64-bit value takes ten bytes.
    void Varint(std::uint64_t value) {
        while (value >= 0x80) {
            bytes_.push_back(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        bytes_.push_back(static_cast<std::uint8_t>(value));
    }
    // The bit pattern is copied in the machine's own byte order, so values return exactly. Pack's
    // comparison of encoded images therefore compares bits: 0.0 and -0.0 count as different.
    void Double(double value) {
        std::uint8_t raw[sizeof(double)];
        std::memcpy(raw, &value, sizeof(double));
        bytes_.insert(bytes_.end(), std::begin(raw), std::end(raw));
    }
    void Point(const cgmath::Point3<double>& point) {
        Double(point.x);
        Double(point.y);
        Double(point.z);
    }
    // The unsigned subtraction may wrap, which is harmless because Reader::Id adds the base back
    // modulo 2^64. With base 100, id 98 is a difference of -2 and is stored as the single byte 3.
    void Id(EntityId id, std::uint64_t base) { Varint(ZigZag(id.value - base)); }
    // A byte saying which of the two are present, then those present.
    void OptionalIds(OptionalId first, OptionalId second, std::uint64_t base) {
        // An OptionalId holding the invalid id tests false here, so it is written as absent and
        // costs only its bit.
        Byte(static_cast<std::uint8_t>((first ? kFirstId : 0) | (second ? kSecondId : 0)));
        if (first) Id(*first, base);
        if (second) Id(*second, base);
    }
    template <std::size_t N>
    void Ids(const SmallIdList<N>& ids, std::uint64_t base) {
        // The count comes first because the ids have no end mark; list order is kept.
        Varint(ids.size());
        for (const EntityId id : ids) Id(id, base);
    }

private:
    // Borrowed from the caller. Pack also measures and edits the same vector directly between
    // writes, so Writer must not buffer anything of its own.
    std::vector<std::uint8_t>& bytes_;
};

// A cursor over bytes made by Writer. The bytes are not owned and must outlive it, and calls must
// come in the order of the writes, since nothing in the stream would reveal a mismatch.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t Byte() { return bytes_[at_++]; }
    std::uint64_t Varint() {
        std::uint64_t value = 0;
        // Ends at the first byte without the high bit. Writer uses at most ten bytes, so the shift
        // stays at 63 or below.
        for (int shift = 0;; shift += 7) {
            const std::uint8_t byte = bytes_[at_++];
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) return value;
        }
    }
    double Double() {
        double value = 0;
        // Doubles lie at arbitrary offsets in the stream, so they are copied out, not read through
        // a cast pointer that could be misaligned.
        std::memcpy(&value, bytes_.data() + at_, sizeof(double));
        at_ += sizeof(double);
        return value;
    }
    cgmath::Point3<double> Point() {
        cgmath::Point3<double> point;
        point.x = Double();
        point.y = Double();
        point.z = Double();
        return point;
    }
    EntityId Id(std::uint64_t base) { return EntityId{base + UnZigZag(Varint())}; }
    void OptionalIds(OptionalId& first, OptionalId& second, std::uint64_t base) {
        const std::uint8_t present = Byte();
        // An absent id leaves its target untouched, so callers pass fields of a freshly made
        // record, which start out absent.
        if ((present & kFirstId) != 0) first = Id(base);
        if ((present & kSecondId) != 0) second = Id(base);
    }
    template <std::size_t N>
    void Ids(SmallIdList<N>& ids, std::uint64_t base) {
        const std::uint64_t count = Varint();
        ids.reserve(count);
        for (std::uint64_t k = 0; k < count; ++k) ids.push_back(Id(base));
    }
    std::size_t Position() const { return at_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// The compact form of `payload`, or Whole when it has none.
Form FormOf(const EntityPayload& payload) {
    // A payload type not tested here falls through to Whole and is stored uncompressed, which
    // works but costs a full slot. Giving a type a compact form takes a Form value, a test here
    // and a case in both WritePayload and ReadPayload.
    if (std::holds_alternative<VertexData>(payload)) return Form::Vertex;
    if (std::holds_alternative<GuideData>(payload)) return Form::Guide;
    if (std::holds_alternative<EdgeData>(payload)) return Form::Edge;
    if (std::holds_alternative<EdgeUseData>(payload)) return Form::EdgeUse;
    if (std::holds_alternative<LoopData>(payload)) return Form::Loop;
    if (std::holds_alternative<FaceData>(payload)) return Form::Face;
    return Form::Whole;
}

// `form` must match the type held in `payload`, or std::get throws. `base` is the id of the slot
// being written; neighbouring ids are usually close to it and so take few bytes.
void WritePayload(Writer& out, const EntityPayload& payload, Form form, std::uint64_t base) {
    switch (form) {
        case Form::Vertex:
            out.Point(std::get<VertexData>(payload).position);
            break;
        case Form::Guide: {
            const auto& guide = std::get<GuideData>(payload);
            out.Point(guide.position);
            out.Point(guide.direction);
            break;
        }
        case Form::Edge: {
            const auto& edge = std::get<EdgeData>(payload);
            out.Id(edge.start, base);
            out.Id(edge.end, base);
            out.OptionalIds(edge.material, edge.curve, base);
            out.Byte(edge.soft);
            out.Byte(edge.smooth);
            out.Byte(edge.hidden);
            break;
        }
        case Form::EdgeUse: {
            const auto& use = std::get<EdgeUseData>(payload);
            out.Id(use.edge, base);
            out.Byte(use.reversed);
            out.Id(use.loop, base);
            out.Id(use.face, base);
            break;
        }
        case Form::Loop: {
            const auto& loop = std::get<LoopData>(payload);
            out.Ids(loop.edge_uses, base);
            out.Id(loop.face, base);
            break;
        }
        case Form::Face: {
            const auto& face = std::get<FaceData>(payload);
            out.Ids(face.loops, base);
            out.OptionalIds(face.front_material, face.back_material, base);
            out.Byte(face.hidden);
            break;
        }
        // Nothing to write: Pack puts an index into the whole slots in place of the record and
        // does not call this for them.
        case Form::Whole:
            break;
    }
}

// Reads a record of a compact form into `payload`, in place.
void ReadPayload(Reader& in, Form form, std::uint64_t base, EntityPayload& payload) {
    // Each case emplaces a new record first, so nothing of an earlier payload remains: id lists
    // start empty and optional ids start absent. This lets UnpackInto reuse one scratch payload
    // for images it skips.
    switch (form) {
        case Form::Vertex:
            payload.emplace<VertexData>().position = in.Point();
            return;
        case Form::Guide: {
            auto& guide = payload.emplace<GuideData>();
            guide.position = in.Point();
            guide.direction = in.Point();
            return;
        }
        case Form::Edge: {
            auto& edge = payload.emplace<EdgeData>();
            edge.start = in.Id(base);
            edge.end = in.Id(base);
            in.OptionalIds(edge.material, edge.curve, base);
            edge.soft = in.Byte();
            edge.smooth = in.Byte();
            edge.hidden = in.Byte();
            return;
        }
        case Form::EdgeUse: {
            auto& use = payload.emplace<EdgeUseData>();
            use.edge = in.Id(base);
            use.reversed = in.Byte();
            use.loop = in.Id(base);
            use.face = in.Id(base);
            return;
        }
        case Form::Loop: {
            auto& loop = payload.emplace<LoopData>();
            in.Ids(loop.edge_uses, base);
            loop.face = in.Id(base);
            return;
        }
        case Form::Face: {
            auto& face = payload.emplace<FaceData>();
            in.Ids(face.loops, base);
            in.OptionalIds(face.front_material, face.back_material, base);
            face.hidden = in.Byte();
            return;
        }
        case Form::Whole:
            break;
    }
    // UnpackInto handles Whole before calling, so this is reached only by a form value with no
    // case above, such as the unassigned 6.
    CheckFailed("CHECK FAILED: compact form ", __FILE__, __LINE__, "a packed image has no compact form");
}

// The largest kind that fits the four kind bits of the tag byte.
constexpr std::uint32_t kMaxTagKind = 15;

// Appending a record in key order to a ChangeLog table or a FlatChangeLog vector.
template <typename Key, typename Value, typename Hash>
Value& Append(LogTable<Key, Value, Hash>& records, const Key& key, Value value) {
    return records.try_emplace(key, std::move(value)).first->second;
}
template <typename Key, typename Value>
Value& Append(std::vector<std::pair<Key, Value>>& records, const Key& key, Value value) {
    // No search and no sorting: the vector ends up in key order only because UnpackInto appends in
    // the order Pack wrote. The returned reference lasts until the vector reallocates, which
    // UnpackInto avoids by reserving the full count first.
    return records.emplace_back(key, std::move(value)).second;
}
template <typename Key, typename Value, typename Hash>
void Reserve(LogTable<Key, Value, Hash>& records, std::size_t count) {
    records.reserve(count);
}
template <typename Key, typename Value>
void Reserve(std::vector<std::pair<Key, Value>>& records, std::size_t count) {
    records.reserve(count);
}

}  // namespace

// Takes the after images from the log itself.
PackedChangeLog::PackedChangeLog(const ChangeLog& log) { Pack(log, nullptr); }

// Takes the after images from the entities in `now`, ignoring those in the log, so `now` must
// still be in the state the logged changes led to.
PackedChangeLog::PackedChangeLog(const ChangeLog& log, const ModelState& now) { Pack(log, &now); }

void PackedChangeLog::Pack(const ChangeLog& log, const ModelState* now) {
    // Gathered locally, so that whole_ stays null when each image has a compact form.
    std::vector<EntitySlot> whole_slots;
    Writer out(bytes_);
    const auto write_image = [&](const EntitySlot& image, std::uint64_t base) {
        Form form = FormOf(image.payload);
        // Such values would spill into the neighbouring bits of the tag byte, so the slot is kept
        // whole instead.
        if (image.kind > kMaxTagKind || image.deleted > 1) form = Form::Whole;
        // A kind of 3, deleted 1 and Form::Loop (4) give 3 | 16 | 128 = 147, which UnpackInto
        // splits back with the same shifts.
        out.Byte(static_cast<std::uint8_t>(image.kind | (std::uint32_t{image.deleted} << 4) |
                                           (static_cast<std::uint32_t>(form) << 5)));
        if (form == Form::Whole) {
            // The size before the push is the index the image is about to get.
            out.Varint(whole_slots.size());
            whole_slots.push_back(image);
        } else {
            WritePayload(out, image.payload, form, base);
        }
    };

    // The tables read in key order, in place (begin() orders a table, so it is
    // taken before end()).
    const auto slots_first = log.slot_changes.begin();
    const std::span slot_changes(slots_first, log.slot_changes.end());
    std::size_t created = 0;
    // A change with no before image is a slot that the log created.
    for (const auto& [id, change] : slot_changes) created += change.before ? 0 : 1;
    const auto memberships_first = log.membership_changes.begin();
    const std::span memberships(memberships_first, log.membership_changes.end());
    out.Varint(slot_changes.size());
    out.Varint(created);
    out.Varint(memberships.size());
    out.Varint(log.created_contexts.size());
    out.Varint(log.follow_changes.size());

    std::uint64_t previous = 0;
    for (const auto& [id, change] : slot_changes) {
        // The table is in key order, so the steps are small: ids 100, 103 and 110 are written as
        // 100, 3 and 7.
        out.Varint(id - previous);
        previous = id;
        // With `now` given, the entity is dereferenced unchecked, so each logged id must still
        // have a slot there. A pointer avoids copying the slot.
        const EntitySlot* after = now != nullptr ? &*now->entities[id] : change.after ? &*change.after : nullptr;
        // Offsets, not pointers, are remembered, because each write may reallocate bytes_.
        const std::size_t shape_at = bytes_.size();
        out.Byte(static_cast<std::uint8_t>((change.before ? kHasBefore : 0) | (after != nullptr ? kHasAfter : 0)));
        const std::size_t before_at = bytes_.size();
        if (change.before) write_image(*change.before, id);
        const std::size_t after_at = bytes_.size();
        if (after != nullptr) write_image(*after, id);
        // An unchanged image (a slot written back to what it was) is kept once.
        const std::size_t length = after_at - before_at;
        // Both images are encoded against the same id, so equal bytes mean equal records. Whole
        // images are left out because their bytes hold only an index, which says nothing about the
        // slot's content. For an unchanged vertex this drops 25 bytes: the tag and three doubles.
        if (change.before && after != nullptr && bytes_.size() - after_at == length &&
            static_cast<Form>(bytes_[before_at] >> 5) != Form::Whole &&
            std::equal(bytes_.begin() + static_cast<std::ptrdiff_t>(before_at),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(after_at),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(after_at))) {
            bytes_.resize(after_at);
            // kHasAfter stays set as well, so UnpackInto must test kAfterIsBefore first or it
            // would try to read a second image that is not there.
            bytes_[shape_at] |= kAfterIsBefore;
        }
    }

    // Entries are ordered by (context, list, id): each list's changes form one
    // run.
    const auto same_list = [](const MembershipKey& a, const MembershipKey& b) {
        return a.context == b.context && a.list == b.list;
    };
    // Counted in a pass of its own because the number of runs stands before the runs in the
    // stream.
    std::size_t runs = 0;
    for (std::size_t k = 0; k < memberships.size(); ++k) {
        if (k == 0 || !same_list(memberships[k - 1].first, memberships[k].first)) ++runs;
    }
    out.Varint(runs);
    for (auto it = memberships.begin(); it != memberships.end();) {
        const MembershipKey& first = it->first;
        auto end = it;
        while (end != memberships.end() && same_list(end->first, first)) ++end;
        out.Varint(first.context);
        // Widened with its sign before the zigzag, so a negative list value also comes back intact
        // and stays short: -1 is written as 1.
        out.Varint(ZigZag(static_cast<std::uint64_t>(static_cast<std::int64_t>(first.list))));
        out.Varint(static_cast<std::size_t>(end - it));
        // Ids are slot indexes, far below 2^62: the step leaves room for the two
        // bits.
        std::uint64_t previous_id = 0;
        for (; it != end; ++it) {
            const std::uint64_t step = it->first.id - previous_id;
            previous_id = it->first.id;
            // A step of 5 to an id that was absent before and present after gives 20 | 0 | 1 = 21.
            out.Varint((step << 2) | (it->second.before != 0 ? 2u : 0u) | (it->second.after != 0 ? 1u : 0u));
        }
    }

    // Written as they are, not as steps: their order is meaningful and need not be ascending.
    for (const std::uint64_t context : log.created_contexts) out.Varint(context);

    std::uint64_t previous_context = 0;
    for (const auto& [context, change] : log.follow_changes) {
        out.Varint(context - previous_context);
        previous_context = context;
        out.Byte(change.before);
        out.Byte(change.after);
    }
    // History entries keep their packed logs with no limit on their number, so the spare capacity
    // left by growth is given back.
    bytes_.shrink_to_fit();

    // The units change has no place in the byte stream. An empty log still packs to six zero
    // bytes, the five counts and the run count, so a log with only a units change is not taken for
    // an empty one by the early return in UnpackInto.
    if (log.units_change || !whole_slots.empty()) {
        whole_ = std::make_unique<Whole>(Whole{log.units_change, std::move(whole_slots)});
    }
}

PackedChangeLog::PackedChangeLog(const PackedChangeLog& other)
    : bytes_(other.bytes_), whole_(other.whole_ ? std::make_unique<Whole>(*other.whole_) : nullptr) {}

PackedChangeLog& PackedChangeLog::operator=(const PackedChangeLog& other) {
    // The copy is completed before anything is replaced, so if an allocation throws, this log
    // keeps its old content.
    if (this != &other) *this = PackedChangeLog(other);
    return *this;
}

// Defaulted here, not in the class, because destroying a unique_ptr to Whole needs the complete
// type, which is defined in this file.
PackedChangeLog::PackedChangeLog(PackedChangeLog&&) noexcept = default;
PackedChangeLog& PackedChangeLog::operator=(PackedChangeLog&&) noexcept = default;
PackedChangeLog::~PackedChangeLog() = default;

PackedChangeLog::Counts PackedChangeLog::GetCounts() const {
    // A log that was never packed has no bytes at all, and reading a count would run past the end.
    // Otherwise only the leading counts are decoded, so the cost does not grow with the log.
    if (bytes_.empty()) return {};
    Reader in(bytes_);
    Counts counts;
    counts.slots = in.Varint();
    counts.created_slots = in.Varint();
    counts.memberships = in.Varint();
    counts.created_contexts = in.Varint();
    return counts;
}

ChangeLog PackedChangeLog::Unpack() const {
    ChangeLog log;
    UnpackInto(log, kHasBefore | kHasAfter);
    return log;
}

FlatChangeLog PackedChangeLog::UnpackFlat(Images decoded) const {
    FlatChangeLog log;
    // Only one side is decoded. An image of the other side is still present in the result but
    // holds a default slot, so callers can tell that it existed but must not read its content.
    UnpackInto(log, decoded == Images::Before ? kHasBefore : kHasAfter);
    return log;
}

// `decoded`: kHasBefore and/or kHasAfter, the images wanted.
template <typename Log>
void PackedChangeLog::UnpackInto(Log& log, std::uint8_t decoded) const {
    if (bytes_.empty()) return;
    if (whole_) log.units_change = whole_->units_change;
    Reader in(bytes_);
    const std::uint64_t slots = in.Varint();
    // Not needed here, but it has to be read to move the cursor on to the next count.
    in.Varint();  // created slots
    const std::uint64_t memberships = in.Varint();
    const std::uint64_t contexts = in.Varint();
    const std::uint64_t follows = in.Varint();
    Reserve(log.slot_changes, slots);
    Reserve(log.membership_changes, memberships);
    Reserve(log.follow_changes, follows);

    // An image not wanted is read into `skipped` and stands as a default slot.
    EntitySlot skipped;
    // An unwanted image is still parsed in full, since images carry no length that would allow a
    // jump to the next one.
    const auto read_image = [&](std::uint64_t base, std::optional<EntitySlot>& image, bool wanted) {
        const std::uint8_t tag = in.Byte();
        const auto form = static_cast<Form>(tag >> 5);
        if (form == Form::Whole) {
            const std::uint64_t index = in.Varint();
            if (wanted) {
                // The index comes from Pack, which stored the slot at that place and created
                // whole_ for it.
                image = whole_->slots[index];
            } else {
                image.emplace();
            }
            return;
        }
        image.emplace();
        if (!wanted) {
            ReadPayload(in, form, base, skipped.payload);
            return;
        }
        image->kind = tag & 0x0f;
        image->deleted = static_cast<std::uint8_t>((tag >> 4) & 1);
        ReadPayload(in, form, base, image->payload);
    };

    std::uint64_t id = 0;
    for (std::uint64_t k = 0; k < slots; ++k) {
        id += in.Varint();
        const std::uint8_t shape = in.Byte();
        // Appended empty and then filled in place, so the images are not moved afterwards.
        SlotChange& change = Append(log.slot_changes, id, SlotChange{});
        const bool after_is_before = (shape & kAfterIsBefore) != 0;
        const bool after_wanted = (decoded & kHasAfter) != 0;
        if ((shape & kHasBefore) != 0) {
            // When only the after image is wanted but the two were stored once, the before image
            // is the sole copy and must be decoded for real. `before` then holds true content too,
            // although it was not asked for.
            read_image(id, change.before, (decoded & kHasBefore) != 0 || (after_wanted && after_is_before));
        }
        if (after_is_before) {
            change.after = after_wanted ? change.before : EntitySlot();
        } else if ((shape & kHasAfter) != 0) {
            read_image(id, change.after, after_wanted);
        }
    }

    const std::uint64_t runs = in.Varint();
    for (std::uint64_t r = 0; r < runs; ++r) {
        const std::uint64_t context = in.Varint();
        const auto list = static_cast<std::int32_t>(static_cast<std::int64_t>(UnZigZag(in.Varint())));
        const std::uint64_t length = in.Varint();
        // Restarts at 0 for each run, as previous_id does in Pack; carrying it over would shift
        // the ids of all later runs.
        std::uint64_t member = 0;
        for (std::uint64_t k = 0; k < length; ++k) {
            const std::uint64_t value = in.Varint();
            member += value >> 2;
            // Undoes the packing of step and bits: 21 gives a step of 5, before 0 and after 1.
            Append(log.membership_changes, MembershipKey{context, list, member},
                   MembershipChange{static_cast<std::uint8_t>((value >> 1) & 1), static_cast<std::uint8_t>(value & 1)});
        }
    }

    log.created_contexts.reserve(contexts);
    for (std::uint64_t k = 0; k < contexts; ++k) log.created_contexts.push_back(in.Varint());

    std::uint64_t context = 0;
    for (std::uint64_t k = 0; k < follows; ++k) {
        // A running sum of the steps restores the context index, matching previous_context in
        // Pack.
        context += in.Varint();
        FollowChange change;
        change.before = in.Byte();
        change.after = in.Byte();
        Append(log.follow_changes, context, change);
    }
}

}  // namespace model::detail
