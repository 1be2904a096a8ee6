// The header every .skp image starts with: the magic FF FE FF 0E, then (within
// the first 512 bytes) a second marker FF FE FF, a length byte and the version
// as UTF-16LE, e.g. "{21.0.339}". Major version 20 or less is a legacy archive;
// everything else goes to the ZIP path. No byte past offset 511 is read and
// nothing here throws.
#pragma once

#include <string>

#include "openskp/ByteReader.h"

namespace openskp {

// At least 4 bytes starting FF FE FF 0E.
bool has_skp_header(ByteView bytes);
// The text from the first "{" through the first "}" after it, or "unknown".
std::string read_header_version(ByteView bytes);
// The magic is present and the major version (the integer between "{" and the
// first ".", strtol rules in the "C" locale, 32-bit) is at most 20.
bool is_legacy_container(ByteView bytes);

}  // namespace openskp
