// The settings file: parsing rules for the switch and the installation id, normalising
// rewrites (and none when nothing changes), and the shape of generated ids.
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "analytics/Settings.h"
#include "http_support/ScratchFolder.h"

namespace {

using nettest::ReadBytes;
using nettest::ScratchFolder;
using nettest::WriteBytes;

// Accepts lower-case hex digits only, with version digit 4 and a variant digit of 8, 9, a or b.
const std::regex kUuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

TEST(UsageSettings, ParseTable) {
    const std::string id128(128, 'a');
    const std::string id129(129, 'b');
    struct Case {
        const char* name;
        std::string text;
        bool enabled;
        std::string id;  // empty: a newly generated id
    };
    // Keys and values are compared exactly: "off" in lower case, without spaces around the equals
    // sign, switches reporting off, and the other spellings tried here leave it on. An id may have
    // up to 128 letters, digits, underscores or hyphens. An invalid id is skipped rather than
    // clearing an earlier valid one, and a carriage return before the line feed is not part of the
    // value.
    const std::vector<Case> cases = {
        {"empty text", "", true, ""},
        {"switched off", "usage_statistics=off", false, ""},
        {"capital OFF", "usage_statistics=OFF\n", true, ""},
        {"zero", "usage_statistics=0\n", true, ""},
        {"no", "usage_statistics=no\n", true, ""},
        {"empty value", "usage_statistics=\n", true, ""},
        {"spaces around the equals sign", "usage_statistics = off\n", true, ""},
        {"key in other case", "Usage_statistics=off\n", true, ""},
        {"line without equals sign", "usage_statistics\noff\n", true, ""},
        {"id of 128 characters", "installation_id=" + id128 + "\n", true, id128},
        {"id of 129 characters", "installation_id=" + id129 + "\n", true, ""},
        {"id with a full stop", "installation_id=a.b\n", true, ""},
        {"id with a space", "installation_id=a b\n", true, ""},
        {"all allowed characters", "installation_id=09AZaz_-\n", true, "09AZaz_-"},
        {"later valid id wins", "installation_id=first\ninstallation_id=second\n", true, "second"},
        {"later invalid id is ignored", "installation_id=first\ninstallation_id=bad!\n", true, "first"},
        {"CRLF lines", "installation_id=abc\r\nusage_statistics=off\r\n", false, "abc"},
        {"empty lines and unknown keys", "\n\ncolour=blue\ninstallation_id=x\n\n", true, "x"},
        {"later switch wins", "usage_statistics=off\nusage_statistics=on\n", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto settings = analytics::ParseSettings(c.text);
        EXPECT_EQ(settings.enabled, c.enabled);
        // A generated id cannot be predicted, so its shape is checked instead.
        if (c.id.empty()) {
            EXPECT_TRUE(std::regex_match(settings.installation_id, kUuid)) << settings.installation_id;
        } else {
            EXPECT_EQ(settings.installation_id, c.id);
        }
    }
}

TEST(UsageSettings, MissingFileIsCreatedAndAnUnchangedOneLeftAlone) {
    ScratchFolder folder;
    const auto path = folder / "analytics.txt";
    const auto first = analytics::LoadSettings(path);
    const std::string written = ReadBytes(path);
    // The file must hold the very id that was returned, otherwise the next run would report under
    // a different one.
    EXPECT_EQ(written, "installation_id=" + first.installation_id + "\nusage_statistics=on\n");
    EXPECT_TRUE(std::regex_match(first.installation_id, kUuid));

    // Moving the file's time back a day exposes a needless rewrite: the bytes would be the same,
    // but the time would jump to the present.
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(path, old_time);
    const auto second = analytics::LoadSettings(path);
    EXPECT_EQ(second.installation_id, first.installation_id);
    EXPECT_EQ(ReadBytes(path), written);
    EXPECT_EQ(std::filesystem::last_write_time(path), old_time);
    // Only the file itself: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// The stored form is the id line followed by the switch line, each ended by a single line feed.
// Whatever parses to the same settings but is written differently is brought into this form.
TEST(UsageSettings, NonCanonicalFilesAreRewritten) {
    struct Case {
        const char* name;
        std::string stored;
        std::string rewritten;
    };
    // These cases also show which value survives: the last of two valid ids, and "on" in place of
    // an unrecognised switch value.
    const std::vector<Case> cases = {
        {"CRLF", "installation_id=abc\r\nusage_statistics=off\r\n", "installation_id=abc\nusage_statistics=off\n"},
        {"reordered", "usage_statistics=off\ninstallation_id=abc\n", "installation_id=abc\nusage_statistics=off\n"},
        {"two ids", "installation_id=a\ninstallation_id=b\nusage_statistics=on\n",
         "installation_id=b\nusage_statistics=on\n"},
        {"other value", "installation_id=abc\nusage_statistics=no\n", "installation_id=abc\nusage_statistics=on\n"},
        {"no final line feed", "installation_id=abc\nusage_statistics=on", "installation_id=abc\nusage_statistics=on\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps one case's file from reaching the next.
        ScratchFolder folder;
        const auto path = folder / "analytics.txt";
        WriteBytes(path, c.stored);
        // Called for its effect on the file; the returned settings are not needed.
        analytics::LoadSettings(path);
        EXPECT_EQ(ReadBytes(path), c.rewritten);
    }
}

// The parent folder does not exist and must not be created. Loading still has to return usable
// settings, switched on and with a new id, although that id is not stored.
TEST(UsageSettings, FailedWriteIsIgnored) {
    ScratchFolder folder;
    const auto path = folder / "missing-folder" / "analytics.txt";
    const auto settings = analytics::LoadSettings(path);
    EXPECT_TRUE(settings.enabled);
    EXPECT_TRUE(std::regex_match(settings.installation_id, kUuid));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing-folder"));
}

// ASSERT is used inside the loop so that a broken generator stops at the first bad id instead of
// reporting thousands.
TEST(UsageSettings, GeneratedIdsAreVersionFourAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) {
        const std::string id = analytics::MakeUuidV4();
        // 32 hex digits and 4 hyphens.
        ASSERT_EQ(id.size(), 36u);
        ASSERT_TRUE(std::regex_match(id, kUuid)) << id;
        // The version digit follows 8 digits, a hyphen, 4 digits and another hyphen, which puts it
        // at index 14.
        ASSERT_EQ(id[14], '4');
        seen.insert(id);
    }
    // The set drops duplicates, so the full count proves that all ids differ.
    EXPECT_EQ(seen.size(), 10000u);
}

}  // namespace
