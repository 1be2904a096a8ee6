/*
 * Bakes the embedded fonts into the ImGui atlas at several sizes and picks among them by face and
 * size. Loading scales every bake by the display's DPI factor and then scales drawing back, so
 * callers work in unscaled sizes. The name given to each bake carries its face index and unscaled
 * size, and the lookups read these back instead of keeping a table. Pushing a font adjusts the
 * scale of a shared font object, so each push needs its matching pop to restore it.
 */
#include "gui/Fonts.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "gui/EmbeddedFonts.h"

namespace gui {
namespace {

// Latin with its extensions, Greek, Cyrillic, the em dash, the ellipsis and the curly
// double quotes.
constexpr ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2014, 0x2014,
                                   0x2026, 0x2026, 0x201C, 0x201D, 0};
// Ranges are inclusive pairs ended by a zero. ImGui keeps only the pointer, so these arrays must
// outlive the atlas.
constexpr ImWchar kIconRanges[] = {0xE000, 0xE013, 0};
// Only the letters the wordmark needs, which keeps its large bake from filling the atlas texture.
constexpr ImWchar kWordmarkRanges[] = {'a', 'a', 'e', 'e', 'l', 'l', 'r', 'r', 't', 't', 'v', 'v', 'z', 'z', 0};

// The logo's wordmark is drawn at 211.2 x (logo width / 908.366): about 80 in the About
// box and smaller on the tool bar.
constexpr float kWordmarkBake = 80.0f;

// The size is the one callers ask for, before DPI scaling.
struct Bake {
    int index;
    float size;
};
// The first four are the atlas's entries 0 to 3.
constexpr Bake kBakes[] = {
    {kRegularFont, 17}, {kSemiboldFont, 17}, {kWordmarkFont, kWordmarkBake}, {kFallbackFont, 13},
    {kRegularFont, 22}, {kSemiboldFont, 20}, {kSemiboldFont, 22},           {kFallbackFont, 15},
    {kSemiboldFont, 25},
};

// Each bake is named "zeltrav <index> <size>" so that lookups need no table of their own.
constexpr std::string_view kNamePrefix = "zeltrav ";

// The defaults mark a font that was not baked here.
struct BakeName {
    int index = -1;
    float size = 0;
};

// Reads "zeltrav 1 22" back as index 1 and size 22. A missing font, a foreign name or an
// incomplete one gives the defaults.
BakeName ParseName(const ImFont* font) {
    if (font == nullptr || font->ConfigData == nullptr) return {};
    const std::string_view name(font->ConfigData->Name);
    if (!name.starts_with(kNamePrefix)) return {};
    BakeName parsed;
    const char* p = name.data() + kNamePrefix.size();
    const char* end = name.data() + name.size();
    auto [after_index, index_error] = std::from_chars(p, end, parsed.index);
    if (index_error != std::errc() || after_index >= end) return {};
    int size = 0;
    auto [after_size, size_error] = std::from_chars(after_index + 1, end, size);
    if (size_error != std::errc()) return {};
    parsed.size = static_cast<float>(size);
    return parsed;
}

ImFontConfig Config(const Bake& bake, float dpi_scale) {
    ImFontConfig config;
    // The font data is embedded in the program, so the atlas must not free it.
    config.FontDataOwnedByAtlas = false;
    config.SizePixels = bake.size * dpi_scale;
    config.OversampleH = 2;
    config.OversampleV = 1;
    // Stores the unscaled size as a whole number, so sizes in kBakes should be whole too. At a
    // scale of 1.5, a 17 bake has 25.5 pixels but is still named 17.
    std::snprintf(config.Name, sizeof config.Name, "zeltrav %d %d", bake.index, static_cast<int>(bake.size));
    return config;
}

void* Data(std::span<const std::byte> bytes) { return const_cast<std::byte*>(bytes.data()); }
int Size(std::span<const std::byte> bytes) { return static_cast<int>(bytes.size()); }

void AddBake(ImFontAtlas& atlas, const Bake& bake, float dpi_scale) {
    ImFontConfig config = Config(bake, dpi_scale);
    switch (bake.index) {
        case kRegularFont:
        case kSemiboldFont: {
            const auto face = bake.index == kRegularFont ? LatoRegularFont() : LatoSemiboldFont();
            atlas.AddFontFromMemoryTTF(Data(face), Size(face), config.SizePixels, &config, kTextRanges);
            ImFontConfig icons = config;
            // Merges the icons into the font added just before, so this call must directly follow
            // it. Merging adds no entry to the atlas's font list, which keeps the positions in
            // step with kBakes.
            icons.MergeMode = true;
            // Gives each icon at least the width of the font size, so that labels after icons line
            // up.
            icons.GlyphMinAdvanceX = config.SizePixels;
            atlas.AddFontFromMemoryTTF(Data(IconFont()), Size(IconFont()), config.SizePixels, &icons, kIconRanges);
            break;
        }
        case kWordmarkFont:
            atlas.AddFontFromMemoryTTF(Data(LatoLightFont()), Size(LatoLightFont()), config.SizePixels, &config,
                                       kWordmarkRanges);
            break;
        default:
            atlas.AddFontDefault(&config);
            break;
    }
}

struct PushedFont {
    ImFont* font;
    float previous_scale;
};
// Runs parallel to ImGui's own font stack for the fonts pushed through PushFont.
std::vector<PushedFont> g_pushed;

}  // namespace

// Rebuilds the atlas from nothing, so earlier font pointers become invalid. It must run between
// frames, because ImGui locks the atlas during one.
void LoadFonts(ImGuiIO& io, float dpi_scale) {
    // Written this way round so that NaN is replaced as well as zero and negative values.
    if (!(dpi_scale > 0)) dpi_scale = 1;
    ImFontAtlas& atlas = *io.Fonts;
    atlas.Clear();
    for (const Bake& bake : kBakes) AddBake(atlas, bake, dpi_scale);
    atlas.Build();
    // At a scale of 2, size 17 is baked at 34 pixels, laid out as 17 units and spread over 34
    // framebuffer pixels again, so the glyphs stay sharp.
    io.FontGlobalScale = 1.0f / dpi_scale;
    io.FontDefault = atlas.Fonts[kRegularFont];
    io.DisplayFramebufferScale = ImVec2(dpi_scale, dpi_scale);
}

// Recovers the scale from the first bake: 25.5 pixels named 17 gives 1.5. Zero means that
// LoadFonts has not filled this atlas.
float FontsDpiScale(const ImGuiIO& io) {
    if (io.Fonts->Fonts.empty()) return 0;
    const ImFont* first = io.Fonts->Fonts[0];
    const BakeName name = ParseName(first);
    if (name.index < 0 || name.size <= 0) return 0;
    return first->FontSize / name.size;
}

// Prefers the smallest bake at or above the wanted size, as shrinking looks better than enlarging,
// and otherwise takes the largest. For the semibold face, 18 finds the 20 bake and 30 finds the 25
// one. A face with no bakes falls back to the next lower index, and finally to the current font.
ImFont* FindFont(int index, float size) {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    for (int wanted = index; wanted >= 0; --wanted) {
        ImFont* best_above = nullptr;
        ImFont* largest = nullptr;
        float best_above_size = 0, largest_size = 0;
        for (ImFont* font : atlas.Fonts) {
            const BakeName name = ParseName(font);
            if (name.index != wanted) continue;
            if (name.size >= size && (best_above == nullptr || name.size < best_above_size)) {
                best_above = font;
                best_above_size = name.size;
            }
            if (largest == nullptr || name.size > largest_size) {
                largest = font;
                largest_size = name.size;
            }
        }
        if (best_above != nullptr) return best_above;
        if (largest != nullptr) return largest;
    }
    return ImGui::GetFont();
}

void PushFont(int index, float size) {
    ImFont* font = FindFont(index, size);
    const BakeName name = ParseName(font);
    g_pushed.push_back({font, font->Scale});
    // Makes up the difference between bake and request: 18 from a 20 bake gives 0.9. It must
    // precede ImGui::PushFont, which works out the text size from the scale at that moment.
    if (name.size > 0) font->Scale = size / name.size;
    ImGui::PushFont(font);
}

void PopFont() {
    // An unmatched call does nothing and leaves ImGui's stack alone.
    if (g_pushed.empty()) return;
    const PushedFont pushed = g_pushed.back();
    g_pushed.pop_back();
    // Restored before ImGui::PopFont, because the font underneath may be the same object and its
    // text size is then worked out again from this scale.
    pushed.font->Scale = pushed.previous_scale;
    ImGui::PopFont();
}

}  // namespace gui
