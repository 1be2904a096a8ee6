// Inputs the decoder's fuzz target found faults with, kept under
// tests/project/data/found, each with the message it must now give.
#include <gtest/gtest.h>

#include "ScratchFiles.h"
#include "project/ProjectCodec.h"

namespace project_test {
namespace {

TEST(ProjectFuzzFindings, RefusedWithTheirMessages) {
    struct Finding {
        const char* file;
        const char* message;
    };
    const std::vector<Finding> findings = {
        // A vertex vector whose elements start 4 bytes off an 8-byte boundary:
        // the verifier checks only the 4-byte length, so the validation read
        // its Vec3 structs misaligned (undefined behaviour, reported by UBSan).
        {"misaligned-vertices.zelt", "Invalid ZELT project structure or identifier"},
    };
    for (const Finding& finding : findings) {
        SCOPED_TRACE(finding.file);
        const std::string text = ReadFile(std::filesystem::path(ZELTRAV_PROJECT_TEST_DATA) / "found" / finding.file);
        ASSERT_FALSE(text.empty());
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        const auto decoded = project::DecodeProject(bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), finding.message);
    }
}

}  // namespace
}  // namespace project_test
