// The raw-parse driver: routing, record splitting, the wrapper record,
// progress, the record error wrapper and the default layer.
#include <gtest/gtest.h>

#include "SkpTestSupport.h"
#include "openskp/RawParse.h"

namespace skp_test {
namespace {

using openskp::ParseStage;
using openskp::SkpParseError;

// The stage check does not stop the loop, so a wrong stage is reported and the caller still gets
// the full list to compare.
std::vector<std::uint64_t> ProgressCurrents(const Recorder& recorder) {
    std::vector<std::uint64_t> currents;
    for (const auto& report : recorder.progress) {
        EXPECT_EQ(report.stage, ParseStage::tlv_walk);
        currents.push_back(report.current);
    }
    return currents;
}

TEST(RawParseDriver, RoutingFailures) {
    struct Case {
        const char* name;
        Bytes image;
        std::string text;
    };
    // The cases go deeper step by step: the magic, the choice between ZIP and legacy, then the
    // model.dat entry. The large entry holds one real byte and declares 17179869185, one more than
    // 16 GiB, so it is refused by its declared size.
    const std::vector<Case> cases = {
        {"bad magic", Text("PK\x03\x04 not a header"), "Not a valid SketchUp file (bad header magic) | stage=header"},
        {"empty", Bytes{}, "Not a valid SketchUp file (bad header magic) | stage=header"},
        {"magic alone", Bytes{0xFF, 0xFE, 0xFF, 0x0E}, "No ZIP container found | stage=zip_extract"},
        {"legacy", Concat({Header("{8.0}"), Repeat(0, 64)}), "legacy .skp parse failed | stage=legacy_walk"},
        {"no model.dat", SkpFile({{"other.dat", Text("x")}}), "model.dat not found in ZIP container | stage=zip_extract"},
        {"unreadable model.dat", SkpFile({{"model.dat", Text("x"), true, {}, {}, 5}}),
         "model.dat not found in ZIP container | stage=zip_extract"},
        {"bomb model.dat", SkpFile({{"model.dat", Text("x"), true, 17179869185, {}, {}, {}, 0, 0, {}, false, true}}),
         "ZIP entry 'model.dat' declares 17179869185 bytes uncompressed, exceeding the 17179869184-byte safety "
         "ceiling | stage=zip_extract"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        ExpectThrowText<SkpParseError>([&] { openskp::parse_raw_buffer(c.image, recorder.Options()); }, c.text);
        // The size is logged before any check, so even an image refused for its magic has this
        // entry. The ASSERT guards the index below.
        ASSERT_FALSE(recorder.logs.empty());
        EXPECT_EQ(recorder.logs[0], std::make_pair(1, "Parsing buffer (" + std::to_string(c.image.size()) + " bytes)"));
    }
}

TEST(RawParseDriver, WrapperRecordAndProgress) {
    const Bytes leaf = Record("F701", Bytes{1});
    struct Case {
        const char* name;
        Bytes model;
        std::vector<std::uint64_t> progress;
        std::uint64_t total;
    };
    std::vector<Bytes> many(1001, leaf);
    // Progress comes at the first record, after each further 500 and at the last, without
    // repeating one: 1001 records give 1, 501 and 1001, and a single record gives 1 once. A
    // wrapper that stands alone is replaced by its children, so three are counted; with a sibling
    // it counts as one record of two. A cut-off last record is dropped, not an error.
    const std::vector<Case> cases = {
        {"wrapper opened", ModelData({leaf, leaf, leaf}, true), {1, 3}, 3},
        {"wrapper with a sibling is not opened", Concat({Container("F401", {leaf, leaf}), leaf}), {1, 2}, 2},
        {"1001 records", Concat(many), {1, 501, 1001}, 1001},
        {"one record", leaf, {1}, 1},
        {"truncated last record", Concat({leaf, leaf, Bytes(leaf.begin(), leaf.end() - 1)}), {1, 2}, 2},
        {"empty model data", Bytes{}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        const auto raw = ParseModel(c.model, recorder.Options());
        EXPECT_EQ(ProgressCurrents(recorder), c.progress);
        for (const auto& report : recorder.progress) EXPECT_EQ(report.total, c.total);
        EXPECT_EQ(recorder.logs.back(), std::make_pair(1, std::string("Parse complete: 0 defs")));
        // The default layer is there even for empty model data, so later code can count on it.
        EXPECT_EQ(raw.layer_names.at(1), "Layer0");
        EXPECT_EQ(raw.layer_colors.at("Layer0"), (openskp::RawRgb{136, 136, 136}));
        EXPECT_FALSE(raw.layer_flags.at("Layer0"));
    }
    // Five bytes cannot hold a record header, so the result is empty and nothing is read past the
    // end.
    EXPECT_EQ(openskp::split_records(Bytes{1, 2, 0, 0, 0}, 0, 5).size(), 0u);
}

TEST(RawParseDriver, RecordFailuresKeepTheirPosition) {
    const Bytes good = Record("F701", Bytes{1});
    // The inner record holds nine bytes for a number that may have at most eight, which makes the
    // reader throw deep inside the second of three records.
    const Bytes bad = Container("F601", {Container("B80B", {IdBlock(3), Record("B90B", Repeat(1, 9))})});
    try {
        ParseModel(Concat({good, bad, good}));
        FAIL() << "no exception";
    } catch (const SkpParseError& error) {
        // The index counts from 0, so the second record is 1/3. Its offset is the size of the one
        // record before it, computed here so the test does not depend on the record's length.
        EXPECT_EQ(std::string(error.what()), "Failed while processing top-level record | stage=tlv_walk | "
                                             "record=1/3 | tag=F601 | offset=0x" +
                                                 [&] {
                                                     char hex[16];
                                                     std::snprintf(hex, sizeof hex, "%zx", good.size());
                                                     return std::string(hex);
                                                 }());
        // Must stop the test when the cause is missing, since a null pointer must not be rethrown.
        ASSERT_TRUE(error.cause);
        ExpectThrowText<std::overflow_error>([&] { std::rethrow_exception(error.cause); }, "varint exceeds 64 bits");
    }
}

TEST(RawParseDriver, RecordWrapperKeepsOwnErrors) {
    ExpectThrowText<SkpParseError>(
        [] {
            openskp::run_record_guarded(2, 5, 16, [](std::string& tag) {
                // The tag is set before the throw, yet the expected text has none: an
                // SkpParseError passes through as it is and gains no record details.
                tag = "F601";
                throw SkpParseError("inner", ParseStage::zip_extract);
            });
        },
        "inner | stage=zip_extract");
    ExpectThrowText<SkpParseError>(
        [] {
            openskp::run_record_guarded(2, 5, 16, [](std::string& tag) {
                // The body reports its tag through the reference, so the wrapper knows the tag in
                // use when another exception arrives. Offset 16 is printed as 0x10.
                tag = "C409";
                throw std::bad_alloc();
            });
        },
        "Failed while processing top-level record | stage=tlv_walk | record=2/5 | tag=C409 | offset=0x10");
    int calls = 0;
    openskp::run_record_guarded(0, 1, 0, [&](std::string&) { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(RawParseDriver, NestingBeyondTheLimitFailsItsRecord) {
    // 200,000 nested containers: refused at 257 levels, without deep recursion.
    const Bytes deep = NestedChain("F601", 200000, {});
    try {
        ParseModel(deep);
        FAIL() << "no exception";
    } catch (const SkpParseError& error) {
        // The tag is blank because the nesting check fails before a tag has been passed to the
        // wrapper.
        EXPECT_EQ(std::string(error.what()),
                  "Failed while processing top-level record | stage=tlv_walk | record=0/1 | tag= | offset=0x0");
        ExpectThrowText<std::runtime_error>([&] { std::rethrow_exception(error.cause); }, "tlv nesting too deep");
    }
    // 256 levels: 254 wrappers, the vertex and its own records.
    const auto raw = ParseModel(NestedChain("F601", openskp::kMaxTlvNesting - 2, Vertex(1, {1, 2, 3})));
    EXPECT_EQ(raw.root.entities.vertices.size(), 1u);
}

TEST(RawParseDriver, ProgressCallbackErrorsLeaveUnwrapped) {
    // Progress is reported outside the record wrapper, so its exception passes unchanged.
    Recorder recorder;
    auto options = recorder.Options();
    // Replaces only the progress callback. It throws a type the parser does not use here, so a
    // wrapped error could not be mistaken for it.
    options.on_progress = [](const openskp::ParseProgress&) { throw std::logic_error("stop"); };
    ExpectThrowText<std::logic_error>([&] { ParseModel(Record("F701", Bytes{1}), options); }, "stop");
}

TEST(RawParseDriver, ScenesLayersAndDefaults) {
    SceneSpec first;
    first.name = "First";
    first.eye = Point{1, 1, 1};
    first.target = Point{0, 0, 0};
    SceneSpec second = first;
    second.name = "Second";
    // Two scene records: one inside a container, then one at top level. Only the first is kept, so
    // one scene named "First" remains. The file's own name "Base" for layer 1 must win over the
    // default, while the colour entry for "Layer0" is still added.
    const auto raw = ParseModel(Concat({LayerList({{1, "Base"}}), Container("F701", {SceneRecord({first})}),
                                        SceneRecord({second}), ExplicitDimension({0, 0, 0}, {1, 0, 0}, 1.0)}));
    EXPECT_EQ(raw.layer_names.at(1), "Base");
    EXPECT_TRUE(raw.layer_colors.count("Layer0"));
    ASSERT_EQ(raw.scenes.size(), 1u);
    EXPECT_EQ(raw.scenes[0].name, "First");
    EXPECT_EQ(raw.linear_dimensions.size(), 1u);
    EXPECT_EQ(raw.version, "{21.0.339}");

    // Scenes are read outside the record wrapper: a layer id wider than 8 bytes
    // ends the parse as the reader's own standard exception.
    const Bytes camera = Concat({U16(13501), U32(24), F64s({1, 1, 1}), U16(13502), U32(24), F64s({0, 0, 0})});
    const Bytes bad_layers = Record(
        "0702", NumericRecord(28000, NumericRecord(28001, NumericRecord(29000, Concat({
            NumericRecord(29002, NumericRecord(13500, camera)), NumericRecord(29008, Concat({Bytes{9}, Repeat(1, 9)}))})))));
    ExpectThrowText<std::overflow_error>([&] { ParseModel(bad_layers); }, "varint exceeds 64 bits");
}

// Callbacks may only observe. The log check makes sure the first run really used them, so that the
// comparison means something.
TEST(RawParseDriver, EmptyCallbacksGiveTheSameResult) {
    const Bytes file = SceneTableZipKind();
    Recorder recorder;
    const auto with = openskp::parse_raw_buffer(file, recorder.Options());
    const auto without = openskp::parse_raw_buffer(file, {});
    EXPECT_FALSE(recorder.logs.empty());
    EXPECT_EQ(with.root.entities.faces.size(), without.root.entities.faces.size());
    EXPECT_EQ(with.definitions.size(), without.definitions.size());
    EXPECT_EQ(with.units, without.units);
    EXPECT_EQ(with.layer_names, without.layer_names);
}

}  // namespace
}  // namespace skp_test
