// Legacy structure records: component definitions (layer list, entity count,
// relationships, identifier, thumbnail and flags), the count search, entity
// lists that stop after a repaired slot gap, instances and groups with their
// trailer, materials and layers.
#include <future>

#include "LegacyTestSupport.h"

namespace skp_test {
namespace {

using openskp::LegacyArchive;

constexpr const char* kGuid = "00112233445566778899AABBCCDDEEFF";

struct DefinitionParts {
    int major = 8;
    std::uint32_t layer_count = 0;
    Bytes layers;
    Bytes count;  // the entity count field(s)
    Bytes entities;
    Bytes relationships = U32(0);
    std::size_t stray = 0;  // bytes before the identifier
    Bytes before_thumbnail = Repeat(0, 12);
    bool thumbnail = true;
};

// Writes the fields in the order the reader takes them. From version 17 on, the attribute link is
// one byte longer and the fixed block after it has 22 bytes instead of 20. The identifier has no
// marker of its own: the string record of the name, right behind it, shows where it ends.
Bytes DefinitionRecord(const DefinitionParts& p) {
    return Concat({LegacyClassRecord("CComponentDefinition"), p.major > 16 ? Bytes{0, 0, 0} : Bytes{0, 0},
                   Repeat(0, p.major >= 17 ? 22 : 20), U32(p.layer_count), p.layers, U16(0), p.count, p.entities,
                   p.relationships, U16(0), Repeat(0x77, p.stray), HexBytes(kGuid), LegacyAscii("Door"),
                   LegacyAscii(""), LegacyAscii(""), U32(0), p.before_thumbnail,
                   p.thumbnail ? Concat({LegacyClassRecord("CThumbnail"), U16(0), U16(0), U16(0)}) : Bytes{},
                   Repeat(0, 40)});
}

Bytes Vertex(int major = 8) {
    return Concat({LegacyClassRecord("CVertex"), U16(0), major > 16 ? Bytes{0} : Bytes{}, F64s({1, 2, 3})});
}

struct Outcome {
    std::string error;
    std::shared_ptr<openskp::LegacyObject> definition;
};

// The archive reads from `bytes`, and both end with this function; the definition outlives them
// through its shared pointer.
Outcome ReadDefinition(const DefinitionParts& parts) {
    const Bytes bytes = DefinitionRecord(parts);
    LegacyArchive archive = ArchiveOver(bytes, parts.major);
    try {
        return {"", archive.read_object().object};
    } catch (const std::exception& error) {
        return {error.what(), nullptr};
    }
}

TEST(LegacyStructure, Definitions) {
    // The list holds 10001 tags for a layer count of 10000: the leading zero tag is read but not
    // counted. Each 5 is below the base of 100, so it gives a placeholder and not an unknown-slot
    // error.
    Bytes layers_10000 = U16(0);
    for (int i = 0; i < 10000; ++i) {
        const Bytes back = U16(5);  // a layer written before the reading position
        layers_10000.insert(layers_10000.end(), back.begin(), back.end());
    }
    DefinitionParts base;
    // Only the second value is the count: one vertex follows, and taking the 9 would ask for eight
    // entities too many.
    base.count = Concat({U32(9), U32(1)});
    base.entities = Vertex();

    struct Case {
        const char* name;
        DefinitionParts parts;
        std::string error;
        std::size_t children = 1;
        bool flags = false;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* name, const std::function<void(DefinitionParts&)>& change,
                         std::string error = "", std::size_t children = 1, bool flags = false) {
        DefinitionParts parts = base;
        change(parts);
        cases.push_back({name, parts, std::move(error), children, flags});
    };
    add("plain, version 8", [](DefinitionParts&) {});
    add("10000 layers, zero tags not counted", [&](DefinitionParts& p) {
        p.layer_count = 10000;
        p.layers = layers_10000;
    });
    add("10001 layers", [](DefinitionParts& p) { p.layer_count = 10001; }, "implausible def layers");
    add("version 19 takes the second value", [](DefinitionParts& p) {
        p.major = 19;
        p.entities = Vertex(19);
    });
    add("version 20 searches for the count",
        [](DefinitionParts& p) {
            // In place of the two values stand an empty string marker, one more byte and the
            // count, a layout that resync_count accepts.
            p.major = 20;
            p.entities = Vertex(20);
            p.count = Concat({Bytes{0xFF, 0xFE, 0xFF, 0x00, 0x00}, U32(1)});
        });
    add("count 0, nothing found", [](DefinitionParts& p) {
        p.count = Concat({U32(0), U32(0)});
        p.entities = {};
    }, "", 0);
    add("count 5000001", [](DefinitionParts& p) { p.count = Concat({U32(0), U32(5000001)}); },
        "implausible def entities");
    add("relationship count 100001 resynchronised to 2",
        [](DefinitionParts& p) {
            // 100001 is over the bound, so the reader looks for an empty marker and takes the
            // count behind it; the two null tags are the two relationships.
            p.relationships = Concat({U32(100001), Bytes{0xFF, 0xFE, 0xFF, 0x00, 0x00}, U32(2), U16(0), U16(0)});
        });
    add("relationship count 100001 unresolvable",
        [](DefinitionParts& p) { p.relationships = Concat({U32(100001), Repeat(0x33, 16)}); },
        "definition list misaligned");
    // The name's marker normally stands 16 bytes after the start of the identifier. With 3 stray
    // bytes it is found at 19, and the identifier is the 16 bytes just before it. Up to 4 stray
    // bytes are accepted; with 5 the name is not found as a string.
    add("marker 3 bytes late: stray bytes skipped", [](DefinitionParts& p) { p.stray = 3; });
    add("marker 4 bytes late", [](DefinitionParts& p) { p.stray = 4; });
    add("marker 5 bytes late", [](DefinitionParts& p) { p.stray = 5; }, "expected legacy string record");
    add("thumbnail 8 bytes on: no flags", [](DefinitionParts& p) { p.before_thumbnail = Repeat(0, 8); });
    add("thumbnail 12 bytes on, fourth byte 3: both flags",
        [](DefinitionParts& p) { p.before_thumbnail = Bytes{0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}; }, "", 1, true);
    add("thumbnail 95 bytes on", [](DefinitionParts& p) { p.before_thumbnail = Repeat(0, 95); });
    add("thumbnail 96 bytes on", [](DefinitionParts& p) { p.before_thumbnail = Repeat(0, 96); },
        "definition thumbnail not found");
    add("no thumbnail within 96 bytes",
        [](DefinitionParts& p) {
            // With the 40 bytes that end the record, 160 zeros follow, so the search stops at its
            // own limit and not at the end of the data.
            p.before_thumbnail = Repeat(0, 120);
            p.thumbnail = false;
        },
        "definition thumbnail not found");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = ReadDefinition(c.parts);
        EXPECT_EQ(outcome.error, c.error);
        if (!c.error.empty()) continue;
        ASSERT_TRUE(outcome.definition);
        EXPECT_EQ(outcome.definition->guid, kGuid);
        EXPECT_EQ(outcome.definition->name, "Door");
        EXPECT_EQ(outcome.definition->children.size(), c.children);
        EXPECT_EQ(outcome.definition->definition_flag_a, c.flags);
        EXPECT_EQ(outcome.definition->definition_flag_b, c.flags);
    }
}

TEST(LegacyStructure, CountSearch) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::uint32_t> count;
        std::uint64_t cursor;
    };
    // Behind an empty marker the count is tried at offsets four bytes apart: 1 is the first, 9 the
    // third, 29 the eighth. Zeros on the way are not taken as a count. The marker itself may start
    // at offsets 0 to 11; the last of these gives 11 + 4 + 1 + 4 = 20, the offset just after the
    // count, where the cursor is left. A count may be at most 10 here and needs a plausible tag
    // behind it, such as 0 or 0xFFFF; 0x8123 refers to a class slot that does not exist.
    const std::vector<Case> cases = {
        {"count 1 after one byte", Concat({Bytes{0xFF, 0xFE, 0xFF, 0x00, 0x09}, U32(2), U16(0), Repeat(0, 8)}), 2u, 9},
        {"count at the third position", Concat({Bytes{1, 2, 0xFF, 0xFE, 0xFF, 0x00}, Repeat(0, 9), U32(4), U16(0xFFFF),
                                               Repeat(0, 8)}), 4u, 19},
        {"marker at the twelfth start", Concat({Repeat(0x11, 11), Bytes{0xFF, 0xFE, 0xFF, 0x00, 0x09}, U32(2), U16(0),
                                               Repeat(0, 8)}), 2u, 20},
        {"marker past the twelfth start", Concat({Repeat(0x11, 12), Bytes{0xFF, 0xFE, 0xFF, 0x00, 0x09}, U32(2),
                                                 U16(0), Repeat(0, 8)}), std::nullopt, 0},
        {"count at the eighth position", Concat({Bytes{0xFF, 0xFE, 0xFF, 0x00}, Repeat(0, 29), U32(3), U16(0),
                                                 Repeat(0, 8)}), 3u, 37},
        {"a non-empty first marker", Concat({Bytes{0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00, 0xFF, 0xFE, 0xFF, 0x00, 0},
                                            U32(2), U16(0), Repeat(0, 8)}), std::nullopt, 0},
        {"above the maximum", Concat({Bytes{0xFF, 0xFE, 0xFF, 0x00, 0x09}, U32(11), U16(0), Repeat(0, 40)}),
         std::nullopt, 0},
        {"no plausible tag", Concat({Bytes{0xFF, 0xFE, 0xFF, 0x00, 0x09}, U32(2), U16(0x8123), Repeat(0, 40)}),
         std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyArchive archive = ArchiveOver(c.bytes);
        EXPECT_EQ(archive.resync_count(0, 10), c.count);
        // On failure the cursor stays at 0. A first marker with a non-zero length ends the search,
        // although an empty marker with a fitting count follows it.
        EXPECT_EQ(archive.cursor, c.cursor);
    }
}

// An edge, a text, a face using the edge, then `after`. With `gap` the file
// numbers three objects inside the text that the reader never sees, so the
// face's edge use names its loop 3 above the reader's count (repaired once).
Bytes ListAfterRepair(bool gap, const Bytes& after) {
    LegacyWriter w(100, 8);
    const std::uint64_t edge = w.Edge({0, 0, 0}, {1, 0, 0});
    w.Text("t");
    // Moves only the writer's numbering. Nothing is written for the three numbers, so the reader's
    // count is 3 behind the file's from here on.
    if (gap) w.next_slot += 3;
    w.Face({{{edge, false}}}, {0, 0, 1, 0});
    w.Put(after);
    return w.out;
}

TEST(LegacyStructure, EntityListsStopAfterARepair) {
    const Bytes garbage = Concat({U16(0x8050), Repeat(0, 40)});  // an unknown class slot
    // Laid out like the end of a definition: a relationship count of 0, then 2 + 16 = 18 bytes for
    // a tag and the identifier, then an empty string marker. Its first two bytes alone would pass
    // for a null tag, so the list cannot rely on an exception to end here.
    const Bytes tail = Concat({U32(0), Repeat(0x11, 18), Bytes{0xFF, 0xFE, 0xFF, 0x00}, Repeat(0, 8)});
    struct Case {
        const char* name;
        bool gap;
        Bytes after;
        bool lenient;
        std::string error;
        std::size_t read;
    };
    // Four entities are asked for and three can be read: edge, text and face. Without a repair or
    // the lenient flag, the failure of the fourth is passed on and no list is returned.
    const std::vector<Case> cases = {
        {"repaired: a failing entity ends the list", true, garbage, false, "", 3},
        {"not repaired: the failure passes on", false, garbage, false, "unknown legacy class slot", 0},
        {"lenient: the failure ends the list", false, garbage, true, "", 3},
        {"repaired: the definition's tail ends the list", true, tail, false, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = ListAfterRepair(c.gap, c.after);
        LegacyArchive archive = ArchiveOver(bytes);
        std::vector<openskp::LegacyRef> refs;
        const std::string error = c.error.empty() ? std::string() : ThrownText([&] { archive.read_entity_list(4, c.lenient); });
        if (c.error.empty()) refs = archive.read_entity_list(4, c.lenient);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(refs.size(), c.read);
        // This holds for the case that throws as well, so the counters have to be cleared on that
        // way out too.
        EXPECT_TRUE(archive.repair_counters.empty());
        if (c.error.empty()) {
            // The cursor goes back to the start of the entity that ended the list, so the caller
            // can read on from there.
            EXPECT_EQ(archive.cursor, bytes.size() - c.after.size());
            EXPECT_EQ(archive.reserved_total, c.gap ? 3u : 0u);
        }
    }
}

TEST(LegacyStructure, InstanceTrailerFollowsTheSchema) {
    struct Case {
        const char* class_name;
        std::optional<std::uint16_t> schema;  // none: the class was registered from an expected class
        bool trailer;
    };
    for (const Case& c : {Case{"CGroup", 0, false}, Case{"CGroup", 1, true}, Case{"CGroup", std::nullopt, true},
                          Case{"CComponentInstance", 4, false}, Case{"CComponentInstance", 5, true}}) {
        SCOPED_TRACE(std::string(c.class_name) + " schema " + (c.schema ? std::to_string(*c.schema) : "none"));
        // 0x8007 refers to slot 7, which is empty and below the base, so the class comes from the
        // name passed to read_object and has no schema; the trailer is then expected.
        const Bytes head = c.schema ? LegacyClassRecord(c.class_name, *c.schema) : U16(0x8007);
        // The last two bytes are not part of the record: the cursor must stop right before them,
        // which shows whether the 16 trailer bytes were taken.
        const Bytes bytes = Concat({head, U16(0), Repeat(0, 8), U16(0), U16(5), F64s(std::vector<double>(13, 1.0)),
                                    LegacyAscii("Door#1"), Repeat(0, c.trailer ? 16 : 0), U16(0xABCD)});
        LegacyArchive archive = ArchiveOver(bytes);
        archive.read_object(c.class_name);
        EXPECT_EQ(archive.cursor, bytes.size() - 2);
        // The instance has the last slot given out: 101 after a class record, 100 after the
        // reference to slot 7.
        const auto v = archive.slots.at(archive.next_slot - 1).object;
        EXPECT_EQ(v->kind, "instance");
        EXPECT_EQ(v->definition, 5u);
        EXPECT_EQ(v->transform.size(), 13u);
        EXPECT_EQ(v->name, "Door#1");
    }
}

TEST(LegacyStructure, MaterialsAndLayers) {
    const Bytes material = Concat({LegacyClassRecord("CMaterial"), U16(0), LegacyAscii("Red"), U16(0),
                                   Bytes{10, 20, 30, 40}, LegacyAscii(""), Repeat(0, 8), F64(0.25), Bytes{1}});
    LegacyArchive materials = ArchiveOver(material);
    const auto m = materials.read_object().object;
    EXPECT_EQ(m->kind, "material");
    EXPECT_EQ((std::array<int, 4>{m->red, m->green, m->blue, m->alpha}), (std::array<int, 4>{10, 20, 30, 40}));
    EXPECT_EQ(m->transparency, 0.25);
    EXPECT_EQ(materials.cursor, material.size());

    const Bytes layer = Concat({LegacyClassRecord("CLayer"), U16(0), LegacyAscii("Walls"), Bytes{1, 0},
                                LegacyAscii(""), U16(0x0100), Bytes{10, 20, 30, 40}, LegacyAscii(""), Repeat(0, 21)});
    LegacyArchive layers = ArchiveOver(layer);
    const auto l = layers.read_object().object;
    EXPECT_EQ(l->kind, "layer");
    EXPECT_EQ(l->name, "Walls");
    EXPECT_EQ(l->element_flag, 1);
    // The fourth colour byte is 40, but a layer's alpha reads as 255; the material above keeps its
    // 40.
    EXPECT_EQ((std::array<int, 4>{l->red, l->green, l->blue, l->alpha}), (std::array<int, 4>{10, 20, 30, 255}));
    EXPECT_EQ(l->texture_image, 0u);
    EXPECT_EQ(layers.cursor, layer.size());

    // Flag 0x0100 is a texture for a material.
    LegacyWriter w(100, 8);
    LegacyTexture texture;
    texture.dib = {1};
    texture.file_name = "x.jpg";
    w.Material("Tex", {0, 0, 0, 0}, 0, texture);
    Bytes textured = w.out;
    // The flag follows the name directly, so searching for both together finds the right 1. Its
    // bytes 01 00 become 00 01, which is 0x0100 in little-endian order.
    const Bytes flag_one = Concat({LegacyAscii("Tex"), U16(1)});
    const auto at = std::search(textured.begin(), textured.end(), flag_one.begin(), flag_one.end());
    ASSERT_NE(at, textured.end());
    *(at + static_cast<std::ptrdiff_t>(flag_one.size()) - 2) = 0x00;
    *(at + static_cast<std::ptrdiff_t>(flag_one.size()) - 1) = 0x01;
    LegacyArchive texture_reader = ArchiveOver(textured);
    EXPECT_NE(texture_reader.read_object().object->texture_image, 0u);

    // A layer name followed at once by a string: no option bytes.
    const Bytes no_options = Concat({LegacyClassRecord("CLayer"), U16(0), LegacyAscii("L"), LegacyAscii(""), U16(0),
                                     Bytes{1, 2, 3, 4}, LegacyAscii(""), Repeat(0, 21)});
    LegacyArchive plain = ArchiveOver(no_options);
    EXPECT_EQ(plain.read_object().object->element_flag, 0);
    EXPECT_EQ(plain.cursor, no_options.size());
}

}  // namespace
}  // namespace skp_test

namespace skp_test {
namespace {

// An instance whose definition, written inline, holds the next such instance,
// `pairs` deep; the innermost definition is empty.
void WriteInstanceChain(LegacyWriter& w, int pairs) {
    // An instance of schema 5 has the trailer, so the 16 zero bytes at the end have to be there.
    w.Begin("CComponentInstance", 5);
    w.AttrLink();
    w.Drawing({});
    // The callback writes the definition's entities and returns how many it wrote. The chain
    // recurses inside it, so the transform, name and trailer of an outer instance come after the
    // whole inner chain.
    w.Definition(kGuid, "Level" + std::to_string(pairs), [&w, pairs] {
        if (pairs == 1) return 0u;
        WriteInstanceChain(w, pairs - 1);
        return 1u;
    });
    w.Put(F64s(std::vector<double>(13, 0.0)));
    w.Str("i");
    w.Put(Repeat(0, 16));
}

TEST(LegacyStructure, InlineDefinitionsNestWithinTheObjectBound) {
    // 255 instance and definition levels (each definition's thumbnail one
    // deeper) fit in 512 nested objects; 300 do not. Read on a thread with an
    // ordinary stack.
    for (const auto& [pairs, error] : {std::pair<int, std::string>{255, ""}, {300, "legacy object nesting too deep"}}) {
        // 255 pairs are 510 levels, and the innermost thumbnail makes 511. With 256 pairs it would
        // be 513, one over the bound.
        SCOPED_TRACE(pairs);
        LegacyWriter w(100, 8);
        WriteInstanceChain(w, pairs);
        w.Put(Repeat(0, 40));
        // The thread returns either the error text or the number of definitions, so one string
        // carries both outcomes. It reads `w` by reference, and get() waits for it before `w` goes
        // away.
        auto result = std::async(std::launch::async, [&w] {
            LegacyArchive archive = ArchiveOver(w.out);
            try {
                archive.read_object();
            } catch (const std::exception& failure) {
                return std::string(failure.what());
            }
            std::size_t definitions = 0;
            for (const auto& [slot, entry] : archive.slots) {
                definitions += entry.object && entry.object->kind == "definition" ? 1 : 0;
            }
            return std::to_string(definitions);
        });
        EXPECT_EQ(result.get(), error.empty() ? std::to_string(pairs) : error);
    }
}

}  // namespace
}  // namespace skp_test
