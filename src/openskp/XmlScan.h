// Hand-written scanners for the few XML shapes the side entries are read
// with. Each gives exactly what the ECMAScript pattern in its comment gives
// under std::regex (case-insensitive, first match anywhere), but in linear time
// and constant stack. Names carry an optional `[A-Za-z_][\w.-]*:` prefix;
// letters are folded as ASCII only; \s is space, \t, \n, \v, \f, \r.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace openskp {

// "<(?:[A-Za-z_][\w.-]*:)?NAME\b([^>]*)>" (needs_close) or without the final
// ">" (then group 1 may run to the end): group 1 of the first match. `name`
// is given in lower case.
std::optional<std::string_view> find_xml_element(std::string_view text, std::string_view name, bool needs_close);

// "(?:^|\s)NAME\s*=\s*[\"']([^\"']*)[\"']": group 1 of the first match,
// not decoded. `name` is a plain identifier, any case.
std::optional<std::string_view> find_xml_attribute(std::string_view attributes, std::string_view name);

struct XmlItem {
    std::string_view attributes;  // group 1
    std::string_view body;        // group 2
};
// Every non-overlapping match, in text order, of
// "<(?:P:)?item\b([^>]*)>([\s\S]*?)</(?:P:)?item>".
std::vector<XmlItem> find_xml_items(std::string_view text);

// "<(?:P:)?variant[^>]*>\s*(-?\d+)": group 1 of the first match.
std::optional<std::string_view> find_xml_variant_integer(std::string_view text);

}  // namespace openskp
