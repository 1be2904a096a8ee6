// The legacy walker on whole files: anchor search, slot-base candidates
// (direct and probed) and their trials, errors wrapped as "legacy .skp parse
// failed", and how the accepted read fills the raw result.
#include "LegacyTestSupport.h"
#include "openskp/ZipContainer.h"

namespace skp_test {
namespace {

// Refusals in this file share this one outer text, message plus stage suffix, so a test tells them
// apart only by the cause kept beside it.
constexpr const char* kWrapped = "legacy .skp parse failed | stage=legacy_walk";

// The wrapped error's text and its cause's text; the cause is empty when the
// parse succeeded (and then `raw` holds the result).
struct WalkOutcome {
    std::string error;
    std::string cause;
    openskp::RawParsed raw;
};

// Only SkpParseError is turned into an outcome. Any other exception leaves Walk and fails the
// calling test, which is how an error that was not wrapped shows up.
WalkOutcome Walk(const Bytes& file, const openskp::ParseOptions& options = {},
                 std::uint64_t image_budget = openskp::kZipInflationBudget) {
    WalkOutcome outcome;
    try {
        outcome.raw = openskp::parse_legacy_archive(file, options, image_budget);
    } catch (const openskp::SkpParseError& error) {
        outcome.error = error.what();
        outcome.cause = ThrownText([&] {
            // std::rethrow_exception must not be given a null pointer, so an error without a cause
            // skips it.
            if (error.cause) std::rethrow_exception(error.cause);
        });
    }
    return outcome;
}

// The returned number is what the file stores as its material count, apart from the records really
// written. It has to match them, except where a test wants a false count.
std::uint32_t OneMaterial(LegacyWriter& w) {
    w.Material("M", {1, 2, 3, 255});
    return 1;
}

// Unlike the material callback this returns the slots of the layers it wrote. A spec can override
// the stored number through layer_count.
std::vector<std::uint64_t> OneLayer(LegacyWriter& w) { return {w.Layer("L", {4, 5, 6})}; }

// A file with one material, the layers "A" and "B", the anchor on layer B,
// and one definition reference back to slot base + 3 (layer A under the true
// base; the layer class record under the base one higher).
Bytes TwoLayerFile(std::uint64_t base, bool truncated) {
    LegacyFileSpec spec;
    spec.base = base;
    spec.materials = OneMaterial;
    // Filled by the layers callback and read by the anchor callback, both by reference. LegacyFile
    // must run them in that order, or the anchor would name slot 0.
    std::uint64_t b = 0;
    spec.layers = [&](LegacyWriter& w) {
        const std::uint64_t a = w.Layer("A", {1, 1, 1});
        b = w.Layer("B", {2, 2, 2});
        return std::vector<std::uint64_t>{a, b};
    };
    spec.anchor_writer = [&](LegacyWriter& w) { w.BackRef(b); };
    spec.definitions = [&](LegacyWriter& w) {
        // With base 300 the slots are 300 material class, 301 material, 302 layer class, 303 "A",
        // 304 "B", so this names 303. Read with base 301 every slot moves up by one, and 303
        // becomes the layer class record.
        w.BackRef(base + 3);
        return 1u;
    };
    Bytes file = LegacyFile(spec);
    // The cut comes after the definition reference, so even the true base fails, but only when the
    // data runs out. That gives the second candidate a different cause from the first.
    if (truncated) file.resize(file.size() - 36);  // no root count
    return file;
}

TEST(LegacyWalker, Refusals) {
    LegacyFileSpec bootstrap;
    bootstrap.materials = [](LegacyWriter& w) {
        w.Material("A", {1, 1, 1, 1});
        // Makes the writer forget the class slot, so "B" gets a full class record. The direct way
        // to the base needs a second material that refers back to the class, because that
        // reference holds the class record's slot number.
        w.class_slots.erase("CMaterial");
        w.Material("B", {1, 1, 1, 1});  // a second class record, not a class reference
        return 2u;
    };
    bootstrap.layers = OneLayer;

    LegacyFileSpec too_many = bootstrap;
    too_many.materials = [](LegacyWriter& w) {
        w.Material("A", {1, 1, 1, 1});
        // Only one record follows this count. The expected cause is the count check and not a read
        // past the end, so the count has to be refused before the records are read.
        return 100001u;
    };
    LegacyFileSpec no_probe_layers;
    no_probe_layers.materials = OneMaterial;
    // There is no layer to point at, so the anchor is given by hand. The single material sends the
    // walk to the probe, which refuses a layer count of 0.
    no_probe_layers.anchor = 5;
    LegacyFileSpec probe_object;
    probe_object.base = 1048576;  // the file numbers like the probe: its anchor names a probe object
    probe_object.materials = OneMaterial;
    probe_object.layers = OneLayer;

    // The number of materials picks the path. Two give a class reference and so a direct base,
    // while one leaves only the probe. The same bad layer count is therefore refused with
    // different words in trial_layers and probe_layers.
    const auto two_materials = [](LegacyWriter& w) {
        w.Material("A", {1, 1, 1, 1});
        w.Material("B", {1, 1, 1, 1});
        return 2u;
    };
    LegacyFileSpec trial_layers;
    trial_layers.materials = two_materials;
    trial_layers.layers = OneLayer;
    trial_layers.layer_count = 100001;
    LegacyFileSpec probe_layers = trial_layers;
    probe_layers.materials = OneMaterial;
    LegacyFileSpec definitions = trial_layers;
    // Drops the false layer count inherited from trial_layers, so the walk gets past the layers
    // and reaches the definition count under test.
    definitions.layer_count.reset();
    definitions.definitions = [](LegacyWriter&) { return 1000001u; };
    LegacyFileSpec roots = definitions;
    // Removes the bad definition count copied from the spec above. With it still there, the walk
    // would stop before the root entity count.
    roots.definitions = nullptr;
    roots.root = [](LegacyWriter&) { return 5000001u; };

    struct Case {
        const char* name;
        Bytes file;
        std::string cause;
    };
    // In the version cases, 100 filler bytes push "{8.0}" out of the searched range, and
    // 99999999999 does not fit a 32-bit int. Both expected stoi texts are worded as in Microsoft's
    // standard library; another library may word them differently.
    const std::vector<Case> cases = {
        {"trial layer count 100001", LegacyFile(trial_layers), "invalid layer count"},
        {"probe layer count 100001", LegacyFile(probe_layers), "implausible layer count in base probe"},
        {"definition count 1000001, no count found", LegacyFile(definitions), "invalid definition count"},
        {"root entity count 5000001, no count found", LegacyFile(roots), "implausible root entity count"},
        {"new-class second material", LegacyFile(bootstrap), "cannot bootstrap the slot base"},
        {"no class record", Concat({Header("{8.0}"), Repeat(0, 64)}), "no CMaterial or CLayer class record found"},
        {"a material record at offset 2 is ignored",
         Concat({Bytes{0, 0}, LegacyClassRecord("CMaterial"), Text("{8.0}"), Repeat(0, 64)}),
         "no CMaterial or CLayer class record found"},
        {"100001 materials", LegacyFile(too_many), "implausible material count"},
        {"probe layer count 0", LegacyFile(no_probe_layers), "implausible layer count in base probe"},
        {"probe anchor on a probe object", LegacyFile(probe_object), "base probe: anchor resolved to CLayer"},
        {"no version in the first 96 bytes", Concat({Repeat(0x20, 100), Text("{8.0}")}), "invalid stoi argument"},
        {"version beyond int", Concat({Text("{99999999999.0}"), Repeat(0, 8)}), "stoi argument out of range"},
        {"both candidates fail: the second's cause", TwoLayerFile(300, true), "binary read exceeds buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WalkOutcome outcome = Walk(c.file);
        EXPECT_EQ(outcome.error, kWrapped);
        EXPECT_EQ(outcome.cause, c.cause);
    }
}

// The first class record takes the slot equal to the base and its object the next one, so the slot
// numbers in the result show which base was accepted.
TEST(LegacyWalker, Candidates) {
    {
        SCOPED_TRACE("direct: the second material's class reference gives 291");
        const WalkOutcome outcome = Walk(SceneTableLegacyKind("{8.0}", 2));
        EXPECT_EQ(outcome.cause, "");
        EXPECT_TRUE(outcome.raw.names_by_id.contains(292));  // the first material's object after its class record
    }
    {
        SCOPED_TRACE("probe: the first candidate fails, the second reads through");
        const WalkOutcome outcome = Walk(TwoLayerFile(300, false));
        EXPECT_EQ(outcome.cause, "");
        // Base 300 puts the layer class at 302 and the layers at 303 and 304. Had the first
        // candidate, 301, been accepted, the keys would be 304 and 305.
        EXPECT_EQ(outcome.raw.layer_names, (std::map<std::int64_t, std::string>{{303, "A"}, {304, "B"}}));
    }
    for (const char* version : {"{16.1}", "{17.0}"}) {
        SCOPED_TRACE(std::string("no materials, layer anchor, ") + version);
        LegacyFileSpec spec;
        spec.version = version;
        // No materials are written, so the walk has to start from the layer class record. Either
        // of the two classes is enough for the anchor search.
        spec.layers = OneLayer;
        const WalkOutcome outcome = Walk(LegacyFile(spec));
        EXPECT_EQ(outcome.cause, "");
        EXPECT_EQ(outcome.raw.layer_names.size(), 1u);
        EXPECT_TRUE(outcome.raw.materials_by_name.empty());
    }
    {
        SCOPED_TRACE("a trial accepts 0 layers and reads the anchor layer");
        LegacyFileSpec spec;
        // Two materials give a direct base. With one, the walk would go through the probe, which
        // refuses 0 layers, as Refusals shows.
        spec.materials = [](LegacyWriter& w) {
            w.Material("A", {1, 1, 1, 1});
            w.Material("B", {1, 1, 1, 1});
            return 2u;
        };
        // Writes a whole layer object where other specs put a back reference, so the anchor itself
        // is the first layer of the file.
        spec.anchor_writer = [](LegacyWriter& w) { w.Layer("Anchor", {1, 1, 1}); };
        const WalkOutcome outcome = Walk(LegacyFile(spec));
        EXPECT_EQ(outcome.cause, "");
        EXPECT_EQ(outcome.raw.materials_by_name.size(), 2u);
    }
}

// The accepted side of the limit whose other side, 100001, is in Refusals. Each name is distinct,
// so the size of the map shows that every material was read. The layers after them get slots above
// 65535, which no 16-bit reference can hold.
TEST(LegacyWalker, MaterialCountLimit) {
    LegacyFileSpec spec;
    spec.materials = [](LegacyWriter& w) {
        for (int i = 0; i < 100000; ++i) w.Material("M" + std::to_string(i), {1, 1, 1, 1});
        return 100000u;
    };
    spec.layers = OneLayer;
    const WalkOutcome outcome = Walk(LegacyFile(spec));
    EXPECT_EQ(outcome.cause, "");
    EXPECT_EQ(outcome.raw.materials_by_name.size(), 100000u);
}

// `layers` layers; the anchor names layer `true_layer`, so the probe's candidates
// run from `true_layer` - 1 above the true base down. Under a base k too high,
// the k-th of 64 definition references names the layer class record and the
// trial fails; under the true base they all name layers.
Bytes ManyLayers(int layers, std::size_t true_layer) {
    constexpr std::uint64_t kBase = 300;  // the layer class keeps a 16-bit class reference
    LegacyFileSpec spec;
    spec.base = kBase;
    spec.materials = OneMaterial;
    // Shared by the three callbacks below: the layers callback fills it, and the anchor and
    // definition callbacks index into it, so the layers must be written first.
    std::vector<std::uint64_t> slots;
    spec.layers = [&](LegacyWriter& w) {
        for (int i = 0; i < layers; ++i) slots.push_back(w.Layer("L" + std::to_string(i), {1, 1, 1}));
        return slots;
    };
    // true_layer counts from 1 and must not exceed `layers`. For 64 the anchor is slot 366, since
    // the first layer is at 303.
    spec.anchor_writer = [&](LegacyWriter& w) { w.BackRef(slots[true_layer - 1]); };
    spec.definitions = [&](LegacyWriter& w) {
        const std::uint64_t layer_class = slots[0] - 1;
        // The references run from 303 to 366, so at least 64 layers are needed for all of them to
        // name layers under base 300. Under base 310 the layer class sits at 312, which is what
        // the tenth reference names.
        for (std::uint64_t k = 1; k <= 64; ++k) w.BackRef(layer_class + k);
        return 64u;
    };
    return LegacyFile(spec);
}

TEST(LegacyWalker, AtMost64CandidatesAreTried) {
    // The true base is the 64th candidate: found after 63 failing trials.
    const WalkOutcome at_limit = Walk(ManyLayers(2000, 64));
    EXPECT_EQ(at_limit.cause, "");
    EXPECT_EQ(at_limit.raw.layer_names.size(), 2000u);
    // The 65th of about 100,300 candidates is never tried: the walk ends with
    // the 64th trial's failure (its base one too high: a class reference to the
    // first material's object).
    const WalkOutcome past = Walk(ManyLayers(100000, 65));
    EXPECT_EQ(past.error, kWrapped);
    EXPECT_EQ(past.cause, "class ref points to object");
}

TEST(LegacyWalker, FillingMaterials) {
    struct Texture {
        const char* name;
        std::optional<Bytes> dib;  // none: a placeholder image reference
        std::string file_name;
    };
    std::vector<std::uint64_t> wood;
    LegacyFileSpec spec;
    spec.materials = [&](LegacyWriter& w) {
        w.Material("T25", {1, 1, 1, 1}, 0.25);
        w.Material("Tneg", {1, 1, 1, 1}, -0.5);
        w.Material("Tbig", {1, 1, 1, 1}, 1.5);
        wood.push_back(w.Material("Wood", {1, 1, 1, 1}));
        // The same name twice with different colours, to show what each map does with a duplicate.
        // Both slots are kept for the checks below.
        wood.push_back(w.Material("Wood", {9, 9, 9, 9}));
        for (const auto& [name, dib] : {std::pair<std::string, Bytes>{"Png", {0x89, 'P', 'N', 'G'}},
                                        {"Jpeg", {0xFF, 0xD8, 0xFF, 0xE0}}, {"Short", {0x89, 'P'}}}) {
            LegacyTexture texture;
            texture.dib = dib;
            w.Material(name, {1, 1, 1, 1}, 0, texture);
        }
        // A texture whose image reference is a placeholder, and one with none.
        for (const auto& [name, reference] : {std::pair<std::string, Bytes>{"NoBytes", U16(5)}, {"NoImage", U16(0)}}) {
            // These records are put together field by field, to control the image reference
            // itself. The next record starts right after the last byte, so a field of the wrong
            // length would shift everything that follows.
            w.Begin("CMaterial");
            w.AttrLink();
            w.Str(name);
            w.Put(U16(1));
            w.Put({0});
            // The only difference between the two records: 5 leaves a texture without image bytes,
            // and 0 leaves the material with no texture at all.
            w.Put(reference);
            w.Put(F64s({1, 1}));
            w.Str("");
            w.Put(Repeat(0, 9));
            w.Str("");
            w.Put(Repeat(0, 8));
            w.Put(F64(0));
            w.Put({1});
        }
        // Three opacity materials, two named "Wood", three with images and two written by hand.
        // This must change with the records above, or the reader stops early or reads layer data
        // as a material.
        return 10u;
    };
    spec.layers = OneLayer;
    const WalkOutcome outcome = Walk(LegacyFile(spec));
    ASSERT_EQ(outcome.cause, "");
    const auto& materials = outcome.raw.materials_by_name;
    // Opacity is 1 minus the stored value, held within 0 and 1: 0.25 gives 0.75, -0.5 would give
    // 1.5 and is cut to 1, and 1.5 would give -0.5 and is raised to 0. These values are exact in
    // binary, so plain equality is enough.
    EXPECT_EQ(materials.at("T25")->opacity, 0.75);
    EXPECT_EQ(materials.at("Tneg")->opacity, 1.0);
    EXPECT_EQ(materials.at("Tbig")->opacity, 0.0);
    // By name the later material replaces the earlier one, so red is 9 and not 1. By slot both
    // entries stay, as the next two lines check.
    EXPECT_EQ(materials.at("Wood")->red, 9);
    EXPECT_EQ(outcome.raw.names_by_id.at(static_cast<std::int64_t>(wood[0])), "Wood");
    EXPECT_EQ(outcome.raw.names_by_id.at(static_cast<std::int64_t>(wood[1])), "Wood");
    // The extension follows from the image bytes and not from a stored file name. Only the full
    // PNG start gives .png; all else, including a texture with no bytes, falls back to .jpg.
    EXPECT_EQ(materials.at("Png")->texture->file_name, "Png.png");
    EXPECT_EQ(materials.at("Jpeg")->texture->file_name, "Jpeg.jpg");
    EXPECT_EQ(materials.at("Short")->texture->file_name, "Short.jpg");
    EXPECT_EQ(materials.at("NoBytes")->texture->file_name, "NoBytes.jpg");
    EXPECT_FALSE(materials.at("NoBytes")->texture->image_bytes);
    EXPECT_FALSE(materials.at("NoImage")->texture);
    // The file wrote only layer "L"; the default layer and its grey are added by the reader.
    EXPECT_EQ(outcome.raw.layer_colors.at("Layer0"), (openskp::RawRgb{136, 136, 136}));
    EXPECT_EQ(outcome.raw.layer_colors.at("L"), (openskp::RawRgb{4, 5, 6}));
}

// Each image has 16 bytes, so either would fit a budget of 31 alone. Only a sum over the whole
// file reaches 32, which is allowed when the budget is exactly 32 and refused one byte below.
TEST(LegacyWalker, TextureImagesCountAgainstABudget) {
    LegacyFileSpec spec;
    spec.materials = [](LegacyWriter& w) {
        for (const char* name : {"A", "B"}) {
            LegacyTexture texture;
            texture.dib = Repeat(0x89, 16);
            w.Material(name, {1, 1, 1, 1}, 0, texture);
        }
        return 2u;
    };
    spec.layers = OneLayer;
    const Bytes file = LegacyFile(spec);
    EXPECT_EQ(Walk(file, {}, 32).cause, "");
    const WalkOutcome past = Walk(file, {}, 31);
    EXPECT_EQ(past.error, kWrapped);
    EXPECT_EQ(past.cause, "legacy image bytes exceed the 31-byte budget of this file");
}

TEST(LegacyWalker, FillingDefinitions) {
    LegacyFileSpec spec;
    spec.materials = OneMaterial;
    spec.layers = OneLayer;
    // Both are set while LegacyFile writes the definitions. The root callback then uses
    // image_definition, so the definitions have to be written before the root.
    std::uint64_t image_definition = 0, nested = 0;
    spec.definitions = [&](LegacyWriter& w) {
        // Writes a single edge, and the returned 1 is the entity count of the definition. The two
        // must agree.
        const auto triangle = [&w] {
            w.Edge({0, 0, 0}, {1, 0, 0});
            return 1u;
        };
        // These nine share one guid, yet all of them must survive, because the result is keyed by
        // slot.
        for (int i = 0; i < 9; ++i) w.Definition("00000000000000000000000000000000", "D" + std::to_string(i), triangle);
        image_definition = w.Definition("11111111111111111111111111111111", "Picture", triangle);
        // A definition whose only entity is an instance of a definition written inline.
        w.Definition("22222222222222222222222222222222", "Outer", [&] {
            w.Begin("CComponentInstance", 5);
            w.AttrLink();
            w.Drawing({});
            // Written in the place where an instance would otherwise refer back to a definition.
            // The reader has to register it with its own slot in the middle of reading "Outer".
            nested = w.Definition("33333333333333333333333333333333", "Inner", triangle);
            w.Put(F64s(std::vector<double>(13, 0.0)));
            w.Str("inner#1");
            w.Put(Repeat(0, 16));
            return 1u;
        });
        // The nested definition is not part of the stored count, so 11 here becomes 12 in the
        // result and in the progress report.
        return 11u;
    };
    spec.root = [&](LegacyWriter& w) {
        w.Image(image_definition, std::vector<double>(12, 1.0), "44444444444444444444444444444444", {0, 0, 0, 0, 3});
        return 1u;
    };
    Recorder recorder;
    const WalkOutcome outcome = Walk(LegacyFile(spec), recorder.Options());
    ASSERT_EQ(outcome.cause, "");
    EXPECT_EQ(outcome.raw.definitions.size(), 12u);
    EXPECT_TRUE(outcome.raw.definitions.at(static_cast<std::int64_t>(image_definition)).flag_c);
    EXPECT_EQ(outcome.raw.definitions.at(static_cast<std::int64_t>(nested)).name, "Inner");
    // Counts the flag over all definitions, to show that being placed as an image marks that one
    // and leaves the other eleven alone.
    std::size_t images = 0;
    for (const auto& [slot, definition] : outcome.raw.definitions) images += definition.flag_c ? 1 : 0;
    EXPECT_EQ(images, 1u);
    const auto& root = outcome.raw.root.entities;
    ASSERT_EQ(root.instances.size(), 1u);
    // This is the guid given to the image itself, not the "1111..." guid of the definition it
    // places.
    EXPECT_EQ(root.instances[0].definition_guid, "44444444444444444444444444444444");
    EXPECT_EQ(root.instances[0].transform.size(), 12u);
    EXPECT_EQ(root.instances[0].layer, "3");
    // Twelve definitions lead to a single report, and its total already includes the nested one.
    ASSERT_EQ(recorder.progress.size(), 1u);
    EXPECT_EQ(recorder.progress[0].stage, openskp::ParseStage::legacy_defs);
    EXPECT_EQ(recorder.progress[0].current, 12u);
    EXPECT_EQ(recorder.progress[0].total, 12u);
    EXPECT_EQ(recorder.logs.back(), std::make_pair(1, std::string("Parse complete: 12 defs")));
}

}  // namespace
}  // namespace skp_test

namespace skp_test {
namespace {

// Nearly every record kind in one file, at each stored version.
TEST(LegacyWalker, EveryRecordKindReadsBack) {
    // The stored layout may differ by version, but the checks below are the same for each, so a
    // version-dependent field read wrongly shows up under its trace.
    for (const char* version : {"{8.0}", "{16.1}", "{17.0}", "{20.0}"}) {
        SCOPED_TRACE(version);
        const WalkOutcome outcome = Walk(LegacyWithEverything(version));
        ASSERT_EQ(outcome.cause, "");
        const openskp::RawParsed& raw = outcome.raw;
        EXPECT_EQ(raw.version, version);
        ASSERT_EQ(raw.definitions.size(), 2u);
        // Any definition not named "Door" lands in picture, so the size check above and the null
        // check below are both needed to know that each was found once. The pointers refer into
        // outcome, which must stay unchanged while they are used.
        const openskp::RawDefinition* door = nullptr;
        const openskp::RawDefinition* picture = nullptr;
        for (const auto& [slot, definition] : raw.definitions) {
            (definition.name == "Door" ? door : picture) = &definition;
        }
        ASSERT_TRUE(door && picture);
        EXPECT_TRUE(picture->flag_c);
        EXPECT_TRUE(picture->flag_a && picture->flag_b);
        EXPECT_FALSE(door->flag_c);
        EXPECT_EQ(door->entities.edges.size(), 3u);
        // Three edges but one flag entry: the map holds entries only for some edges, so a lookup
        // by edge must expect none.
        EXPECT_EQ(door->entities.edge_flags.size(), 1u);
        EXPECT_EQ(door->entities.edge_flags.begin()->second, 25);
        ASSERT_EQ(door->entities.faces.size(), 1u);
        const auto& face = door->entities.faces.begin()->second;
        EXPECT_TRUE(face.front_texture && face.back_texture);
        EXPECT_TRUE(face.front_texture_flag);
        EXPECT_EQ(face.front_material_id, face.back_material_id);
        EXPECT_EQ(door->entities.texts.size(), 1u);
        EXPECT_EQ(door->entities.dimensions.size(), 1u);
        const auto& root = raw.root.entities;
        ASSERT_EQ(root.instances.size(), 2u);
        EXPECT_EQ(root.instances[0].properties.at("width"), "36");
        EXPECT_EQ(root.instances[1].transform.size(), 12u);
        EXPECT_EQ(root.edges.size(), 1u);
        EXPECT_EQ(raw.materials_by_name.at("Brick")->texture->file_name, "Brick.png");
        EXPECT_TRUE(raw.materials_by_name.at("Brick")->colorize);
        EXPECT_EQ(raw.materials_by_name.at("Cafe")->opacity, 0.75);
        EXPECT_TRUE(raw.layer_flags.at("Walls"));
        EXPECT_FALSE(raw.layer_flags.at("Roof"));
    }
}

}  // namespace
}  // namespace skp_test
