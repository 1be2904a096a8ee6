// What the default layout shows at the default window size is visible without scrolling:
// the Properties panel's last line with nothing selected used to be cut at the slot's bottom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawnText.h"
#include "GuiFixture.h"
#include "fixtures/ModelFixtures.h"
#include "model/ModelBuilder.h"

namespace gui::testing {
namespace {

// The glyphs of `text` (spaces dropped) where the frame drew it, empty when it did not.
std::vector<DrawnGlyph> GlyphsOf(const ImDrawData& data, std::string_view text) {
    const std::vector<DrawnGlyph> glyphs = DrawnGlyphBoxes(data);
    std::vector<unsigned int> wanted;
    for (char c : text) {
        if (c != ' ') wanted.push_back(static_cast<unsigned char>(c));
    }
    for (std::size_t start = 0; start + wanted.size() <= glyphs.size(); ++start) {
        bool match = true;
        for (std::size_t i = 0; i < wanted.size() && match; ++i) match = glyphs[start + i].code == wanted[i];
        if (match) return {glyphs.begin() + static_cast<std::ptrdiff_t>(start),
                           glyphs.begin() + static_cast<std::ptrdiff_t>(start + wanted.size())};
    }
    return {};
}

TEST(PanelFit, PropertiesShowsItsLastLineWithNothingSelected) {
    for (const ImVec2 display : {ImVec2(960, 640), ImVec2(1280, 800), ImVec2(1100, 600)}) {
        SCOPED_TRACE(display.y);
        GuiFixture f(HarnessOptions{.display_size = display});
        model::ModelBuilder builder;
        const model::Model model = fixtures::Finish(builder);
        f.state.selection.emplace(*model::InstancePath::Root(model));
        for (int i = 0; i < 2; ++i) f.h.RunFrame([&] { f.gui.Draw(f.state, &model, f.agent); });
        const std::vector<DrawnGlyph> hint = GlyphsOf(*f.h.DrawData(), "Double-click a group or component to edit inside it.");
        ASSERT_FALSE(hint.empty());
        const ImRect slot = f.gui.State().layout.LowerRect();
        for (const DrawnGlyph& glyph : hint) EXPECT_LE(glyph.max.y, slot.Max.y - 6);  // above the slot's padding
    }
}

}  // namespace
}  // namespace gui::testing
