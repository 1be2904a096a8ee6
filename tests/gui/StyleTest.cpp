// The program's look: style values, the baked fonts with their glyphs at two DPI scales,
// painted icons, the mark's concave fills, the logo's proportions and the placeholder's
// two forms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GuiTestHarness.h"
#include "gui/Fonts.h"
#include "gui/Icons.h"
#include "gui/Style.h"
#include "gui/Widgets.h"

namespace gui {
namespace {

using testing::GuiTestHarness;
using testing::HarnessOptions;

// Checks the look by reading back what a live harness holds: style values, baked fonts, and the
// vertices that icons and the logo add to a draw list. ImGui calls need a current context, so a
// harness is built before them and outlives them. Colours are stored from 0 to 1 and are scaled by
// 255 here to meet the expected channels; the tolerance of 0.001 makes a channel that is one step
// off fail. Alpha is compared unscaled.
void ExpectColor(const ImVec4& actual, Rgb expected, float alpha = 1.0f) {
    EXPECT_NEAR(actual.x * 255, expected.r, 1e-3);
    EXPECT_NEAR(actual.y * 255, expected.g, 1e-3);
    EXPECT_NEAR(actual.z * 255, expected.b, 1e-3);
    EXPECT_NEAR(actual.w, alpha, 1e-6);
}

// No style call is made here: building the harness must already have applied the theme.
TEST(Style, SizesAndColoursOfTheDarkTheme) {
    GuiTestHarness h;
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.WindowPadding.x, 18);
    EXPECT_EQ(style.WindowPadding.y, 16);
    EXPECT_EQ(style.FrameRounding, 5);
    EXPECT_EQ(style.PopupRounding, 8);
    EXPECT_EQ(style.DisabledAlpha, 0.65f);
    ExpectColor(style.Colors[ImGuiCol_Text], {243, 241, 235});
    ExpectColor(style.Colors[ImGuiCol_TabActive], {27, 33, 38});
    ExpectColor(style.Colors[ImGuiCol_NavHighlight], palette::kAccent);
    ExpectColor(style.Colors[ImGuiCol_MenuBarBg], palette::kDeep);
    ExpectColor(style.Colors[ImGuiCol_ModalWindowDimBg], palette::kDeep, 0.72f);
    ExpectColor(style.Colors[ImGuiCol_BorderShadow], palette::kDeep, 0.0f);
}

TEST(Fonts, FourFontsInOrderWithTheirGlyphs) {
    GuiTestHarness h;
    const ImFontAtlas& atlas = *h.Io().Fonts;
    ASSERT_GE(atlas.Fonts.Size, 4);
    // The 0 for font 2 is a filler that the loop skips; that font's size is not checked here.
    const float expected_sizes[] = {17, 17, 0, 13};
    for (int index : {0, 1, 3}) {
        SCOPED_TRACE(index);
        EXPECT_FLOAT_EQ(atlas.Fonts[index]->FontSize, expected_sizes[index]);
    }
    const ImWchar kMerged[] = {0xE000, 0xE004, 0xE013, 0x2014, 0x2026, 0x201C, 0x201D, 0x00B0, 0x00B2, 0x00B7, 0x0416};
    for (int index : {0, 1}) {
        for (ImWchar c : kMerged) {
            SCOPED_TRACE(::testing::Message() << "font " << index << " U+" << std::hex << c);
            // The plain FindGlyph would hand back the fallback glyph for an absent character and
            // hide the gap; this one returns null.
            const ImFontGlyph* glyph = atlas.Fonts[index]->FindGlyphNoFallback(c);
            ASSERT_NE(glyph, nullptr);
            if (c >= 0xE000) {
                EXPECT_GT(glyph->X1 - glyph->X0, 4.0f);  // our icons are drawn, not blank
            }
        }
        // The code right after the last icon, U+E013, must be absent, which pins the end of the
        // icon range.
        EXPECT_EQ(atlas.Fonts[index]->FindGlyphNoFallback(0xE014), nullptr);
    }
    for (char c : std::string("zeltrav")) {
        SCOPED_TRACE(c);
        EXPECT_NE(atlas.Fonts[2]->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
    }
    // Font 2 carries the letters of the wordmark but not this one, so other text cannot be set in
    // it.
    EXPECT_EQ(atlas.Fonts[2]->FindGlyphNoFallback('b'), nullptr);
}

// At scale 2 the font is baked at 34 instead of 17, yet text must take the same room in layout
// units. The harness dies inside the lambda, so the two scales never share a context, and plain
// numbers are returned rather than font pointers.
TEST(Fonts, HighDpiBakesTwiceAsTallAndMeasuresTheSame) {
    auto measure = [](float dpi) {
        GuiTestHarness h(HarnessOptions{.dpi_scale = dpi});
        float width = 0, baked = 0;
        h.RunFrame([&] {
            width = ImGui::CalcTextSize("Outliner").x;
            baked = ImGui::GetFont()->FontSize;
        });
        EXPECT_FLOAT_EQ(FontsDpiScale(h.Io()), dpi);
        return std::pair(width, baked);
    };
    const auto [width1, baked1] = measure(1);
    const auto [width2, baked2] = measure(2);
    EXPECT_FLOAT_EQ(baked1, 17);
    EXPECT_FLOAT_EQ(baked2, 34);
    // Glyph advances and text widths are rounded, so the two bakes may differ by up to one unit.
    EXPECT_NEAR(width1, width2, 1.0);
}

TEST(Fonts, SizesBetweenBakesScaleTheNearestLargerOne) {
    GuiTestHarness h;
    struct Case {
        int index;
        float size;
        float baked;
    };
    // Font 0 at 20 takes the 22 bake and is scaled down. At 30 no bake is large enough, so the
    // largest, 22, is scaled up. Font 1 at 22 matches a bake exactly.
    const Case cases[] = {{0, 17, 17}, {0, 20, 22}, {0, 30, 22}, {1, 18, 20}, {1, 22, 22}, {3, 14, 15}, {2, 50, 80}};
    h.RunFrame([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.index << " at " << c.size);
            ImFont* font = FindFont(c.index, c.size);
            EXPECT_FLOAT_EQ(font->FontSize, c.baked);
            PushFont(c.index, c.size);
            // The size in effect is the one asked for, not the baked one, and popping must bring
            // back the default 17.
            EXPECT_FLOAT_EQ(ImGui::GetFontSize(), c.size);
            PopFont();
            EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 17);
        }
    });
}

// Polygon area of a flat triangle list.
double TriangleArea(const std::vector<ImVec2>& triangles) {
    double area = 0;
    // Adding 2 to the index, rather than taking 2 from the unsigned size, keeps an empty list from
    // wrapping round.
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const ImVec2 a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        // Half the cross product of two edges. The absolute value is taken per triangle, so
        // overlaps and spill into a notch add to the sum instead of cancelling out.
        area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return area;
}

// Shoelace formula: signed cross products of neighbouring corners, with the modulo closing the
// last edge to the first. The sign is dropped only at the end, so notches are subtracted
// correctly. The diamond face below sums to about 78,187, an area of about 39,093.
double PolygonArea(const std::vector<ImVec2>& polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const ImVec2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::abs(twice) / 2;
}

TEST(Icons, ConcaveFillsCoverTheMarkFacesExactly) {
    // The outline face of the mark is concave (a notch between its legs): a convex fan
    // would cover the notch too and overshoot the area.
    const std::vector<std::vector<ImVec2>> faces = {
        {{256, 70}, {440, 176.2325f}, {440, 388.6974f}, {348, 441.8138f}, {348, 317.3487f}, {256, 370.4649f},
         {164, 317.3487f}, {164, 441.8138f}, {72, 388.6974f}, {72, 176.2325f}},
        {{256, 282.4649f}, {440, 176.2325f}, {440, 388.6974f}, {348, 441.8138f}, {348, 317.3487f}, {256, 370.4649f}},
        {{256, 70}, {440, 176.2325f}, {256, 282.4649f}, {72, 176.2325f}},
    };
    for (std::size_t i = 0; i < faces.size(); ++i) {
        SCOPED_TRACE(i);
        const double expected = PolygonArea(faces[i]);
        // Half a percent allows for float rounding. For the first face, about 94,379 in area, that
        // is about 472, far less than the roughly 18,000 between the legs.
        EXPECT_NEAR(TriangleArea(ConcaveFillTriangles(faces[i])), expected, expected * 0.005);
    }
}

TEST(Icons, LineThicknessFollowsTheSizeAndUnknownKindsDrawNothing) {
    // Sizes 10 and 13.3 both give 1, so thin lines have a floor; 20 gives 1.5.
    EXPECT_FLOAT_EQ(PaintedIconThickness(10), 1.0f);
    EXPECT_FLOAT_EQ(PaintedIconThickness(13.3f), 1.0f);
    EXPECT_FLOAT_EQ(PaintedIconThickness(20), 1.5f);
    GuiTestHarness h;
    int drawn[8] = {};
    h.RunFrame([&] {
        ImGui::Begin("Icons");
        ImDrawList& list = *ImGui::GetWindowDrawList();
        for (int kind = 0; kind < 8; ++kind) {
            // Begin has already put the window's own vertices in this list, so the growth around
            // the call is what counts.
            const int before = list.VtxBuffer.Size;
            DrawPaintedIcon(list, kind, ImVec2(10, 10), 20, IM_COL32_WHITE);
            drawn[kind] = list.VtxBuffer.Size - before;
        }
        ImGui::End();
    });
    for (int kind = 0; kind < 7; ++kind) EXPECT_GT(drawn[kind], 0) << kind;
    EXPECT_EQ(drawn[7], 0);
}

// The pointer rests for 0.35 seconds with no tooltip, then 0.06 more, about 0.41 in all, brings it
// up. The delay must therefore lie between the two.
TEST(Tooltip, ShowsOnlyAfterThePointerRestsForTheDelay) {
    GuiTestHarness h;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("Panel");
        ImGui::Button("Save");
        ItemTooltip("Save the project");
        ImGui::End();
    };
    h.RunFrames(2, draw);
    h.MovePointer(h.ItemCenter("Save"));
    h.RunFrame(draw);  // the rest starts
    h.AdvanceTime(0.35);
    h.RunFrame(draw);
    // ImGui's own name for its first tooltip window.
    EXPECT_FALSE(h.WindowActive("##Tooltip_00"));
    h.AdvanceTime(0.06);
    h.RunFrame(draw);
    EXPECT_TRUE(h.WindowActive("##Tooltip_00"));
}

TEST(Logo, DrawnWithinItsWidthAndHeight) {
    EXPECT_NEAR(132 / kLogoAspect, 26.91, 0.005);
    GuiTestHarness h;
    // Started inside out, so the first vertex sets both corners.
    ImVec2 min(FLT_MAX, FLT_MAX), max(-FLT_MAX, -FLT_MAX);
    h.RunFrame([&] {
        ImGui::Begin("About");
        ImDrawList& list = *ImGui::GetWindowDrawList();
        const int before = list.VtxBuffer.Size;
        DrawLogo(ImVec2(100, 100), 132);
        for (int i = before; i < list.VtxBuffer.Size; ++i) {
            min = ImMin(min, list.VtxBuffer[i].pos);
            max = ImMax(max, list.VtxBuffer[i].pos);
        }
        ImGui::End();
    });
    // Mark, wordmark and the small mark over its last letter, with anti-aliasing fringes
    // (Lato's letters run a little narrower than the logo's design width).
    EXPECT_GE(min.x, 99);
    EXPECT_GE(min.y, 99);
    EXPECT_LE(max.x, 100 + 132 + 1.5f);
    EXPECT_LE(max.y, 100 + 26.91f + 1.5f);
    // Also catches a logo that draws nothing: the inside-out bounds would pass the four checks
    // above but give a negative width here.
    EXPECT_GT(max.x - min.x, 0.7f * 132);
}

TEST(Logo, PlaceholderTakesTheBadgeFormFrom160UnitsHigh) {
    struct Case {
        float height;
        bool badge;
    };
    for (const Case c : {Case{159, false}, Case{160, true}}) {
        SCOPED_TRACE(c.height);
        // A new context per case, so the window's size and state from height 159 cannot carry over
        // to 160.
        GuiTestHarness h;
        ImVec2 title_min;
        auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            // This is the outer size, title bar included, so the threshold of 160 is tested
            // against the whole window's height.
            ImGui::SetNextWindowSize(ImVec2(300, c.height));
            ImGui::Begin("Panel");
            DrawPanelPlaceholder(static_cast<int>(PaintedIcon::Folder), "No groups", "Make a group first.");
            ImGui::End();
        };
        h.RunFrames(2, draw);
        // The badge (40 units) pushes the title below it; the compact form keeps it beside the icon.
        const bool badge_drawn = h.DrawsColor(ToU32(palette::kPanel), ImRect(0, 0, 300, c.height));
        EXPECT_EQ(badge_drawn, c.badge);
    }
}

}  // namespace
}  // namespace gui
