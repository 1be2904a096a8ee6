// One material of a ZIP-container file, read from its XML entry under
// "materials/" (name, colour, opacity, colorize settings, texture with its
// image bytes from the container). The XML is not parsed as a document: the
// first material, texture and image elements anywhere in the text are found
// and a fixed set of attributes read from them, with fixed fallbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "openskp/ByteReader.h"

namespace openskp {

class ZipContainer;

struct RawTexture {
    std::string file_name;  // as a rule without directory; may stay empty
    double scale_x = 0.0;
    double scale_y = 0.0;
    std::optional<Bytes> image_bytes;  // absent when no image was found
};

struct RawMaterial {
    std::string name;
    std::int32_t red = 128;  // not clamped here; the resolution keeps the low 8 bits
    std::int32_t green = 128;
    std::int32_t blue = 128;
    std::int32_t alpha = 255;
    double opacity = 1.0;  // within 0 .. 1 on the XML path
    bool colorize = false;
    std::int32_t colorize_type = 0;
    std::optional<RawTexture> texture;  // present whenever a texture element is
};

// The material of the entry `entry_name` whose text is `xml`; null when the text
// holds no material element. Texture bytes are looked up only as entries of the
// container (never as files): the named file beside the XML, else the first
// other non-.xml entry of its folder, else the image element's path (leading
// "." and "/" stripped) alone and then beside the XML. Limit errors of the
// extraction (SkpParseError) pass through.
std::shared_ptr<RawMaterial> parse_material_xml(const ZipContainer& container, const std::string& entry_name,
                                                std::string_view xml);

// The entity-decoded value of an attribute, or "" when it is missing.
std::string read_xml_attribute(std::string_view attributes, std::string_view name);
// Replaces &lt; &gt; &amp; &apos; &quot; and &#N; / &#xH; (as UTF-8) in one
// pass; a numeric reference beyond 32 bits and unknown names stay as written.
std::string decode_xml_entities(std::string_view text);
// The part after the last "/" (the whole name without one).
std::string entry_file_name(std::string_view entry_name);

}  // namespace openskp
