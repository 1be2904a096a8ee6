/*
 * Turns a frame's vertex buffers back into text, and tells whether anything was drawn near a
 * point. `DrawnGlyphBoxes` does the matching, `DrawnGlyphs` joins its code points as UTF-8, and
 * `DrewText` searches that string. No state is kept, but the glyph table comes from the current
 * ImGui context, which must be the one that drew the data.
 */
#include "DrawnText.h"

#include <cmath>
#include <map>
#include <utility>

namespace gui::testing {
namespace {

// Three bytes reach up to 0xFFFF. For example, 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, unsigned int c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::vector<DrawnGlyph> DrawnGlyphBoxes(const ImDrawData& data) {
    std::map<std::pair<float, float>, const ImFontGlyph*> glyphs;
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (const ImFont* font : atlas->Fonts) {
        for (const ImFontGlyph& glyph : font->Glyphs) {
            if (glyph.Visible) glyphs.emplace(std::make_pair(glyph.U0, glyph.V0), &glyph);
        }
    }
    std::vector<DrawnGlyph> drawn;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList* list = data.CmdLists[l];
        // A glyph is one quad whose first vertex carries the glyph's top-left coordinates.
        for (int v = 0; v + 3 < list->VtxBuffer.Size; ++v) {
            const ImDrawVert& vertex = list->VtxBuffer[v];
            auto found = glyphs.find({vertex.uv.x, vertex.uv.y});
            if (found == glyphs.end() || found->second->Codepoint == ' ') continue;
            const ImDrawVert& opposite = list->VtxBuffer[v + 2];
            // In a glyph quad the third vertex lies right of and below the first.
            if (opposite.pos.x <= vertex.pos.x || opposite.pos.y <= vertex.pos.y) continue;
            const ImFontGlyph& glyph = *found->second;
            // A glyph 10 units wide drawn 20 wide has scale 2, so an `X0` of 1 puts the pen 2
            // units left of the quad.
            const float scale = (opposite.pos.x - vertex.pos.x) / (glyph.X1 - glyph.X0);
            drawn.push_back({glyph.Codepoint, ImVec2(vertex.pos.x - glyph.X0 * scale, vertex.pos.y - glyph.Y0 * scale),
                             vertex.pos, opposite.pos});
            // Together with the loop's own step this passes all four vertices.
            v += 3;
        }
    }
    return drawn;
}

std::string DrawnGlyphs(const ImDrawData& data) {
    std::string text;
    for (const DrawnGlyph& glyph : DrawnGlyphBoxes(data)) AppendUtf8(text, glyph.code);
    return text;
}

// A text that is empty or all spaces is found in any frame.
bool DrewText(const ImDrawData& data, std::string_view text) {
    std::string packed;
    for (char c : text) {
        if (c != ' ') packed += c;
    }
    return DrawnGlyphs(data).find(packed) != std::string::npos;
}

bool DrawsVertexNear(const ImDrawData& data, ImVec2 point, float radius) {
    for (int l = 0; l < data.CmdListsCount; ++l) {
        for (const ImDrawVert& vertex : data.CmdLists[l]->VtxBuffer) {
            if (std::hypot(vertex.pos.x - point.x, vertex.pos.y - point.y) <= radius) return true;
        }
    }
    return false;
}

}  // namespace gui::testing
