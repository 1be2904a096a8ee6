// Materials, styles and units entries.
#include "openskp/SideEntries.h"

#include <stdexcept>

#include "CNumbers.h"
#include "openskp/ReadBudget.h"
#include "openskp/XmlScan.h"
#include "openskp/ZipContainer.h"

namespace openskp {
namespace {

// Reads the ZIP entries that sit beside the model data: material and style XML files, and the
// units text in meta/meta.dat. Materials are filed under both name and folder, and those with the
// layer prefix also supply layer colours. Entries that cannot be extracted or hold no matching
// element are skipped. Units are optional, so most failures there are logged and the parse goes
// on.
constexpr std::string_view kMaterialsPrefix = "materials/";
constexpr std::string_view kLayerMaterialPrefix = "Layer_";

// The view points into bytes, which must outlive it.
std::string_view AsText(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from the lowest eight: 0x102030 gives
// 16, 32 and 48. Higher bits are ignored.
RawRgb ColourOf(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    return RawRgb{static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 8),
                  static_cast<std::uint8_t>(bits)};
}

}  // namespace

bool is_material_entry(std::string_view name) {
    return name.size() >= 12 && name.starts_with(kMaterialsPrefix) && name.ends_with("material.xml");
}

bool is_style_entry(std::string_view name) {
    return name.size() >= 9 && name.starts_with("styles/") && name.ends_with("style.xml");
}

// Expects a name that passed is_material_entry, since substr throws if the name is shorter than
// the prefix. "materials/Brick/material.xml" gives "Brick"; with no further slash, the whole
// remainder is returned.
std::string material_folder(std::string_view entry_name) {
    const std::string_view rest = entry_name.substr(kMaterialsPrefix.size());
    return std::string(rest.substr(0, rest.find('/')));
}

void read_material_entries(const ZipContainer& container, RawParsed& raw) {
    for (const std::string& name : container.entry_names()) {
        if (!is_material_entry(name)) continue;
        const auto bytes = extract_zip_entry(container, name);
        if (!bytes) continue;
        auto material = parse_material_xml(container, name, AsText(*bytes));
        if (!material) continue;
        // Both maps share one object. If two entries carry the same material name, the later one
        // takes over the name map while the earlier stays reachable by its folder.
        raw.materials_by_name[material->name] = material;
        raw.materials_by_folder[material_folder(name)] = material;
        if (material->name.size() >= kLayerMaterialPrefix.size() && material->name.starts_with(kLayerMaterialPrefix)) {
            // A material named "Layer_Walls" sets the colour of the layer "Walls".
            const std::string layer = material->name.substr(kLayerMaterialPrefix.size());
            raw.layer_colors[layer] = RawRgb{static_cast<std::uint8_t>(material->red),
                                             static_cast<std::uint8_t>(material->green),
                                             static_cast<std::uint8_t>(material->blue)};
            raw.layer_flags[layer] = false;
        }
    }
}

// Gives nothing if the text has no style element. Otherwise it takes the name from that element
// and two colours from the items with the ids tested below; if an id occurs twice, the later
// usable item wins.
std::optional<RawStyle> parse_style_xml(std::string_view text) {
    const auto element = find_xml_element(text, "style", true);
    if (!element) return std::nullopt;
    RawStyle style;
    style.name = read_xml_attribute(*element, "name");
    for (const XmlItem& item : find_xml_items(text)) {
        const std::string id = read_xml_attribute(item.attributes, "id");
        if (id != "4000" && id != "4001") continue;
        const auto digits = find_xml_variant_integer(item.body);
        if (!digits) continue;
        bool out_of_range = false;
        const auto value = detail::ToInt64(std::string(*digits), &out_of_range);
        // read_style_entries does not catch this, so a value that fails to convert ends the whole
        // read instead of skipping the style.
        if (!value) throw std::out_of_range("stoll argument out of range");
        (id == "4000" ? style.color_4000 : style.color_4001) = ColourOf(*value);
    }
    return style;
}

void read_style_entries(const ZipContainer& container, RawParsed& raw) {
    for (const std::string& name : container.entry_names()) {
        if (!is_style_entry(name)) continue;
        const auto bytes = extract_zip_entry(container, name);
        if (!bytes) continue;
        if (auto style = parse_style_xml(AsText(*bytes))) raw.styles.push_back(std::move(*style));
    }
}

// Follows the first "6400" record inward, level by level, and returns the first "6D00" text at the
// level where no further "6400" exists. A "6D00" beside a "6400" is therefore passed over.
std::optional<std::string> read_meta_units(ByteView bytes) {
    std::vector<TlvEntry> entries = split_tlv(bytes);
    for (std::uint32_t level = 1;; ++level) {
        const TlvEntry* inner = nullptr;
        const TlvEntry* text = nullptr;
        for (const TlvEntry& entry : entries) {
            if (!inner && entry.tag == "6400") inner = &entry;
            if (!text && entry.tag == "6D00") text = &entry;
        }
        if (inner) {
            // The loop ends at the nesting limit, however deeply the records are wrapped.
            if (level >= kMaxTlvNesting) throw std::runtime_error(kTlvNestingTooDeep);
            // split_tlv builds the new list in full before the assignment releases the old one,
            // which owns the payload being split.
            entries = split_tlv(ByteView(inner->payload));
            continue;
        }
        if (text) return std::string(text->payload.begin(), text->payload.end());
        return std::nullopt;
    }
}

void read_units_entry(const ZipContainer& container, RawParsed& raw, const ParseOptions& options) {
    try {
        const auto bytes = extract_zip_entry(container, "meta/meta.dat");
        if (!bytes) return;
        raw.units = read_meta_units(*bytes);
    } catch (const ReadTooLarge&) {
        // Rethrown ahead of the catch-all, so that running out of budget still stops the read.
        throw;
    } catch (...) {
        raw.units.reset();
        log_message(options, 0, "Failed to read units from meta/meta.dat");
    }
}

}  // namespace openskp
