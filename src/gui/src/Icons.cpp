// Painted icons, concave fills, the logo mark, the logo and the panel placeholder.
#include "gui/Icons.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <imgui_internal.h>

#include "gui/Fonts.h"
#include "gui/Style.h"
#include "triangulate/Triangulate.h"

namespace gui {
namespace {

// One open polyline in design units. DrawPaintedIcon passes ImDrawFlags_None, so nothing joins the
// last point to the first, and a closed shape has to repeat its starting point.
struct Stroke {
    std::vector<ImVec2> points;
};

// The line strokes of each painted icon in its 20 x 20 design square.
std::vector<Stroke> IconStrokes(int kind) {
    // Material has no strokes and lands in the default, since DrawPaintedIcon paints it entirely
    // in its second switch. A new icon needs a case here, there or in both.
    switch (static_cast<PaintedIcon>(kind)) {
        case PaintedIcon::Folder:
            // The path closes at (2, 6) and then runs on to (18, 6), so one stroke draws both the
            // outline and the line under the tab.
            return {{{{2, 6}, {2, 4}, {8, 4}, {10, 6}, {18, 6}, {18, 16}, {2, 16}, {2, 6}, {18, 6}}}};
        case PaintedIcon::Component:
            return {{{{10, 2}, {18, 6}, {18, 14}, {10, 18}, {2, 14}, {2, 6}, {10, 2}}},
                    {{{2, 6}, {10, 10}, {18, 6}}},
                    {{{10, 10}, {10, 18}}}};
        case PaintedIcon::Selection:
            return {{{{6, 2}, {2, 2}, {2, 6}}},
                    {{{14, 2}, {18, 2}, {18, 6}}},
                    {{{2, 14}, {2, 18}, {6, 18}}},
                    {{{7, 6}, {16, 11}, {12, 12}, {10, 16}, {7, 6}}},
                    {{{12, 12}, {16, 17}}}};
        case PaintedIcon::Hierarchy:
            return {{{{3, 3}, {9, 3}, {9, 9}, {3, 9}, {3, 3}}},
                    {{{6, 9}, {6, 15}, {11, 15}}},
                    {{{11, 12}, {17, 12}, {17, 18}, {11, 18}, {11, 12}}}};
        case PaintedIcon::Warning:
            return {{{{10, 2.5f}, {18.5f, 17}, {1.5f, 17}, {10, 2.5f}}}, {{{10, 7.5f}, {10, 11.5f}}}};
        case PaintedIcon::Feedback:
            return {{{{3, 3}, {17, 3}, {17, 13}, {9, 13}, {5, 17}, {5, 13}, {3, 13}, {3, 3}}},
                    {{{10, 5.5f}, {10, 8.5f}}}};
        default:
            return {};
    }
}

ImVec2 Map(ImVec2 top_left, float unit, ImVec2 p) { return ImVec2(top_left.x + p.x * unit, top_left.y + p.y * unit); }

// The material ball's shaded crescent: an arc of radius 7.5 around (10, 10) from -pi/4
// to 3pi/4, then a cubic curve back to the arc's start.
std::vector<ImVec2> MaterialCrescent() {
    std::vector<ImVec2> points;
    constexpr int kArcSegments = 24;
    constexpr float kPi = std::numbers::pi_v<float>;
    for (int i = 0; i <= kArcSegments; ++i) {
        // With y growing downwards, the sweep from -45 to 135 degrees covers the lower right half
        // of the ball. It starts at (15.3033, 4.6967), the same point as p3, and ends at (4.6967,
        // 15.3033).
        const float angle = -kPi / 4 + (kPi) * static_cast<float>(i) / kArcSegments;
        points.emplace_back(10 + 7.5f * std::cos(angle), 10 + 7.5f * std::sin(angle));
    }
    const ImVec2 p0 = points.back();
    const ImVec2 c1(10.8989f, 14.4344f), c2(14.4344f, 10.8989f), p3(15.3033f, 4.6967f);
    constexpr int kCurveSegments = 16;
    // Starting at 1 skips p0, which the arc has already added. The ring thus has 25 + 15 = 40
    // distinct points. At t = 0.5 the curve passes (12, 12) while the arc's middle is near (15.3,
    // 15.3), so the inner edge is concave and needs FillConcave.
    for (int i = 1; i < kCurveSegments; ++i) {  // the end point is the arc's first point
        const float t = static_cast<float>(i) / kCurveSegments, u = 1 - t;
        const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        points.emplace_back(a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y);
    }
    return points;
}

// --- the logo mark ------------------------------------------------------------------------

struct MarkFace {
    std::vector<ImVec2> points;
    Rgb color;
};

// Faces are painted in order, each over the ones before: the whole silhouette, then the dark right
// side, then the pale top. The silhouette must stay first because MarkOutline returns it. The list
// is static, so references and spans into it stay valid.
const std::vector<MarkFace>& MarkFaces() {
    static const std::vector<MarkFace> faces = {
        {{{256, 70}, {440, 176.2325f}, {440, 388.6974f}, {348, 441.8138f}, {348, 317.3487f}, {256, 370.4649f},
          {164, 317.3487f}, {164, 441.8138f}, {72, 388.6974f}, {72, 176.2325f}},
         palette::kAccent},
        {{{256, 282.4649f}, {440, 176.2325f}, {440, 388.6974f}, {348, 441.8138f}, {348, 317.3487f},
          {256, 370.4649f}},
         palette::kDarkAccent},
        {{{256, 70}, {440, 176.2325f}, {256, 282.4649f}, {72, 176.2325f}}, palette::kPaleAccent},
    };
    return faces;
}

// A simpler silhouette without the notch at the bottom. Its lowest corner, (256, 494.9298), is the
// anchor DrawLogo passes to DrawFaces, so the two must change together.
const std::vector<MarkFace>& SmallMarkFaces() {
    static const std::vector<MarkFace> faces = {
        {{{256, 70}, {440, 176.2325f}, {440, 388.6974f}, {256, 494.9298f}, {72, 388.6974f}, {72, 176.2325f}},
         palette::kAccent},
        {{{256, 282.4649f}, {440, 176.2325f}, {440, 388.6974f}, {256, 494.9298f}}, palette::kDarkAccent},
        {{{256, 70}, {440, 176.2325f}, {256, 282.4649f}, {72, 176.2325f}}, palette::kPaleAccent},
    };
    return faces;
}

// A filled polygon whose corners are rounded by `radius`: the fill, then each edge stroked
// 2 x radius wide and a disc at each corner.
void FillRounded(ImDrawList& draw_list, std::span<const ImVec2> points, ImU32 color, float radius) {
    // The fill, edge strokes and discs overlap, so the color should be opaque; a translucent one
    // would blend more than once along the edges. The shape also grows outwards by the radius.
    FillConcave(draw_list, points, color);
    if (!(radius > 0)) return;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The modulo pairs the last corner with the first, so the ring closes without a repeated
        // point.
        const ImVec2 a = points[i], b = points[(i + 1) % points.size()];
        draw_list.AddLine(a, b, color, 2 * radius);
        draw_list.AddCircleFilled(a, radius, color, 12);
    }
}

// The point design_origin of the faces lands on origin, and everything else scales around it. The
// radius is not scaled here, so callers pass it already multiplied by their scale.
void DrawFaces(ImDrawList& draw_list, const std::vector<MarkFace>& faces, ImVec2 origin, ImVec2 design_origin,
               float scale, float radius) {
    std::vector<ImVec2> mapped;
    for (const MarkFace& face : faces) {
        mapped.clear();
        for (ImVec2 p : face.points) {
            mapped.emplace_back(origin.x + (p.x - design_origin.x) * scale, origin.y + (p.y - design_origin.y) * scale);
        }
        FillRounded(draw_list, mapped, ToU32(face.color), radius);
    }
}

}  // namespace

// A size of 20 gives 1.5; below about 13.3 the floor of 1 takes over so that small icons keep a
// visible line.
float PaintedIconThickness(float size) { return std::max(1.0f, 0.075f * size); }

void DrawPaintedIcon(ImDrawList& draw_list, int kind, ImVec2 top_left, float size, ImU32 color) {
    // The range check comes before any painting, so an unknown kind draws nothing.
    if (kind < 0 || kind >= kPaintedIconCount) return;
    const float unit = size / 20.0f;
    const float thickness = PaintedIconThickness(size);
    std::vector<ImVec2> mapped;
    for (const Stroke& stroke : IconStrokes(kind)) {
        mapped.clear();
        for (ImVec2 p : stroke.points) mapped.push_back(Map(top_left, unit, p));
        draw_list.AddPolyline(mapped.data(), static_cast<int>(mapped.size()), color, ImDrawFlags_None, thickness);
    }
    switch (static_cast<PaintedIcon>(kind)) {
        case PaintedIcon::Material: {
            draw_list.AddCircle(Map(top_left, unit, {10, 10}), 7.5f * unit, color, 48, thickness);
            mapped.clear();
            for (ImVec2 p : MaterialCrescent()) mapped.push_back(Map(top_left, unit, p));
            FillConcave(draw_list, mapped, color);
            break;
        }
        case PaintedIcon::Warning:
            // The dot of the exclamation mark follows the line thickness, including its floor: at
            // size 20 its radius is 0.75 x 1.5 = 1.125.
            draw_list.AddCircleFilled(Map(top_left, unit, {10, 14.25f}), 0.75f * thickness, color);
            break;
        case PaintedIcon::Feedback:
            draw_list.AddCircleFilled(Map(top_left, unit, {10, 10.75f}), 0.75f * thickness, color);
            break;
        default:
            break;
    }
}

void DrawPaintedIcon(int kind, ImVec2 top_left, float size, ImU32 color) {
    DrawPaintedIcon(*ImGui::GetWindowDrawList(), kind, top_left, size, color);
}

// The polygon is passed as a single ring in its own order, so the returned indices select directly
// from it. The result lists three corners per triangle, with shared corners repeated.
std::vector<ImVec2> ConcaveFillTriangles(std::span<const ImVec2> polygon) {
    triangulate::Ring ring;
    ring.reserve(polygon.size());
    for (ImVec2 p : polygon) ring.push_back({p.x, p.y});
    const std::vector<std::uint32_t> indices = triangulate::Triangulate(std::span(&ring, 1));
    std::vector<ImVec2> triangles;
    triangles.reserve(indices.size());
    for (std::uint32_t index : indices) triangles.push_back(polygon[index]);
    return triangles;
}

void FillConcave(ImDrawList& draw_list, std::span<const ImVec2> polygon, ImU32 color) {
    const std::vector<ImVec2> triangles = ConcaveFillTriangles(polygon);
    if (triangles.empty()) return;
    const int count = static_cast<int>(triangles.size());
    // Each corner gets its own vertex, so both counts are equal: a quad split into two triangles
    // reserves 6 and 6. The loop must write exactly what is reserved here.
    draw_list.PrimReserve(count, count);
    // The white texel leaves the vertex color unchanged by the font texture.
    const ImVec2 uv = draw_list._Data->TexUvWhitePixel;
    for (const ImVec2& p : triangles) {
        // The index goes first because PrimWriteVtx advances _VtxCurrentIdx; swapped, each index
        // would point one vertex too far.
        draw_list.PrimWriteIdx(static_cast<ImDrawIdx>(draw_list._VtxCurrentIdx));
        draw_list.PrimWriteVtx(p, uv, color);
    }
}

// Points are in the mark's design units, without the corner rounding that DrawMark adds.
std::span<const ImVec2> MarkOutline() { return MarkFaces().front().points; }

void DrawMark(ImDrawList& draw_list, ImVec2 origin, float scale) {
    DrawFaces(draw_list, MarkFaces(), origin, ImVec2(0, 0), scale, 7 * scale);
}

void DrawLogo(ImVec2 top_left, float width) {
    ImDrawList& draw_list = *ImGui::GetWindowDrawList();
    const float s = width / 908.366f;
    // The offsets cancel the mark's own margin, so its rounded edges touch top_left: the leftmost
    // corner less the radius is 72 - 7 = 65, times 0.48 is 31.2, and the top is (70 - 7) x 0.48 =
    // 30.24.
    DrawMark(draw_list, ImVec2(top_left.x - 31.2f * s, top_left.y - 30.24f * s), 0.48f * s);

    PushFont(kWordmarkFont, 211.2f * s);
    ImFont* font = ImGui::GetFont();
    const float font_size = ImGui::GetFontSize();
    // Glyph metrics are stored for the font's own FontSize, so the ascent, advances and boxes
    // below all need this factor.
    const float glyph_scale = font_size / font->FontSize;
    const float baseline = top_left.y + 150.595f * s;
    // RenderChar takes the top of the line, so the ascent is subtracted to keep the letters on the
    // baseline.
    const float top = baseline - font->Ascent * glyph_scale;
    const ImU32 text = ToU32(palette::kText);
    float pen = top_left.x + 229.36f * s;
    float last_pen = pen;
    const ImFontGlyph* last = nullptr;
    for (const char c : std::string_view("zeltrav")) {
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
        // Recorded before the null check, so a missing final glyph leaves last null and the small
        // mark is centred on the bare pen position.
        last_pen = pen;
        last = glyph;
        if (glyph == nullptr) continue;
        font->RenderChar(&draw_list, font_size, ImVec2(pen, top), text, static_cast<ImWchar>(c));
        // The subtracted term tightens the letter spacing in proportion to the logo's size.
        pen += glyph->AdvanceX * glyph_scale - 3.52f * s;
    }
    PopFont();

    // X0 and X1 are the glyph's edges relative to its pen: with 1 and 21 at a scale of 2, the
    // centre lies 22 to the right of last_pen.
    const float centre_x = last != nullptr ? last_pen + (last->X0 + last->X1) * glyph_scale / 2 : last_pen;
    const float k = 0.10043479f * s;
    // Anchoring the bottom corner makes the small mark stand upwards from this height, centred
    // over the last letter.
    DrawFaces(draw_list, SmallMarkFaces(), ImVec2(centre_x, top_left.y + 48.515f * s), ImVec2(256, 494.9298f), k,
              14 * k);
}

namespace {

constexpr float kBadgeSize = 40.0f;
constexpr float kBadgeTitleSize = 20.0f;

// The badge form's height: spacing, the badge, spacing, the title and the message, each
// followed by the item spacing.
float BadgeFormHeight(const std::string& title, const std::string& message, float width) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const ImFont* title_font = FindFont(kSemiboldFont, kBadgeTitleSize);
    // Measured with the wrap width, as TextWrapped will break the title; a title on two lines
    // counts in full.
    const float title_height = title_font->CalcTextSizeA(kBadgeTitleSize, FLT_MAX, width, title.c_str()).y;
    const float message_height = ImGui::CalcTextSize(message.c_str(), nullptr, false, width).y;
    // With a spacing of 8, a title of 20 and a message of 34, the form takes 40 + 20 + 34 + 40 =
    // 134.
    return kBadgeSize + title_height + message_height + 5 * spacing;
}

}  // namespace

void DrawPanelPlaceholder(int icon_kind, std::string_view title, std::string_view message, float below) {
    const ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    // The views may lack a terminating null, which the ImGui calls below rely on.
    const std::string title_text(title), message_text(message);
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // A window that is too low is always compact. Otherwise the badge gives way only if the caller
    // reserves room below: a form of 134 plus 80 does not fit in 200. With below at 0 the form is
    // not measured.
    const bool compact = ImGui::GetWindowHeight() < kPlaceholderBadgeMinHeight ||
                         (below > 0 && BadgeFormHeight(title_text, message_text, room.x) + below > room.y);
    if (compact) {
        const float size = ImGui::GetFontSize();
        DrawPaintedIcon(icon_kind, ImGui::GetCursorScreenPos(), size, disabled);
        // Painting into the draw list does not move the cursor, so the dummy item claims the
        // icon's space and lets SameLine put the title beside it.
        ImGui::Dummy(ImVec2(size, size));
        ImGui::SameLine();
        PushFont(kSemiboldFont, 17);
    } else {
        ImGui::Spacing();
        const ImVec2 badge = ImGui::GetCursorScreenPos();
        ImDrawList& draw_list = *ImGui::GetWindowDrawList();
        draw_list.AddRectFilled(badge, ImVec2(badge.x + kBadgeSize, badge.y + kBadgeSize), ToU32(palette::kPanel), 10);
        // An inset of 9 centres the icon: 9 + 22 + 9 = 40, the badge size.
        DrawPaintedIcon(draw_list, icon_kind, ImVec2(badge.x + 9, badge.y + 9), 22, disabled);
        ImGui::Dummy(ImVec2(kBadgeSize, kBadgeSize));
        ImGui::Spacing();
        PushFont(kSemiboldFont, kBadgeTitleSize);
    }
    // Passing the text through "%s" keeps a percent sign in it from being read as a format.
    ImGui::TextWrapped("%s", title_text.c_str());
    // Balances the PushFont made in either branch, so the message uses the caller's font, the one
    // BadgeFormHeight measured it with.
    PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, ToVec4(palette::kMutedText));
    ImGui::TextWrapped("%s", message_text.c_str());
    ImGui::PopStyleColor();
}

}  // namespace gui
