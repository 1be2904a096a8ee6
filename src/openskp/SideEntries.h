// The side entries of a ZIP container beside its model data: one XML entry per
// material ("materials/…material.xml"), style XML entries ("styles/…style.xml")
// and the units in "meta/meta.dat". Entry names are compared byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "openskp/ByteReader.h"
#include "openskp/ParseError.h"
#include "openskp/RawParsed.h"

namespace openskp {

class ZipContainer;

// Whether a name is a material entry (starts "materials/", ends "material.xml").
bool is_material_entry(std::string_view name);
// Whether a name is a style entry (starts "styles/", ends "style.xml").
bool is_style_entry(std::string_view name);
// The folder of a material entry: the text after "materials/" up to the next "/".
std::string material_folder(std::string_view entry_name);

// Every material entry in entry order into materials_by_name and
// materials_by_folder (the later wins; both share the object); a material
// named "Layer_<L>" also sets layer_colors[L] (low 8 bits) and layer_flags[L] = false.
void read_material_entries(const ZipContainer& container, RawParsed& raw);
// Every style entry with a style element, appended in entry order. A variant
// beyond int64 throws std::out_of_range "stoll argument out of range".
void read_style_entries(const ZipContainer& container, RawParsed& raw);
// One style text: none without a style element.
std::optional<RawStyle> parse_style_xml(std::string_view text);

// The units text of a meta.dat image: the first "6400" entry's own units
// (followed at most kMaxTlvNesting levels deep, beyond that std::runtime_error
// "tlv nesting too deep"), else the first "6D00" entry's bytes, else none.
std::optional<std::string> read_meta_units(ByteView bytes);
// Sets or clears raw.units from "meta/meta.dat". Any failure clears the units
// and logs level 0 "Failed to read units from meta/meta.dat"; nothing leaves.
void read_units_entry(const ZipContainer& container, RawParsed& raw, const ParseOptions& options);

}  // namespace openskp
