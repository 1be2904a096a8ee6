// The interface's fonts: Lato Regular (font 0) and Semibold (font 1), each with our icon
// font merged in, Lato Light holding only the letters of "zeltrav" for the wordmark
// (font 2), and ImGui's own default font (font 3). The atlas is baked once per DPI scale
// at every size the windows use; a size in between is drawn from the nearest larger bake.
#pragma once

#include <imgui.h>

namespace gui {

inline constexpr int kRegularFont = 0;
inline constexpr int kSemiboldFont = 1;
inline constexpr int kWordmarkFont = 2;
inline constexpr int kFallbackFont = 3;

// Replaces the atlas's fonts: the four fonts at their first sizes as atlas entries 0 to 3
// (17, 17, the logo size and 13), then the other bakes. Glyphs are baked at size x
// dpi_scale and drawn at io.FontGlobalScale = 1 / dpi_scale, so sizes stay in display
// units. Builds the atlas's pixels; the caller uploads them. dpi_scale <= 0 counts as 1.
void LoadFonts(ImGuiIO& io, float dpi_scale);

// The DPI scale the atlas was last baked for (0 before LoadFonts).
float FontsDpiScale(const ImGuiIO& io);

// The bake of font `index` nearest at or above `size` display units (else the largest);
// a missing index falls back to the next lower one that exists, then to the current font.
ImFont* FindFont(int index, float size);

// Pushes font `index` drawn at `size` display units; PopFont restores the previous one.
void PushFont(int index, float size);
void PopFont();

}  // namespace gui
