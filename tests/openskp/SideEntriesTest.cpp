// Material, style and units entries of the container.
#include <gtest/gtest.h>

#include "SkpTestSupport.h"
#include "openskp/SideEntries.h"
#include "openskp/ZipContainer.h"

namespace skp_test {
namespace {

using openskp::RawParsed;
using openskp::RawRgb;

// Checks what the material, style and units readers take from zip containers that each test builds
// in memory. The entry tests zip named texts, open the container and compare the fields that the
// readers fill in one shared RawParsed. Style parsing is also called directly on XML text, which
// keeps its cases free of any container. The units tests fill the result with an old value
// beforehand and record log calls, because a failed read there must show up as a cleared value and
// one log line, not as an exception.
RawParsed ReadSideEntries(const std::vector<ZipEntry>& entries) {
    const Bytes zip = Zip(entries);
    const auto container = openskp::ZipContainer::open(zip);
    RawParsed raw;
    openskp::read_material_entries(container, raw);
    openskp::read_style_entries(container, raw);
    return raw;
}

TEST(MaterialEntries, NamesFoldersAndLayerColours) {
    const RawParsed raw = ReadSideEntries({
        {"Materials/x/material.xml", Text(MaterialXml("Ignored", 1, 2, 3))},
        {"materials/Brick_Old/material.xml", Text(MaterialXml("Brick", 1, 2, 3))},
        {"materials/material.xml", Text(MaterialXml("Flat", 4, 5, 6))},
        {"materials/Walls/material.xml", Text(MaterialXml("Layer_Walls", 300, 20, -1))},
        {"materials/Empty/material.xml", Text(MaterialXml("Layer_", 1, 1, 1))},
        {"materials/Twin/material.xml", Text(MaterialXml("Brick", 9, 9, 9))},
        {"materials/dir/material.xml/", {}},
        {"materials/NoElement/material.xml", Text("<materials/>")},
    });
    // The folder prefix is matched with its case, so the entry under "Materials/" is not read at
    // all.
    EXPECT_EQ(raw.materials_by_name.count("Ignored"), 0u);
    EXPECT_EQ(raw.materials_by_name.size(), 4u);  // Brick, Flat, Layer_Walls, Layer_
    // Brick_Old, material.xml, Walls, Empty and Twin; the entry ending in a slash and the one
    // without a material element add nothing.
    ASSERT_EQ(raw.materials_by_folder.size(), 5u);
    EXPECT_EQ(raw.materials_by_folder.at("Brick_Old")->red, 1);
    // With no folder between the prefix and the file, the file name itself becomes the folder key.
    EXPECT_EQ(raw.materials_by_folder.at("material.xml")->name, "Flat");
    // The later of two equal names wins the name map; the folder map keeps both.
    EXPECT_EQ(raw.materials_by_name.at("Brick"), raw.materials_by_folder.at("Twin"));
    EXPECT_NE(raw.materials_by_folder.at("Brick_Old"), raw.materials_by_folder.at("Twin"));
    raw.materials_by_name.at("Flat")->red = 77;  // one shared object
    EXPECT_EQ(raw.materials_by_folder.at("material.xml")->red, 77);
    // Colour values keep their low eight bits: 300 - 256 = 44, and -1 becomes 255.
    EXPECT_EQ(raw.layer_colors.at("Walls"), (RawRgb{44, 20, 255}));
    EXPECT_FALSE(raw.layer_flags.at("Walls"));
    // A name that is nothing but the "Layer_" prefix still gives a layer, under the empty name.
    EXPECT_EQ(raw.layer_colors.at(""), (RawRgb{1, 1, 1}));
    // Materials without the prefix, such as Brick and Flat, give no layer colour.
    EXPECT_EQ(raw.layer_colors.size(), 2u);
}

// Red sits in bits 16 to 23 of the variant number, green in bits 8 to 15 and blue in bits 0 to 7,
// so 16711680 (0xFF0000) is pure red and -1, with all bits set, is white.
TEST(StyleEntries, ItemsAndVariants) {
    struct Case {
        const char* name;
        std::string xml;
        bool style;
        std::string style_name;
        std::optional<RawRgb> c4000;
        std::optional<RawRgb> c4001;
    };
    // The cases need no well-formed XML: items count before or outside the style element and an
    // unclosed style is accepted, but without a style element there is no result, whatever the
    // items hold.
    const std::vector<Case> cases = {
        {"one item", "<style name='S'><item id='4000'><variant>16711680</variant></item></style>", true, "S",
         RawRgb{255, 0, 0}, std::nullopt},
        {"a later item replaces", "<style><item id=\"4000\"><variant>16711680</variant></item>"
                                  "<item id='4000'><variant>255</variant></item></style>",
         true, "", RawRgb{0, 0, 255}, std::nullopt},
        {"items before the style count", "<item id='4001'><variant> 65280</variant></item><style name='Late'>", true,
         "Late", std::nullopt, RawRgb{0, 255, 0}},
        {"no style element", "<item id='4000'><variant>255</variant></item>", false, "", std::nullopt, std::nullopt},
        {"namespace and capital", "<ns:Style name='N'>", true, "N", std::nullopt, std::nullopt},
        {"styles is not style", "<styles name='N'>", false, "", std::nullopt, std::nullopt},
        {"negative bits", "<style><item id='4000'><variant>-1</variant></item>", true, "", RawRgb{255, 255, 255},
         std::nullopt},
        {"other ids and bodies", "<style><item id='4002'><variant>1</variant></item><item id='4000'>x</item>", true,
         "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto style = openskp::parse_style_xml(c.xml);
        ASSERT_EQ(style.has_value(), c.style);
        // A case that expects no style has no fields to compare.
        if (!style) continue;
        EXPECT_EQ(style->name, c.style_name);
        EXPECT_EQ(style->color_4000, c.c4000);
        EXPECT_EQ(style->color_4001, c.c4001);
    }
    // The number is 2^63, one more than a signed 64-bit integer holds; the error reaches the
    // caller instead of the item being skipped.
    ExpectThrowText<std::out_of_range>(
        [] { openskp::parse_style_xml("<style><item id='4000'><variant>9223372036854775808</variant></item>"); },
        "stoll argument out of range");
    const RawParsed raw = ReadSideEntries({{"styles/b/style.xml", Text(StyleXml("B", 1))},
                                           {"styles/style.xml", Text(StyleXml("Top", 2))},
                                           {"Styles/c/style.xml", Text(StyleXml("C", 3))}});
    // Styles keep the order of their entries, a style directly under the prefix counts, and the
    // capital "Styles/" is passed over.
    ASSERT_EQ(raw.styles.size(), 2u);
    EXPECT_EQ(raw.styles[0].name, "B");
    EXPECT_EQ(raw.styles[1].name, "Top");
}

TEST(StyleEntries, HugeBodiesFinish) {
    // A 10 MiB item body and a 50 MiB unclosed material element.
    std::string style = "<style name='Big'><item id='4000'>" + std::string(10u << 20, 'x') +
                        "<variant>255</variant></item>";
    const auto parsed = openskp::parse_style_xml(style);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->color_4000, (RawRgb{0, 0, 255}));
    // The tag never reaches its closing bracket, so the scan must run to the end of the text and
    // give up without a material.
    const RawParsed raw = ReadSideEntries({{"materials/Big/material.xml", Text("<material " + std::string(50u << 20, ' ')), false}});
    EXPECT_TRUE(raw.materials_by_name.empty());
}

TEST(UnitsEntry, NestedRecordsAndFailures) {
    struct Case {
        const char* name;
        std::optional<Bytes> meta;  // none: no entry
        std::optional<std::string> units;
        bool logged;
    };
    // A nested units record wins over a bare 6D00 text even when it comes later, and the bare text
    // is used only when no nested one is found. Finding nothing is not a failure and logs nothing.
    // The last two cases stand on either side of the nesting limit: one level less is read, the
    // limit itself is refused and logged.
    const std::vector<Case> cases = {
        {"nested", MetaUnits("Inches"), "Inches", false},
        {"text before the nested entry", Concat({Record("6D00", Text("Feet")), MetaUnits("Meters")}), "Meters", false},
        {"plain text", Record("6D00", Text("Feet")), "Feet", false},
        {"nothing inside", Record("6400", Record("0000", {})), std::nullopt, false},
        {"no entry", std::nullopt, std::nullopt, false},
        {"deepest chain", NestedChain("6400", openskp::kMaxTlvNesting - 1, Record("6D00", Text("mm"))), "mm", false},
        {"chain too deep", NestedChain("6400", openskp::kMaxTlvNesting, Record("6D00", Text("mm"))), std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unrelated entry keeps the archive from being empty in the case without units.
        std::vector<ZipEntry> entries = {{"other", Text("x")}};
        if (c.meta) entries.push_back({"meta/meta.dat", *c.meta});
        const Bytes zip = Zip(entries);
        const auto container = openskp::ZipContainer::open(zip);
        RawParsed raw;
        // The old value shows that a read which finds nothing, or fails, clears the field instead
        // of leaving it.
        raw.units = "stale";
        // Without the entry the case starts from no value, so it does not settle what happens to
        // an old one.
        if (!c.meta) raw.units.reset();
        Recorder recorder;
        openskp::read_units_entry(container, raw, recorder.Options());
        EXPECT_EQ(raw.units, c.units);
        EXPECT_EQ(recorder.logs.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(recorder.logs[0], std::make_pair(0, std::string("Failed to read units from meta/meta.dat")));
        }
    }
}

TEST(UnitsEntry, LimitErrorsAreSwallowed) {
    ZipEntry bomb{"meta/meta.dat", MetaUnits("Inches")};
    // This is 16 GiB plus one byte, too large for the 32-bit size field of a zip entry, hence the
    // zip64 form. Opening the container must still succeed; the error comes up only when the entry
    // is read.
    bomb.declared_uncompressed = 17179869185;
    bomb.zip64 = true;
    const Bytes zip = Zip({bomb});
    const auto container = openskp::ZipContainer::open(zip);
    RawParsed raw;
    raw.units = "stale";
    Recorder recorder;
    openskp::read_units_entry(container, raw, recorder.Options());
    EXPECT_FALSE(raw.units);
    ASSERT_EQ(recorder.logs.size(), 1u);
    EXPECT_EQ(recorder.logs[0].second, "Failed to read units from meta/meta.dat");
}

}  // namespace
}  // namespace skp_test
