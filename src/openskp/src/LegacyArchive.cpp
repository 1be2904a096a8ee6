// The legacy archive walker. Archives of the older container kind are not read
// yet: every one is refused the way a failed walk is.
#include "openskp/RawParse.h"

namespace openskp {

RawParsed parse_legacy_archive(ByteView /*image*/, const ParseOptions& /*options*/) {
    throw SkpParseError("legacy .skp parse failed", ParseStage::legacy_walk);
}

}  // namespace openskp
