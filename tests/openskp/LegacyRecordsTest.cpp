// Legacy geometry records: face loops and their bound, the edge use's parent
// check with its slot-gap repair, the drawing-element layer reference, entity
// references, and turning edges into raw entities.
#include "LegacyTestSupport.h"

namespace skp_test {
namespace {

using openskp::LegacyArchive;

// A face record (class record first) declaring `count` loops, each an empty CLoop.
Bytes FaceWithEmptyLoops(std::uint32_t count, std::uint32_t written) {
    // The count is written apart from the loops, so a record can declare more loops than its bytes
    // hold.
    Bytes bytes = Concat({LegacyClassRecord("CFace"), U16(0), Repeat(0, 8), U16(0), F64s({0, 0, 1, 0}), U32(count)});
    for (std::uint32_t i = 0; i < written; ++i) {
        // The CFace class takes slot 100, the face 101 and the CLoop class 102, so every loop
        // after the first names its class as 0x8000 | 102.
        Bytes loop = i == 0 ? LegacyClassRecord("CLoop") : U16(0x8000 | 102);
        bytes.insert(bytes.end(), loop.begin(), loop.end());
        const Bytes body = Concat({U16(0), U16(0), U16(0)});  // link, unused, terminator
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    // One more tag follows the loops. Without it the face would read past the end of the image.
    const Bytes back = U16(0);
    bytes.insert(bytes.end(), back.begin(), back.end());
    return bytes;
}

TEST(LegacyRecords, FaceLoops) {
    const Bytes limit = FaceWithEmptyLoops(10000, 10000);
    LegacyArchive archive = ArchiveOver(limit);
    const auto face = archive.read_object();
    EXPECT_EQ(face.object->loops.size(), 10000u);
    // The cursor at the end shows that all 10000 loops and the last tag were consumed.
    EXPECT_EQ(archive.cursor, limit.size());

    const Bytes past = FaceWithEmptyLoops(10001, 0);
    LegacyArchive refused = ArchiveOver(past);
    // No loop bytes follow the count, so this text shows that the count is checked before the
    // first loop is read; otherwise the read would run off the buffer.
    EXPECT_EQ(ThrownText([&] { refused.read_object(); }), "implausible loop count");
    EXPECT_EQ(refused.next_slot, 102u);  // the face's class and object only

    // A loop whose edge-use list runs into the end of the image.
    const Bytes open_loop = Concat({LegacyClassRecord("CLoop"), U16(0), U16(0)});
    // Only a zero tag ends the list of edge uses, and this loop has none after its link and unused
    // fields.
    LegacyArchive open = ArchiveOver(open_loop);
    EXPECT_EQ(ThrownText([&] { open.read_object(); }), "binary read exceeds buffer");

    // Placeholders (back references below the base) are not kept as loops or edge uses.
    const Bytes placeholders = Concat({LegacyClassRecord("CFace"), U16(0), Repeat(0, 8), U16(0), F64s({0, 0, 1, 0}),
                                       U32(2), U16(5), LegacyClassRecord("CLoop"), U16(0), U16(0), U16(6), U16(0),
                                       U16(0)});
    // The declared two loops are tag 5 and the CLoop. Inside the CLoop tag 6 stands for a use and
    // the next 0 ends the list; the last 0 belongs to the face.
    LegacyArchive with_placeholders = ArchiveOver(placeholders);
    const auto kept = with_placeholders.read_object();
    ASSERT_EQ(kept.object->loops.size(), 1u);
    EXPECT_TRUE(kept.object->loops[0]->edge_uses.empty());
}

// A CEdgeUse record (class record first, or a class ref to slot 100) with a null
// edge and the given parent tag bytes.
Bytes EdgeUse(bool first, const Bytes& parent) {
    // The class reference works only when a first use is the first record of the archive, since
    // that puts the CEdgeUse class in slot 100.
    return Concat({first ? LegacyClassRecord("CEdgeUse") : U16(0x8000 | 100), U16(0), U16(0), Bytes{0}, parent});
}

TEST(LegacyRecords, EdgeUseParentCheck) {
    struct Case {
        const char* name;
        std::uint16_t parent;
        bool pending;
        bool repaired;
    };
    // The loop is slot 500; reserved_total 0; after a text object the mark is 300.
    const std::vector<Case> cases = {
        {"exact", 500, false, false},
        {"excess 3 after a text", 503, true, true},
        {"excess 3 without a pending skip", 503, false, false},
        {"excess 4096 repaired", 500 + 4096, true, true},
        {"excess 4097 refused", 500 + 4097, true, false},
        {"below the expected slot", 499, true, false},
        {"tag 0", 0, true, false},
    };
    // The excess is the parent tag minus the expected loop slot. A repair needs a pending skip and
    // an excess from 1 to 4096; a tag below 500 cannot be explained by skipped slots and is
    // refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = EdgeUse(true, U16(c.parent));
        LegacyArchive archive = ArchiveOver(bytes);
        // Sets by hand the state that reading a loop and a text object would leave behind, because
        // the record is read on its own.
        archive.current_loop = 500;
        archive.skip_mark = 300;
        archive.skip_pending = c.pending;
        archive.repair_counters = {0};
        const bool matches = c.parent == 500;
        if (matches || c.repaired) {
            archive.read_object();
            EXPECT_EQ(archive.cursor, bytes.size());
        } else {
            EXPECT_EQ(ThrownText([&] { archive.read_object(); }), "edge-use parent mismatch");
            // The two-byte parent tag is the last field, so a refusal leaves the cursor in front
            // of it and not after it.
            EXPECT_EQ(archive.cursor, bytes.size() - 2);  // back on the parent tag
        }
        if (c.repaired) {
            // For parent 503 the gap starts at the mark, 300, and has length 503 - 500 = 3, which
            // is also added to reserved_total.
            ASSERT_EQ(archive.reserved_ranges.size(), 1u);
            EXPECT_EQ(archive.reserved_ranges[0].first, 300u);
            EXPECT_EQ(archive.reserved_ranges[0].length, c.parent - 500u);
            EXPECT_EQ(archive.reserved_total, c.parent - 500u);
            // The repair uses up the pending skip, so another mismatch is refused until a new skip
            // is pending.
            EXPECT_FALSE(archive.skip_pending);
            EXPECT_EQ(archive.repair_counters, (std::vector<std::int32_t>{1}));
        } else {
            EXPECT_TRUE(archive.reserved_ranges.empty());
        }
    }

    // After a repair of 3 the next use of the same loop with the same index matches.
    const Bytes two = Concat({EdgeUse(true, U16(503)), EdgeUse(false, U16(503))});
    LegacyArchive archive = ArchiveOver(two);
    archive.current_loop = 500;
    archive.skip_mark = 300;
    archive.skip_pending = true;
    archive.read_object();
    archive.read_object();
    EXPECT_EQ(archive.cursor, two.size());
    // The second 503 equals 500 plus the 3 already reserved, so it matches without a repair and
    // the total does not grow to 6.
    EXPECT_EQ(archive.reserved_total, 3u);

    // The parent has to be an object already read. These tags are a new class, a class reference,
    // and the 32-bit form after 0x7FFF with its top bit set.
    for (const Bytes& parent : {U16(0xFFFF), U16(0x8001), Concat({U16(0x7FFF), U32(0x80000001u)})}) {
        const Bytes bytes = EdgeUse(true, parent);
        LegacyArchive refused = ArchiveOver(bytes);
        EXPECT_EQ(ThrownText([&] { refused.read_object(); }), "edge-use parent is a new object");
    }
}

TEST(LegacyRecords, DrawingElementLayerAndEntityRefs) {
    const Bytes block = Repeat(0, 8);
    const Bytes big_back = Concat({block, U16(0x7FFF), U32(5)});
    LegacyArchive archive = ArchiveOver(big_back);
    openskp::LegacyObject v;
    archive.read_drawing_element(v);
    // The 32-bit tag is consumed, 8 + 2 + 4 = 14 bytes, but its 5 does not become the layer; the
    // two-byte 42 below does.
    EXPECT_EQ(v.layer, 0);
    EXPECT_EQ(archive.cursor, 14u);

    const Bytes big_class = Concat({block, U16(0x7FFF), U32(0x80000005u)});
    LegacyArchive refused = ArchiveOver(big_class);
    EXPECT_EQ(ThrownText([&] { refused.read_drawing_element(v); }), "drawbase layer: unexpected class");

    const Bytes plain = Concat({Bytes{7, 1, 1, 0, 0, 1, 1, 0}, U16(42)});
    LegacyArchive layered = ArchiveOver(plain);
    layered.read_drawing_element(v);
    // The first two bytes are read low byte first: 7 + 1 * 256 = 263.
    EXPECT_EQ(v.material, 263);
    EXPECT_EQ(v.layer, 42);
    EXPECT_EQ(v.element_flag, 1);

    struct Case {
        Bytes bytes;
        std::optional<std::uint64_t> slot;
        bool refused;
    };
    // Tag 0 means no reference and gives an empty optional, not slot 0. Slot 70000 does not fit in
    // 16 bits and needs the long form.
    for (const Case& c : {Case{U16(0), std::nullopt, false}, Case{U16(12), 12u, false},
                          Case{Concat({U16(0x7FFF), U32(70000)}), 70000u, false}, Case{U16(0xFFFF), {}, true},
                          Case{U16(0x8003), {}, true}, Case{Concat({U16(0x7FFF), U32(0x80000001u)}), {}, true}}) {
        LegacyArchive reader = ArchiveOver(c.bytes);
        if (c.refused) {
            EXPECT_EQ(ThrownText([&] { reader.read_entity_ref(); }), "entity ref is a new object");
        } else {
            EXPECT_EQ(reader.read_entity_ref(), c.slot);
        }
    }
}

TEST(LegacyRecords, EdgesBecomeRawEntities) {
    openskp::LegacySlotMap slots;
    // Every slot gets the same class name, so only the kind tells a vertex from a face here.
    const auto object = [&](std::uint64_t slot, const char* kind, openskp::Triple position) {
        auto v = std::make_shared<openskp::LegacyObject>();
        v->kind = kind;
        v->position = position;
        slots[slot] = openskp::LegacySlot{false, "C", 0, v};
        return v;
    };
    object(1, "vertex", {1, 0, 0});
    object(2, "vertex", {2, 0, 0});
    object(3, "face", {9, 9, 9});
    openskp::LegacyObject edge;
    edge.start_vertex = 1;
    edge.end_vertex = 2;
    edge.element_flag = 1;
    edge.element_byte6 = 1;

    openskp::RawEntities entities;
    openskp::add_legacy_edge(entities, 10, edge, slots);
    EXPECT_EQ(entities.vertices.size(), 2u);
    // The two fields set to 1 add different bits, 1 + 16 = 17.
    EXPECT_EQ(entities.edge_flags.at(10), 17);
    // Moves the vertex after it was copied, so a second copy would show in the position below.
    slots[1].object->position = {5, 5, 5};
    openskp::add_legacy_edge(entities, 10, edge, slots);  // already there: nothing changes
    EXPECT_EQ(entities.vertices.at(1), (openskp::Triple{1, 0, 0}));

    openskp::LegacyObject plain;
    plain.start_vertex = 3;  // a face, not a vertex
    plain.end_vertex = 2;
    openskp::add_legacy_edge(entities, 11, plain, slots);
    // The edge keeps id 3 although no vertex is stored for it, so users of the raw edges must
    // allow for an end point that is missing from vertices.
    EXPECT_EQ(entities.edges.at(11).start_vertex, 3);
    EXPECT_EQ(entities.edges.at(11).end_vertex, 2);
    EXPECT_FALSE(entities.vertices.contains(3));
    // With neither flag field set there is no entry, as opposed to an entry of 0.
    EXPECT_FALSE(entities.edge_flags.contains(11));
}

}  // namespace
}  // namespace skp_test
