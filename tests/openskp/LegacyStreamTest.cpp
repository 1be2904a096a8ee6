// The legacy object stream: tags, class records, slots, placeholders,
// reserved ranges, bounds on names and nesting.
#include <future>

#include "LegacyTestSupport.h"

namespace skp_test {
namespace {

using openskp::LegacyArchive;

// The two zero bytes are the null tag of the attribute link, and the three doubles are the
// position. This form holds for versions up to 16; later ones have one more byte after the tag.
Bytes VertexBody() { return Concat({U16(0), F64s({1, 2, 3})}); }

TEST(LegacyStream, TagsAndSlots) {
    {
        SCOPED_TRACE("null tag");
        const Bytes bytes = U16(0);
        LegacyArchive archive = ArchiveOver(bytes);
        const auto ref = archive.read_object("CVertex");
        EXPECT_FALSE(ref.object);
        EXPECT_EQ(ref.class_name, "");
        EXPECT_EQ(ref.slot, 0u);
        EXPECT_EQ(archive.cursor, 2u);
        EXPECT_EQ(archive.next_slot, 100u);
        EXPECT_TRUE(archive.slots.empty());
    }
    {
        SCOPED_TRACE("a new-class face takes two slots, its nested objects the next");
        LegacyWriter w(100, 8);
        w.Face({}, {0, 0, 1, 0}, {}, 0, [&w] { w.Attributes([] {}); });
        LegacyArchive archive = ArchiveOver(w.out);
        const auto ref = archive.read_object();
        EXPECT_EQ(ref.class_name, "CFace");
        // The class record takes slot 100 and the face 101; the container's class record takes 102
        // and the container 103, so the next free slot is 104. The writer has to count from the
        // same base as the archive, or these numbers would not agree.
        EXPECT_EQ(ref.slot, 101u);
        EXPECT_TRUE(archive.slots.at(100).is_class);
        EXPECT_EQ(archive.slots.at(102).class_name, "CAttributeContainer");
        EXPECT_EQ(archive.slots.at(103).object->kind, "attrs");
        EXPECT_EQ(ref.object->attributes, 103u);
        EXPECT_EQ(archive.next_slot, 104u);
        EXPECT_EQ(archive.cursor, w.out.size());
    }
    {
        SCOPED_TRACE("7FFF with bit 31: class ref 3; without: back ref 512; 8000: class ref 0");
        // Slot 3 lies below the base of 1000 and holds nothing yet, so its class is taken from the
        // expected name. No class record is read, so the vertex itself gets the first free slot,
        // 1000.
        const Bytes big_class = Concat({U16(0x7FFF), U32(0x80000003u), VertexBody()});
        LegacyArchive a = ArchiveOver(big_class, 8, 1000);
        const auto vertex = a.read_object("CVertex");
        EXPECT_EQ(a.slots.at(3).class_name, "CVertex");
        EXPECT_EQ(vertex.slot, 1000u);
        EXPECT_EQ(vertex.object->position, (openskp::Triple{1, 2, 3}));

        const Bytes big_back = Concat({U16(0x7FFF), U32(512)});
        LegacyArchive b = ArchiveOver(big_back, 8, 1000);
        const auto back = b.read_object();
        EXPECT_EQ(back.class_name, "premodel");
        EXPECT_EQ(back.slot, 512u);

        const Bytes small_class = Concat({U16(0x8000), VertexBody()});
        LegacyArchive c = ArchiveOver(small_class, 8, 1000);
        c.read_object("CVertex");
        EXPECT_EQ(c.class_slots.at("CVertex"), 0u);
        // A class known only by the expected name has no schema on record, which is not the same
        // as schema 0.
        EXPECT_FALSE(c.class_schemas.contains("CVertex"));
    }
    {
        SCOPED_TRACE("an unknown class slot registered from the expected class serves later refs");
        // The second read passes no expected class and succeeds only because the first one filled
        // slot 5.
        const Bytes bytes = Concat({U16(0x8005), VertexBody(), U16(0x8005), VertexBody()});
        LegacyArchive archive = ArchiveOver(bytes);
        archive.read_object("CVertex");
        EXPECT_EQ(archive.read_object().class_name, "CVertex");
        EXPECT_EQ(archive.slots.at(5).schema, 0u);
    }
}

TEST(LegacyStream, Refusals) {
    Bytes name40(40, 'A');
    Bytes name41(41, 'A');
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint64_t base;
        std::string text;
        std::uint64_t cursor_after;  // where the failure leaves the cursor
    };
    // A class record is two bytes each of tag, schema and name length, then the name: 6 + 40 = 46
    // for the longest name allowed, 6 + 4 = 10 for CFoo. In the two cases built on a vertex the
    // class has slot 100 and the vertex 101, so 0x8065 names an object as a class and 100 names a
    // class as an object. Slot 5 is refused because the base there is 3; below the base it would
    // give a placeholder.
    const std::vector<Case> cases = {
        {"name length 40 is read", Concat({U16(0xFFFF), U16(0), U16(40), name40}), 100,
         "no legacy reader for " + std::string(40, 'A'), 46},
        {"name length 41 refused before any name byte", Concat({U16(0xFFFF), U16(0), U16(41), name41}), 100,
         "implausible legacy class name", 6},
        {"unknown class slot without expected class", U16(0x8005), 100, "unknown legacy class slot", 2},
        {"class ref points to object", Concat({LegacyClassRecord("CVertex"), VertexBody(), U16(0x8065)}), 100,
         "class ref points to object", 0},
        {"backref to class", Concat({LegacyClassRecord("CVertex"), VertexBody(), U16(100)}), 100,
         "legacy backref to class", 0},
        {"backref to unknown slot at or above the base", U16(5), 3, "legacy backref to unknown slot", 2},
        {"no reader for CFoo", LegacyClassRecord("CFoo"), 100, "no legacy reader for CFoo", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyArchive archive = ArchiveOver(c.bytes, 8, c.base);
        const std::string text = ThrownText([&] {
            while (true) archive.read_object();
        });
        EXPECT_EQ(text, c.text);
        if (c.cursor_after != 0) {
            EXPECT_EQ(archive.cursor, c.cursor_after);
        }
    }
    const Bytes three = {1, 2, 3};
    LegacyArchive archive = ArchiveOver(three);
    archive.read_bytes(3);
    EXPECT_EQ(ThrownText([&] { archive.read_bytes(1); }), "legacy archive truncated");
    // With the cursor past the end, size minus cursor would wrap round in unsigned arithmetic (3 -
    // 10), so even a read of no bytes has to be refused.
    archive.cursor = 10;
    EXPECT_EQ(ThrownText([&] { archive.read_bytes(0); }), "legacy archive truncated");
}

TEST(LegacyStream, PlaceholdersAndReservedRanges) {
    const Bytes five = U16(5);
    LegacyArchive premodel = ArchiveOver(five, 8, 100);
    const auto ref = premodel.read_object();
    EXPECT_EQ(ref.class_name, "premodel");
    EXPECT_EQ(ref.slot, 5u);
    EXPECT_FALSE(ref.object);

    const Bytes none;
    LegacyArchive archive = ArchiveOver(none, 8, 1000);
    archive.slots[100] = openskp::LegacySlot{false, "CVertex", 0, std::make_shared<openskp::LegacyObject>()};
    // Ranges are given in the file's numbers: 100 to 102 are reserved, and a file number past them
    // is lowered by 3 to give the reader's slot, so 103 finds the vertex at 100.
    archive.add_reserved_range(100, 3);
    for (const std::uint64_t index : {100u, 101u, 102u}) {
        const auto reserved = archive.read_back_ref(index);
        EXPECT_EQ(reserved.class_name, "reserved");
        EXPECT_EQ(reserved.slot, index);
    }
    const auto shifted = archive.read_back_ref(103);
    EXPECT_EQ(shifted.class_name, "CVertex");
    EXPECT_EQ(shifted.slot, 100u);
    EXPECT_EQ(archive.read_back_ref(99).class_name, "premodel");

    // Two ranges: numbers past both are shifted by both lengths.
    archive.add_reserved_range(200, 4);
    archive.slots[203] = archive.slots[100];
    // 157 is past the first range only: 157 - 3 = 154, an empty slot below the base and so a
    // placeholder. 210 is past both: 210 - 3 - 4 = 203.
    EXPECT_EQ(archive.read_back_ref(157).slot, 154u);
    EXPECT_EQ(archive.read_back_ref(210).slot, 203u);
    // Slot 203 is filled, but as a file number 203 falls in the range 200 to 203, and that test
    // comes before the look-up.
    EXPECT_EQ(archive.read_back_ref(203).class_name, "reserved");
}

TEST(LegacyStream, DimensionMarksAPossibleSlotGap) {
    LegacyWriter w(100, 8);
    w.Dimension("12\"");
    LegacyArchive archive = ArchiveOver(w.out);
    EXPECT_EQ(archive.read_object().object->text, "12\"");
    EXPECT_EQ(archive.skip_mark, archive.next_slot);
    EXPECT_TRUE(archive.skip_pending);
}

TEST(LegacyStream, SchemaIsCurrent) {
    struct Case {
        const char* class_name;
        std::optional<std::uint32_t> schema;
        bool current;
    };
    // Groups turn current at schema 1 and instances at 5. No schema at all counts as current,
    // which matters for a class registered from an expected name.
    for (const Case& c : {Case{"CGroup", 1u, true}, Case{"CGroup", 0u, false}, Case{"CComponentInstance", 4u, false},
                          Case{"CComponentInstance", 5u, true}, Case{"CComponentInstance", std::nullopt, true}}) {
        SCOPED_TRACE(c.class_name);
        EXPECT_EQ(openskp::legacy_schema_is_current(c.class_name, c.schema), c.current);
    }
}

// Attribute containers whose links are each the next container, `depth` deep.
Bytes ContainerChain(std::size_t depth) {
    Bytes bytes = LegacyClassRecord("CAttributeContainer");
    // The class record is 25 bytes and the rest adds 4 * depth, so the buffer does not have to
    // grow again.
    bytes.reserve(4 * depth + 32);
    for (std::size_t i = 1; i < depth; ++i) {
        bytes.push_back(0x64);  // class ref to slot 100
        bytes.push_back(0x80);
    }
    bytes.resize(bytes.size() + 2 + 2 * depth, 0);  // the innermost link, then each terminator
    return bytes;
}

TEST(LegacyStream, ObjectNestingIsBounded) {
    const Bytes at_limit = ContainerChain(512);
    LegacyArchive archive = ArchiveOver(at_limit);
    archive.read_object();
    EXPECT_EQ(archive.cursor, at_limit.size());
    // One slot for the class and one for each of the 512 containers; references to the class take
    // none.
    EXPECT_EQ(archive.next_slot, 100u + 1 + 512);

    const Bytes past = ContainerChain(513);
    LegacyArchive deeper = ArchiveOver(past);
    EXPECT_EQ(ThrownText([&] { deeper.read_object(); }), "legacy object nesting too deep");

    // A chain of 100,000 fails the same way on a thread with an ordinary stack.
    const Bytes chain = ContainerChain(100000);
    // std::launch::async forces a thread of its own; the default policy could run the read on the
    // caller's stack at get(). The chain is captured by reference, so it has to live until get()
    // has returned.
    auto result = std::async(std::launch::async, [&chain] {
        LegacyArchive a = ArchiveOver(chain);
        return ThrownText([&] { a.read_object(); });
    });
    EXPECT_EQ(result.get(), "legacy object nesting too deep");
}

}  // namespace
}  // namespace skp_test
