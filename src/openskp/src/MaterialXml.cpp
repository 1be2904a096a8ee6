// Material entries: element and attribute reading, entity decoding, number
// fallbacks and the texture image lookup.
#include "openskp/MaterialXml.h"

#include <algorithm>
#include <cmath>

#include "CNumbers.h"
#include "openskp/XmlScan.h"
#include "openskp/ZipContainer.h"

namespace openskp {
namespace {

// Turns one material entry into a RawMaterial, with its texture image taken from the same
// container. parse_material_xml reads attributes through read_xml_attribute, which decodes
// entities and gives an empty string for a missing attribute, so defaults are applied at the point
// of use. FindTextureImage then tries up to three sources in turn and stops at the first that
// yields bytes. A texture without an image is still attached to the material.
constexpr std::int32_t kChannelFallback = 128;

// The numeric reference's value (digits after "#" or "#x"), or none beyond 32 bits.
std::optional<std::uint32_t> ReferenceValue(std::string_view digits, int base) {
    // Expects digits already checked by MatchReference. Testing the limit after every digit keeps
    // the 64-bit value from overflowing however long the run is. Hex "41" gives 4 * 16 + 1 = 65.
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digit = (c >= '0' && c <= '9') ? c - '0' : (detail::AsciiLower(c) - 'a' + 10);
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The value is split into groups of six bits, lowest last, and the lead byte shows how many bytes
// follow: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t v) {
    if (v <= 0x7F) {
        out += static_cast<char>(v);
    } else if (v <= 0x7FF) {
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (v >> 12));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        out += static_cast<char>((0xF0 | (v >> 18)) & 0xFF);
        out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    }
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Length of the reference "&...;" at p (p at "&"), with its replacement; 0 when
// no reference starts there.
std::size_t MatchReference(std::string_view text, std::size_t p, std::string& replacement) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
    const std::string_view rest = text.substr(p + 1);
    for (const auto& [name, character] : kNamed) {
        // Each name includes its semicolon, so "&lt" without one is no reference. The comparison
        // is case-sensitive.
        if (rest.starts_with(name)) {
            replacement.assign(1, character);
            return 1 + name.size();
        }
    }
    if (rest.empty() || rest[0] != '#') return 0;
    const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
    // Decimal digits are tried first, as in the pattern's alternatives.
    std::size_t end = 1;
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
    std::string_view digits;
    int base = 10;
    if (end > 1 && end < rest.size() && rest[end] == ';') {
        digits = rest.substr(1, end - 1);
    } else if (hex) {
        end = 2;
        while (end < rest.size() && IsHex(rest[end])) ++end;
        if (end == 2 || end >= rest.size() || rest[end] != ';') return 0;
        digits = rest.substr(2, end - 2);
        base = 16;
    } else {
        return 0;
    }
    // end is the index of the semicolon within rest, which starts after the "&", so both have to
    // be added. For "&#x41;" end is 4 and the length 6.
    const std::size_t length = 1 + end + 1;
    const auto value = ReferenceValue(digits, base);
    if (!value) {
        // A number too large for 32 bits stands for its own source text. The length is still
        // returned, so the scan moves past it and the output keeps it unchanged.
        replacement.assign(text.substr(p, length));
    } else {
        replacement.clear();
        AppendUtf8(replacement, *value);
    }
    return length;
}

std::string EntryDirectory(const std::string& entry_name) {
    const auto slash = entry_name.rfind('/');
    return slash == std::string::npos ? std::string() : entry_name.substr(0, slash);
}

// The texture's image bytes and, where the rules say so, the file name.
void FindTextureImage(const ZipContainer& container, const std::string& entry_name, std::string_view xml,
                      RawTexture& texture) {
    const std::string folder = EntryDirectory(entry_name) + "/";
    if (!texture.file_name.empty()) {
        texture.image_bytes = extract_zip_entry(container, folder + texture.file_name);
        if (texture.image_bytes) return;
    }
    // The first entry of the folder (or below it) that is not XML, other than the
    // entry itself (which, being a material entry, is XML anyway). Only that one is tried.
    const std::string* sibling = container.first_non_xml_entry_under(folder);
    // The container's lookup knows nothing of the entry being parsed. If it returns that very
    // entry, the search is repeated by hand without it.
    if (sibling != nullptr && *sibling == entry_name) {
        sibling = nullptr;
        for (const std::string& name : container.entry_names()) {
            if (name.starts_with(folder) && name != entry_name && name.size() >= 5 && !name.ends_with(".xml")) {
                sibling = &name;
                break;
            }
        }
    }
    if (sibling != nullptr) {
        texture.image_bytes = extract_zip_entry(container, *sibling);
        // The name is taken before the bytes are checked, so it stays even if this entry cannot be
        // extracted and the image is later found through the path below.
        if (texture.file_name.empty()) texture.file_name = entry_file_name(*sibling);
        if (texture.image_bytes) return;
    }
    const auto image = find_xml_element(xml, "image", false);
    if (!image) return;
    std::string path = read_xml_attribute(*image, "path");
    // Strips leading dots and slashes in any mix: "../images/a.png" becomes "images/a.png". If
    // nothing else is in the path, find_first_not_of gives npos and the minimum turns that into
    // erasing the whole string.
    path.erase(0, std::min(path.find_first_not_of("./"), path.size()));
    // The path is tried from the container's root first and then from the material's own folder.
    // An empty path ends the loop, as the second candidate would be just the folder.
    for (const std::string& candidate : {path, folder + path}) {
        if (path.empty()) break;
        texture.image_bytes = extract_zip_entry(container, candidate);
        if (texture.image_bytes) {
            if (texture.file_name.empty()) texture.file_name = entry_file_name(candidate);
            return;
        }
    }
}

}  // namespace

std::string decode_xml_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::string replacement;
    std::size_t copied = 0;
    for (std::size_t p = text.find('&'); p != std::string_view::npos; p = text.find('&', p + 1)) {
        const std::size_t length = MatchReference(text, p, replacement);
        // An "&" that starts no reference stays uncopied for now and goes out unchanged with the
        // next stretch of text.
        if (length == 0) continue;
        out.append(text.substr(copied, p - copied));
        out += replacement;
        copied = p + length;
        // The loop adds 1, so the search resumes right behind the reference. Replacements are not
        // scanned again: "&amp;lt;" becomes "&lt;" and not "<".
        p = copied - 1;
    }
    out.append(text.substr(copied));
    return out;
}

std::string read_xml_attribute(std::string_view attributes, std::string_view name) {
    const auto value = find_xml_attribute(attributes, name);
    return value ? decode_xml_entities(*value) : std::string();
}

std::string entry_file_name(std::string_view entry_name) {
    const auto slash = entry_name.rfind('/');
    return std::string(slash == std::string_view::npos ? entry_name : entry_name.substr(slash + 1));
}

std::shared_ptr<RawMaterial> parse_material_xml(const ZipContainer& container, const std::string& entry_name,
                                                std::string_view xml) {
    const auto element = find_xml_element(xml, "material", true);
    if (!element) return nullptr;
    auto material = std::make_shared<RawMaterial>();
    material->name = read_xml_attribute(*element, "name");
    if (material->name.empty()) material->name = "unknown";
    material->red = detail::ToInt32(read_xml_attribute(*element, "colorRed")).value_or(kChannelFallback);
    material->green = detail::ToInt32(read_xml_attribute(*element, "colorGreen")).value_or(kChannelFallback);
    material->blue = detail::ToInt32(read_xml_attribute(*element, "colorBlue")).value_or(kChannelFallback);
    // Without useTrans="1" the trans value is ignored and the opacity keeps its default. With it,
    // trans 0.3 gives 0.7, and 1.5 is clamped to 0. NaN needs its own test because std::clamp
    // would pass it through.
    if (read_xml_attribute(*element, "useTrans") == "1") {
        const double trans = detail::ToDouble(read_xml_attribute(*element, "trans")).value_or(0.0);
        // A NaN transparency would make the material unsavable: it reads as 0.
        material->opacity = std::isnan(trans) ? 1.0 : std::clamp(1.0 - trans, 0.0, 1.0);
    }
    material->colorize = read_xml_attribute(*element, "type") == "2";
    material->colorize_type = detail::ToInt32(read_xml_attribute(*element, "colorizeType")).value_or(0);

    const auto texture_element = find_xml_element(xml, "texture", true);
    if (!texture_element) return material;
    RawTexture texture;
    texture.file_name = read_xml_attribute(*texture_element, "textureFilename");
    texture.scale_x = detail::ToDouble(read_xml_attribute(*texture_element, "xScale")).value_or(0.0);
    texture.scale_y = detail::ToDouble(read_xml_attribute(*texture_element, "yScale")).value_or(0.0);
    FindTextureImage(container, entry_name, xml, texture);
    material->texture = std::move(texture);
    return material;
}

}  // namespace openskp
