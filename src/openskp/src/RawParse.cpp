// The raw-parse driver.
#include "openskp/RawParse.h"

#include <optional>

#include "openskp/Dimensions.h"
#include "openskp/EntityWalker.h"
#include "openskp/Header.h"
#include "openskp/ReadBudget.h"
#include "openskp/Scenes.h"
#include "openskp/SideEntries.h"
#include "openskp/TableScanners.h"
#include "openskp/Transforms.h"
#include "openskp/ZipContainer.h"

#include "FlatTlv.h"

namespace openskp {
namespace {

// Turns a file image into a RawParsed. A legacy container is handed to its own walker; otherwise
// the ZIP's material and style entries are read first, then model.dat is split into top-level
// records. Each record is built into a temporary flat tree, run through the table, position,
// transform and entity scanners, and dropped before the next one. WalkState carries what must
// outlive a single record, and scenes and linear dimensions are resolved from it after the last
// record. Default layer data goes in at the end, so values from the file take precedence.
constexpr std::uint64_t kHeaderSize = 6;
constexpr std::uint64_t kProgressEvery = 500;
constexpr std::int64_t kDefaultLayerId = 1;
constexpr const char* kDefaultLayerName = "Layer0";
constexpr std::uint8_t kDefaultLayerGrey = 0x88;

// Results gathered across records: a vertex position or transform found in one record may be
// needed for a dimension stored in another.
struct WalkState {
    VertexPositions positions;
    InstanceTransforms transforms;
    // The first "0702" node met in record order; once it is set, later records are not searched.
    std::optional<TlvNode> scene_node;
    bool keep_positions = true;  // only linear dimensions look positions up
};

// Fills raw and state from one top-level record, whose own node is the first in the flat tree. The
// tag is handed back as soon as it is known, so that run_record_guarded can name the record if a
// later scanner throws.
void ScanRecord(ByteView data, const RecordSpan& span, RawParsed& raw, WalkState& state, std::string& tag) {
    const std::uint64_t before = read_cost_used();
    detail::FlatTree tree;
    detail::BuildFlatTree(data, span.offset, span.offset + span.length + kHeaderSize, tree);
    // Covers just what building the tree has cost so far. The scene node charged further down is
    // not part of this amount, so its cost stays on the meter as long as the node is kept.
    const ReadCharge charge(read_cost_used() - before);  // given back once the record is scanned
    if (tree.empty()) return;
    const auto all = static_cast<std::uint32_t>(tree.size());
    const detail::FlatNode& record = tree.front();
    tag = tag_text(data, record.offset);
    detail::ScanLayersFlat(tree, 0, all, raw.layer_names);
    detail::ScanMaterialNamesFlat(tree, 0, all, raw.names_by_id);
    detail::ScanDefinitionsFlat(tree, 0, all, raw.definitions);
    detail::ScanVertexPositionsFlat(tree, 0, state.positions, state.keep_positions);
    detail::ScanInstanceTransformsFlat(tree, 0, state.transforms);
    if (!state.scene_node) {
        if (const std::uint32_t scene = detail::FindFlat(tree, 0, record.end, detail::Tag("0702"));
            scene != detail::kNoNode) {
            // The flat tree dies with this call, so the scene subtree is copied into a node that
            // owns its children and payload.
            TlvNode node = std::move(detail::MaterializeTree(tree, scene, tree[scene].end).front());
            charge_read_cost(tlv_tree_cost(node), ParseStage::tlv_walk);
            state.scene_node = std::move(node);
        }
    }
    // Starts at index 1 to leave out the record's own node; in an "F601" record everything below
    // it belongs to the root entities.
    if (record.tag == detail::Tag("F601")) detail::ScanEntitiesFlat(tree, 1, record.end, raw.root.entities);
}

// The number of records split_records finds, without keeping them.
std::uint64_t RecordCount(ByteView data, std::uint64_t start, std::uint64_t end) {
    std::uint64_t count = 0;
    // The test position <= end comes first because the subtraction is unsigned and would wrap if
    // start lay past end.
    for (std::uint64_t position = start; position <= end && end - position >= kHeaderSize; ++count) {
        const std::uint64_t length = read_u32(data, position + 2);
        if (length > end - position - kHeaderSize) break;
        position += kHeaderSize + length;
    }
    return count;
}

}  // namespace

// Stops at the first record whose length runs past end and keeps those before it. The stop
// conditions must match RecordCount, which supplies the exact reservation. With end at 20, a
// length of 14 at position 0 just fits, since 20 - 0 - 6 = 14; a length of 15 yields no record.
std::vector<RecordSpan> split_records(ByteView data, std::uint64_t start, std::uint64_t end) {
    std::vector<RecordSpan> records;
    records.reserve(static_cast<std::size_t>(RecordCount(data, start, end)));
    std::uint64_t position = start;
    while (position <= end && end - position >= kHeaderSize) {
        const std::uint64_t length = read_u32(data, position + 2);
        if (length > end - position - kHeaderSize) break;
        records.push_back(RecordSpan{position, length});
        position += kHeaderSize + length;
    }
    return records;
}

void run_record_guarded(std::uint64_t index, std::uint64_t count, std::uint64_t offset,
                        const std::function<void(std::string& tag)>& work) {
    std::string tag;  // empty until the work has read the record's own node
    try {
        work(tag);
    } catch (const SkpParseError&) {
        // Already carries its own stage and context, so it passes through unwrapped.
        throw;
    } catch (...) {
        // The original exception travels along as the current exception, next to the record's
        // index, tag and offset.
        throw SkpParseError("Failed while processing top-level record", ParseStage::tlv_walk, index, count, tag,
                            offset, std::nullopt, std::current_exception());
    }
}

void add_default_layer_style(RawParsed& raw) {
    // try_emplace leaves an existing entry alone, so a colour read from a layer material wins over
    // the default grey.
    raw.layer_colors.try_emplace(kDefaultLayerName, RawRgb{kDefaultLayerGrey, kDefaultLayerGrey, kDefaultLayerGrey});
    raw.layer_flags.try_emplace(kDefaultLayerName, false);
}

RawParsed parse_raw_buffer(ByteView image, const ParseOptions& options) {
    log_message(options, 1, "Parsing buffer (" + std::to_string(image.size()) + " bytes)");
    // The file's own budget, unless the caller installed one.
    std::optional<ReadBudget> budget;
    // Declared after the budget so that it is destroyed first: the thread's previous budget is
    // back in place before this one goes away.
    std::optional<ReadBudgetScope> budget_scope;
    if (!has_read_budget()) budget_scope.emplace(budget.emplace(image.size()));
    if (!has_skp_header(image)) {
        throw SkpParseError("Not a valid SketchUp file (bad header magic)", ParseStage::header);
    }
    if (is_legacy_container(image)) {
        log_message(options, 0, "Detected legacy MFC container; routing to legacy walker");
        return parse_legacy_archive(image, options);
    }
    RawParsed raw;
    raw.version = read_header_version(image);

    const ZipContainer container = ZipContainer::open(image);
    read_material_entries(container, raw);
    read_style_entries(container, raw);
    const auto model = extract_zip_entry(container, "model.dat");
    if (!model) throw SkpParseError("model.dat not found in ZIP container", ParseStage::zip_extract);
    const ByteView data = *model;

    // One "F401" record wraps the records of some files.
    std::uint64_t start = 0, end = data.size();
    // A count of 1 proves that the six header bytes exist and that the length fits, so data[0] and
    // the new end stay within the buffer. The count is tested first for that reason.
    if (RecordCount(data, start, end) == 1 && data[0] == 0xF4 && data[1] == 0x01) {
        start = kHeaderSize;
        end = start + read_u32(data, 2);
    }
    // Charged before split_records reserves its vector, so an excessive record count is refused
    // ahead of the allocation.
    charge_read_cost(RecordCount(data, start, end) * sizeof(RecordSpan), ParseStage::tlv_walk);
    const std::vector<RecordSpan> records = split_records(data, start, end);

    WalkState state;
    state.keep_positions = may_hold_linear_dimensions(data);
    const std::uint64_t count = records.size();
    for (std::uint64_t i = 0; i < count; ++i) {
        run_record_guarded(i, count, records[i].offset,
                           [&](std::string& tag) { ScanRecord(data, records[i], raw, state, tag); });
        // For 1200 records this reports 1, 501, 1001 and 1200.
        if (i % kProgressEvery == 0 || i + 1 == count) report_progress(options, ParseStage::tlv_walk, i + 1, count);
    }

    read_units_entry(container, raw, options);
    raw.scenes = read_scenes(state.scene_node ? &*state.scene_node : nullptr);
    // Has to follow the loop, because positions and transforms are complete only after the last
    // record.
    raw.linear_dimensions = scan_linear_dimensions(data, state.positions, state.transforms);

    raw.layer_names.try_emplace(kDefaultLayerId, kDefaultLayerName);
    add_default_layer_style(raw);
    log_message(options, 1, "Parse complete: " + std::to_string(raw.definitions.size()) + " defs");
    return raw;
}

}  // namespace openskp
