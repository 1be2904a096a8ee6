/*
 * Turns rows of the compile-time table of built-in tools into ToolInfo records, one for each tool
 * id that has an accessor. An accessor instantiates the template with its own id, so the first
 * call assembles the record and later calls return the same reference. For a tool with an icon
 * design, the record's icon and cursor are made from pointers into pixel buffers held by a second
 * static beside it. Those buffers must therefore stay in place for as long as the record is used.
 */
#include "tools/ToolDescriptors.h"

#include <optional>
#include <string>

#include "tools/BuiltinToolTable.h"

namespace tools {
namespace {

// The descriptor of the built-in tool `Id`: its images (for a tool with an
// icon) are a function-local constant built before the record, so both are
// made on the first call only and released in reverse order at exit.
template <std::uint32_t Id>
const ToolInfo& BuiltinDescriptor() {
    // The row is found at compile time. An id without a row stops the build at the assertion
    // below, so kRow is never dereferenced while empty.
    static constexpr std::optional<std::size_t> kRow = BuiltinToolRowOf(ToolId{Id});
    static_assert(kRow.has_value(), "not a built-in tool id");
    static constexpr const BuiltinToolRow& row = kBuiltinTools[*kRow];

    // A row without an icon design gives an empty optional; calling the null function pointer is
    // avoided by the test.
    static const std::optional<ToolIconImages> images =
        row.icon_design != nullptr ? std::optional<ToolIconImages>(row.icon_design()) : std::nullopt;
    // The language runs this initialiser once, even when several threads make the first call
    // together; the others wait for it.
    static const ToolInfo info = [] {
        ToolInfo record;
        record.id = row.id;
        record.name = std::string(row.name);
        record.shortcut = std::string(row.shortcut_label);
        record.in_toolbar = row.InToolbar();
        // Without images, icon and cursor keep their default-constructed values.
        if (images) {
            record.icon = IconImageView(*images);
            record.cursor = CursorImageView(*images);
        }
        return record;
    }();
    return info;
}

}  // namespace

ToolImage IconImageView(const ToolIconImages& images) {
    // The last two values are the hotspot, which an icon does not use.
    return {images.icon_pixels.data(), kIconSize, kIconSize, 0, 0};
}

ToolImage CursorImageView(const ToolIconImages& images) {
    // An empty pixel buffer yields a default ToolImage, so the square size is never paired with a
    // buffer that holds nothing.
    if (images.cursor_pixels.empty()) return {};
    return {images.cursor_pixels.data(), kCursorSize, kCursorSize, images.hotspot_x, images.hotspot_y};
}

// The template takes a plain integer, hence `.value` on each id.
const ToolInfo& SelectToolInfo() { return BuiltinDescriptor<builtin::kSelect.value>(); }
const ToolInfo& EraserToolInfo() { return BuiltinDescriptor<builtin::kEraser.value>(); }
const ToolInfo& LineToolInfo() { return BuiltinDescriptor<builtin::kLine.value>(); }
const ToolInfo& FreehandToolInfo() { return BuiltinDescriptor<builtin::kFreehand.value>(); }
const ToolInfo& ArcToolInfo() { return BuiltinDescriptor<builtin::kArc.value>(); }
const ToolInfo& RectangleToolInfo() { return BuiltinDescriptor<builtin::kRectangle.value>(); }
const ToolInfo& CircleToolInfo() { return BuiltinDescriptor<builtin::kCircle.value>(); }
const ToolInfo& PolygonToolInfo() { return BuiltinDescriptor<builtin::kPolygon.value>(); }
const ToolInfo& ExtrudeToolInfo() { return BuiltinDescriptor<builtin::kExtrude.value>(); }
const ToolInfo& OffsetToolInfo() { return BuiltinDescriptor<builtin::kOffset.value>(); }
const ToolInfo& SweepToolInfo() { return BuiltinDescriptor<builtin::kSweep.value>(); }
const ToolInfo& MoveToolInfo() { return BuiltinDescriptor<builtin::kMove.value>(); }
const ToolInfo& RotateToolInfo() { return BuiltinDescriptor<builtin::kRotate.value>(); }
const ToolInfo& ScaleToolInfo() { return BuiltinDescriptor<builtin::kScale.value>(); }
const ToolInfo& FlipToolInfo() { return BuiltinDescriptor<builtin::kFlip.value>(); }
const ToolInfo& MeasureToolInfo() { return BuiltinDescriptor<builtin::kMeasure.value>(); }
const ToolInfo& ChangeAxesToolInfo() { return BuiltinDescriptor<builtin::kChangeAxes.value>(); }
const ToolInfo& PaintToolInfo() { return BuiltinDescriptor<builtin::kPaint.value>(); }
const ToolInfo& PickMaterialToolInfo() { return BuiltinDescriptor<builtin::kPickMaterial.value>(); }
const ToolInfo& PasteToolInfo() { return BuiltinDescriptor<builtin::kPaste.value>(); }
const ToolInfo& OrbitToolInfo() { return BuiltinDescriptor<builtin::kOrbit.value>(); }
const ToolInfo& PanToolInfo() { return BuiltinDescriptor<builtin::kPan.value>(); }
const ToolInfo& ZoomToolInfo() { return BuiltinDescriptor<builtin::kZoom.value>(); }

}  // namespace tools
