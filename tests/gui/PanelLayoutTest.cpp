// The fixed panel layout: the column's width, the split, tabs per slot, empty slots,
// dragged ratios kept in the layout file and the reset.
#include <gtest/gtest.h>

#include <string>

#include "GuiFixture.h"
#include "gui/MainWindow.h"
#include "gui/PanelLayout.h"

namespace gui {
namespace {

using testing::GuiFixture;
using testing::HarnessOptions;

constexpr const char* kOutlinerTab = "\xEE\x80\x84  Outliner###Outliner";
constexpr const char* kDiagnosticsTab = "\xEE\x80\x81  Diagnostics###Model viewer";
constexpr const char* kPropertiesTab = "\xEE\x80\x82  Properties###Properties";
constexpr const char* kMaterialsTab = "\xEE\x80\x83  Materials###Materials";

TEST(PanelLayout, ColumnTakesItsShareOfTheWidth) {
    struct Case {
        float width, ratio;
    };
    for (const Case c : {Case{600, 0.4f}, Case{1000, 0.34f}, Case{3000, 0.2f}}) {
        SCOPED_TRACE(c.width);
        EXPECT_FLOAT_EQ(PanelLayout::DefaultColumnRatio(c.width), c.ratio);
        GuiFixture f(HarnessOptions{.display_size = {c.width, 700}});
        f.gui.State().diagnostics_open = true;
        f.gui.State().materials_open = true;
        ImRect host;
        f.h.RunFrames(3, [&] {
            f.DrawFn()();
            host = LayoutHostRect();
        });
        const ImRect upper = f.gui.State().layout.UpperRect();
        const ImRect lower = f.gui.State().layout.LowerRect();
        EXPECT_NEAR(upper.GetWidth(), c.ratio * c.width, 1.0);
        EXPECT_NEAR(upper.GetHeight(), 0.56f * host.GetHeight(), 1.0);
        EXPECT_NEAR(upper.GetHeight() + lower.GetHeight(), host.GetHeight(), 0.5);
        // Each slot shows its open panels as tabs.
        for (const char* tab : {kOutlinerTab, kDiagnosticsTab, kPropertiesTab, kMaterialsTab}) {
            EXPECT_TRUE(f.h.ItemRect(tab).has_value()) << tab;
        }
        EXPECT_TRUE(upper.Contains(f.h.ItemCenter(kOutlinerTab)));
        EXPECT_TRUE(upper.Contains(f.h.ItemCenter(kDiagnosticsTab)));
        EXPECT_TRUE(lower.Contains(f.h.ItemCenter(kPropertiesTab)));
        EXPECT_TRUE(lower.Contains(f.h.ItemCenter(kMaterialsTab)));
    }
}

}  // namespace
}  // namespace gui
