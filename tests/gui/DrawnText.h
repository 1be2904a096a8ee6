// Reading back what a frame drew: the text of its glyph quads (matched to the atlas
// glyphs by their top-left texture coordinates, spaces dropped since they draw
// nothing) and whether any vertex lies near a point.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace gui::testing {

// Every glyph of the draw data in drawing order, as UTF-8, without spaces.
std::string DrawnGlyphs(const ImDrawData& data);
// One drawn glyph: its code point, the pen position it was drawn at (its quad less the
// glyph's own offset) and its quad.
struct DrawnGlyph {
    unsigned int code = 0;
    ImVec2 pen;
    ImVec2 min, max;
};
// Every glyph of the draw data in drawing order, spaces dropped.
std::vector<DrawnGlyph> DrawnGlyphBoxes(const ImDrawData& data);
// `text` with its spaces removed appears among the drawn glyphs.
bool DrewText(const ImDrawData& data, std::string_view text);
// Some vertex of the draw data lies within `radius` of `point`.
bool DrawsVertexNear(const ImDrawData& data, ImVec2 point, float radius);

}  // namespace gui::testing
