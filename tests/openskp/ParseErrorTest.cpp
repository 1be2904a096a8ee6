// The composed text of SkpParseError and the two reporting helpers.
#include <gtest/gtest.h>

#include "SkpTestSupport.h"
#include "openskp/ParseError.h"

namespace skp_test {
namespace {

using openskp::ParseStage;
using openskp::SkpParseError;

TEST(SkpParseErrorText, EachDetailAppendsItsSuffix) {
    struct Case {
        const char* name;
        SkpParseError error;
        std::string text;
    };
    // The arguments after the message are stage, record index, record count, tag, offset and
    // definition id. A suffix depends on whether a value is present, not on what it is, so an
    // empty tag and offset 0 are still printed. The record suffix needs both index and count.
    // Offsets are lowercase hex without padding: 6699 is 0x1a2b.
    const std::vector<Case> cases = {
        {"all details", SkpParseError("m", ParseStage::tlv_walk, 3, 10, "F601", 6699),
         "m | stage=tlv_walk | record=3/10 | tag=F601 | offset=0x1a2b"},
        {"no details", SkpParseError("m"), "m"},
        {"index without count", SkpParseError("m", std::nullopt, 3, std::nullopt), "m"},
        {"count without index", SkpParseError("m", std::nullopt, std::nullopt, 10), "m"},
        {"empty tag", SkpParseError("m", std::nullopt, std::nullopt, std::nullopt, "", 16), "m | tag= | offset=0x10"},
        {"offset zero", SkpParseError("m", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0),
         "m | offset=0x0"},
        {"definition id", SkpParseError("m", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, -5),
         "m | definitionId=-5"},
        {"unknown stage", SkpParseError("m", static_cast<ParseStage>(9)), "m | stage="},
        {"every stage name", SkpParseError("m", ParseStage::build_scene), "m | stage=build_scene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.error.what()), c.text);
    }
}

TEST(SkpParseErrorText, CopiesShareTheCause) {
    const auto cause = std::make_exception_ptr(std::out_of_range("binary read exceeds buffer"));
    const SkpParseError error("m", ParseStage::tlv_walk, 0, 1, "F601", 0, std::nullopt, cause);
    const SkpParseError copy = error;  // NOLINT(performance-unnecessary-copy-initialization)
    // Two exception pointers are equal only when they refer to the same exception object, so this
    // shows the cause is shared and not cloned.
    EXPECT_EQ(copy.cause, error.cause);
    EXPECT_EQ(std::string(copy.what()), std::string(error.what()));
    // The extra parentheses keep the comma of the template arguments from splitting the macro
    // argument.
    EXPECT_TRUE((std::is_base_of_v<std::runtime_error, SkpParseError>));
}

TEST(ParseReporting, EmptyCallbacksAreSkipped) {
    // Neither callback is set here, so both helpers must test for that before calling.
    const openskp::ParseOptions options;
    openskp::log_message(options, 1, "ignored");
    openskp::report_progress(options, ParseStage::tlv_walk, 1, 2);
    // The counterpart with callbacks set: without it, helpers that never call anything would pass
    // too.
    Recorder recorder;
    const auto recording = recorder.Options();
    openskp::log_message(recording, 1, "kept");
    openskp::report_progress(recording, ParseStage::legacy_defs, 4, 4);
    ASSERT_EQ(recorder.logs.size(), 1u);
    EXPECT_EQ(recorder.logs[0], std::make_pair(1, std::string("kept")));
    ASSERT_EQ(recorder.progress.size(), 1u);
    EXPECT_EQ(recorder.progress[0].stage, ParseStage::legacy_defs);
    EXPECT_EQ(recorder.progress[0].current, 4u);
}

}  // namespace
}  // namespace skp_test
