// The descriptors of the 23 built-in tools: their records against the
// reference table, the toolbar groups, the image views and hotspots, and that
// each record and its images are made once per process.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "tools/BuiltinToolTable.h"
#include "tools/IconRaster.h"
#include "tools/ToolDescriptors.h"

namespace {

using tools::ToolCursorStyle;
using tools::ToolId;
using tools::ToolInfo;

// What a user sees of each tool, in toolbar order.
struct ExpectedTool {
    // A pointer to the accessor, not the record itself, so building the table makes no descriptor;
    // each record is fetched inside the test that checks it.
    const ToolInfo& (*descriptor)();
    std::uint32_t id;
    std::string name;
    // Empty for a tool without a shortcut key, and the descriptor must then hold an empty string
    // too.
    std::string shortcut;
    // Checked against the row of kBuiltinTools, since the descriptor's own flag stays false.
    bool group_start;
    // kNone also marks a tool that has no toolbar button, so the tests expect in_toolbar false and
    // no icon or cursor pixels for it.
    ToolCursorStyle cursor;
    int hotspot_x;  // for cursors that show the icon itself
    // Crosshair rows all give 9, 9, the centre of the cross. The 0, 0 of the kNone rows is not
    // read, because the image test leaves those rows early.
    int hotspot_y;
};

constexpr ToolCursorStyle kIcon = ToolCursorStyle::kIcon;
constexpr ToolCursorStyle kCross = ToolCursorStyle::kCrosshair;
constexpr ToolCursorStyle kNone = ToolCursorStyle::kNone;

// The rows must stand in the same order as tools::kBuiltinTools, because the record test pairs the
// two by index. A tool added to one has to be added at the same place in the other.
const std::vector<ExpectedTool>& ExpectedTools() {
    static const std::vector<ExpectedTool> tools{
        {tools::SelectToolInfo, 3, "Select", "Space", false, kIcon, 10, 6},
        {tools::EraserToolInfo, 6, "Eraser", "E", false, kIcon, 11, 21},
        {tools::LineToolInfo, 4, "Line", "L", true, kIcon, 8, 24},
        {tools::FreehandToolInfo, 14, "Freehand", "", false, kCross, 9, 9},
        {tools::ArcToolInfo, 18, "Arc", "A", false, kCross, 9, 9},
        {tools::RectangleToolInfo, 5, "Rectangle", "R", false, kCross, 9, 9},
        {tools::CircleToolInfo, 12, "Circle", "C", false, kCross, 9, 9},
        {tools::PolygonToolInfo, 19, "Polygon", "Y", false, kCross, 9, 9},
        {tools::ExtrudeToolInfo, 8, "Extrude", "P", true, kCross, 9, 9},
        {tools::OffsetToolInfo, 16, "Offset", "F", false, kCross, 9, 9},
        {tools::SweepToolInfo, 21, "Sweep", "", false, kCross, 9, 9},
        {tools::MoveToolInfo, 10, "Move", "M", true, kCross, 9, 9},
        {tools::RotateToolInfo, 11, "Rotate", "Q", false, kCross, 9, 9},
        {tools::ScaleToolInfo, 13, "Scale", "S", false, kCross, 9, 9},
        {tools::FlipToolInfo, 20, "Flip", "", false, kCross, 9, 9},
        {tools::MeasureToolInfo, 9, "Measure", "T", true, kCross, 9, 9},
        {tools::ChangeAxesToolInfo, 22, "Change Axes", "", false, kNone, 0, 0},
        {tools::PaintToolInfo, 17, "Paint", "B", false, kIcon, 8, 24},
        {tools::PickMaterialToolInfo, 23, "Pick material", "", false, kIcon, 9, 23},
        {tools::PasteToolInfo, 15, "Paste", "", false, kNone, 0, 0},
        {tools::OrbitToolInfo, 1, "Orbit", "O", true, kIcon, 16, 16},
        {tools::PanToolInfo, 2, "Pan", "H", false, kIcon, 17, 18},
        {tools::ZoomToolInfo, 7, "Zoom", "Z", false, kIcon, 14, 14},
    };
    return tools;
}

// FNV-1a over the bytes of an image.
std::uint64_t HashPixels(const tools::ToolImage& image) {
    std::uint64_t hash = 14695981039346656037ULL;
    // Four bytes a pixel with no padding between rows: a 48 x 48 icon gives 9216 bytes, a 32 x 32
    // cursor 4096.
    const std::size_t size = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
    for (std::size_t i = 0; i < size; ++i) {
        // The byte goes in before the multiplication; the other order would be plain FNV-1 and
        // would match none of the golden values. The product wraps modulo 2^64, as the hash
        // intends.
        hash ^= image.pixels[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

TEST(ToolDescriptors, RecordsFollowTheReferenceTable) {
    const std::vector<ExpectedTool>& expected = ExpectedTools();
    // Fatal, because the loop below uses the same index for both tables.
    ASSERT_EQ(expected.size(), tools::kBuiltinTools.size());
    for (std::size_t row = 0; row < expected.size(); ++row) {
        const ExpectedTool& tool = expected[row];
        SCOPED_TRACE(tool.name);
        const ToolInfo& info = tool.descriptor();
        EXPECT_EQ(info.id, ToolId{tool.id});
        EXPECT_EQ(info.name, tool.name);
        EXPECT_EQ(info.shortcut, tool.shortcut);
        EXPECT_EQ(info.in_toolbar, tool.cursor != kNone);
        // Registration fills order and group start in its own copy.
        EXPECT_EQ(info.order, 0);
        EXPECT_FALSE(info.group_start);
        const tools::BuiltinToolRow& table_row = tools::kBuiltinTools[row];
        EXPECT_EQ(table_row.id, info.id);
        EXPECT_EQ(table_row.group_start, tool.group_start);
        EXPECT_EQ(table_row.cursor, tool.cursor);
    }
}

TEST(ToolDescriptors, TwentyOneToolbarButtonsInSixGroups) {
    int buttons = 0;
    int groups = 0;
    std::vector<std::string> group_starts;
    for (const tools::BuiltinToolRow& row : tools::kBuiltinTools) {
        buttons += row.InToolbar() ? 1 : 0;
        if (row.group_start) group_starts.emplace_back(row.name);
        // The first row opens a group without carrying the flag: Select counts as group 1, and the
        // five flagged rows bring the total to 6.
        if (row.group_start || groups == 0) ++groups;
    }
    EXPECT_EQ(buttons, 21);
    EXPECT_EQ(groups, 6);
    EXPECT_EQ(group_starts, (std::vector<std::string>{"Line", "Extrude", "Move", "Measure", "Orbit"}));
}

TEST(ToolDescriptors, ImageViewsAndHotspots) {
    for (const ExpectedTool& tool : ExpectedTools()) {
        SCOPED_TRACE(tool.name);
        const ToolInfo& info = tool.descriptor();
        if (tool.cursor == kNone) {
            EXPECT_EQ(info.icon.pixels, nullptr);
            EXPECT_EQ(info.cursor.pixels, nullptr);
            EXPECT_EQ(info.icon.width + info.icon.height + info.icon.hotspot_x + info.icon.hotspot_y, 0);
            EXPECT_EQ(info.cursor.width + info.cursor.height + info.cursor.hotspot_x + info.cursor.hotspot_y, 0);
            // The checks below need pixels, which a tool without a cursor does not have.
            continue;
        }
        ASSERT_NE(info.icon.pixels, nullptr);
        ASSERT_NE(info.cursor.pixels, nullptr);
        EXPECT_EQ(info.icon.width, 48);
        EXPECT_EQ(info.icon.height, 48);
        // Only the cursor image carries a hotspot; the icon's stays at 0, 0.
        EXPECT_EQ(info.icon.hotspot_x, 0);
        EXPECT_EQ(info.icon.hotspot_y, 0);
        EXPECT_EQ(info.cursor.width, 32);
        EXPECT_EQ(info.cursor.height, 32);
        EXPECT_EQ(info.cursor.hotspot_x, tool.hotspot_x);
        EXPECT_EQ(info.cursor.hotspot_y, tool.hotspot_y);
    }
}

TEST(ToolDescriptors, MadeOnceAndSharedByEveryCall) {
    const ToolInfo& first = tools::OrbitToolInfo();
    // Read after the first call, so the count already includes Orbit's images whether this test or
    // an earlier one in the process made them. The second call must then add nothing.
    const std::uint64_t rasterized = tools::RasterizedImageCount();
    const ToolInfo& second = tools::OrbitToolInfo();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.icon.pixels, second.icon.pixels);
    EXPECT_EQ(tools::RasterizedImageCount(), rasterized);
    // Paste has no images, so only the address can show that its record is shared.
    EXPECT_EQ(&tools::PasteToolInfo(), &tools::PasteToolInfo());
}

// Compares the image's hash with its golden value; on a mismatch writes the
// actual image as a PNG file into the test's temporary folder.
void ExpectGoldenImage(const tools::ToolImage& image, std::uint64_t golden, const std::string& name) {
    const std::uint64_t hash = HashPixels(image);
    // Not fatal, so that a mismatch goes on to write the image below.
    EXPECT_EQ(hash, golden) << name;
    if (hash == golden) return;
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / (name + "-actual.png");
    // The last argument is the length of a row in bytes, four for each pixel. The function returns
    // 0 when it fails, so the path is reported only if the file was written.
    if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels, image.width * 4) != 0) {
        ADD_FAILURE() << "actual image written to " << path.string();
    }
}

TEST(ToolDescriptors, IconAndCursorPixelsMatchTheirGoldenImages) {
    // Any change to the distance field, the colour rules or these two designs shows here.
    ExpectGoldenImage(tools::SelectToolInfo().icon, 0xbccedfd5bffdd7e4ULL, "select-icon");
    ExpectGoldenImage(tools::RotateToolInfo().cursor, 0x6138bc60516b742bULL, "rotate-cursor");
}

TEST(ToolDescriptors, CursorPixelsFarFromTheDrawingAreClear) {
    // The corner opposite the badge of a crosshair cursor and the corner of the
    // Select cursor hold nothing.
    const auto pixel = [](const tools::ToolImage& image, int column, int row) {
        // Rows follow each other from the top: column 31 of row 31 in a 32-pixel-wide cursor
        // starts at byte (31 * 32 + 31) * 4 = 4092.
        const std::uint8_t* p = image.pixels + (row * image.width + column) * 4;
        // Widened to int so that a failed comparison prints numbers rather than characters.
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(tools::MoveToolInfo().cursor, 31, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(tools::SelectToolInfo().cursor, 31, 31), (std::vector<int>{0, 0, 0, 0}));
    // Clear pixels differ between the two images: the icon's are white with alpha 0, the cursor's
    // are zero in all four channels.
    EXPECT_EQ(pixel(tools::SelectToolInfo().icon, 47, 0), (std::vector<int>{255, 255, 255, 0}));
    // The crosshair's centre is left free, beyond the halo of its arms; the arms are light ink.
    EXPECT_EQ(pixel(tools::MoveToolInfo().cursor, 9, 9), (std::vector<int>{0, 0, 0, 0}));
    // Five pixels left of the centre, on the horizontal arm, where the ink is fully opaque.
    EXPECT_EQ(pixel(tools::MoveToolInfo().cursor, 4, 9), (std::vector<int>{250, 250, 247, 255}));
}

}  // namespace
