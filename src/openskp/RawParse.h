// The raw parse of one .skp image: header check and routing (a legacy archive
// goes to the legacy walker), then for a ZIP container the side entries, the
// top-level records of "model.dat" with their scanners, units, scenes, linear
// dimensions and the default layer. Progress (stage tlv_walk) after every
// 500th record and the last; log lines "Parsing buffer (N bytes)" and
// "Parse complete: N defs".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "openskp/ByteReader.h"
#include "openskp/ParseError.h"
#include "openskp/RawParsed.h"

namespace openskp {

// One top-level record of the model data: where its tag starts and its
// payload length (it occupies 6 + length bytes).
struct RecordSpan {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Records back to back in [start, end); one running past `end` ends the list.
std::vector<RecordSpan> split_records(ByteView model_data, std::uint64_t start, std::uint64_t end);

// Charges a read budget of the image's size (ReadBudget.h) unless the caller
// installed one; past it ReadTooLarge ends the parse.
// Throws SkpParseError: "Not a valid SketchUp file (bad header magic)" (stage
// header); the container's own errors and "model.dat not found in ZIP
// container" (stage zip_extract); "Failed while processing top-level record"
// (stage tlv_walk, with the record's index, count, tag and offset and the
// caught exception as cause) for anything else thrown while scanning a record.
// A too-long scene layer id and a style variant beyond int64 leave as the
// standard exceptions they are.
RawParsed parse_raw_buffer(ByteView image, const ParseOptions& options);

// Runs the work on top-level record `index` of `count` (at `offset` of the
// model data) inside the record error wrapper: an SkpParseError passes
// unchanged; any other exception becomes SkpParseError "Failed while processing
// top-level record" (stage tlv_walk, the record's index, count, the tag the work
// has set so far (empty before that) and offset, the exception as cause).
void run_record_guarded(std::uint64_t index, std::uint64_t count, std::uint64_t offset,
                        const std::function<void(std::string& tag)>& work);

// The default layer "Layer0" in grey 0x88 and unflagged, unless the file
// styles a layer of that name itself. Both container kinds end with it.
void add_default_layer_style(RawParsed& raw);

// The legacy archive walker (the older container kind).
RawParsed parse_legacy_archive(ByteView image, const ParseOptions& options);

}  // namespace openskp
