// The legacy walker: finds the material table by its class record, derives
// slot-base candidates (directly from the second material, or by a probe read
// of the layers), reads the model section with each candidate until one reads
// through, and fills the raw parse result from that read.
//
// Sections: major version; anchor search; candidates; trial read; filling.
#include <algorithm>
#include <cstring>
#include <limits>
#include <regex>
#include <stdexcept>
#include <unordered_map>

#include "openskp/Header.h"
#include "openskp/LegacyArchive.h"
#include "openskp/RawParse.h"
#include "openskp/ZipContainer.h"

namespace openskp {
namespace {

// Objects in the archive refer to earlier ones by slot number, and reading starts in the middle,
// so the slot of the first record has to be worked out. parse_legacy_archive reads the header
// version and hands the image to Walk, which takes the major version and the anchor to the
// candidates and runs ReadTrial for one base after another. Each trial has its own LegacyArchive,
// so a failed one leaves nothing behind. Fill then copies the first trial that reads through into
// the raw result.
constexpr std::uint64_t kVersionScanBytes = 96;
// Stand-alone base for reads made before the real one is known. It lies one above kCandidateMax,
// so slots handed out under it cannot collide with an accepted candidate.
constexpr std::uint64_t kProbeBase = 1048576;
constexpr std::int64_t kCandidateMax = 1048575;
constexpr std::size_t kCandidatesTried = 64;
constexpr std::uint32_t kMaterialsMax = 100000;
constexpr std::uint32_t kLayersMax = 100000;
constexpr std::uint64_t kDefinitionsMax = 1000000;
constexpr std::uint64_t kRootEntitiesMax = 5000000;

// ---- Major version -------------------------------------------------------------

std::int32_t MajorVersion(ByteView image) {
    // Zero bytes are dropped so that text in two-byte characters reads like ASCII: 7B 00 31 00 37
    // 00 2E 00 becomes "{17.", which gives 17.
    std::string text;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(image.size(), kVersionScanBytes); ++i) {
        if (image[i] != 0) text += static_cast<char>(image[i]);
    }
    static const std::regex pattern(R"(\{(\d+)\.)", std::regex::ECMAScript);
    std::smatch match;
    if (!std::regex_search(text, match, pattern)) throw std::invalid_argument("invalid stoi argument");
    std::int64_t value = 0;
    for (const char digit : match[1].str()) {
        value = value * 10 + (digit - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) throw std::out_of_range("stoi argument out of range");
    }
    return static_cast<std::int32_t>(value);
}

// ---- Anchor search --------------------------------------------------------------

bool ClassRecordAt(ByteView image, std::uint64_t at, std::string_view name) {
    // An MFC class record is FF FF, a two-byte schema, a two-byte name length and the name. The
    // schema is not compared. The caller must make sure that 6 bytes plus the name lie inside the
    // image.
    return image[at] == 0xFF && image[at + 1] == 0xFF && read_u16(image, at + 4) == name.size() &&
           std::memcmp(image.data() + at + 6, name.data(), name.size()) == 0;
}

struct Anchor {
    std::uint64_t start = 0;
    std::uint32_t materials = 0;
};

// CMaterial is searched through the whole image first, and CLayer only when no usable CMaterial
// record turns up. The material count sits in the four bytes before its record, so a match closer
// to the start than that is not usable. A count over the limit throws instead of moving on to the
// next match.
Anchor FindAnchor(ByteView image, std::int32_t major) {
    const std::uint64_t size = image.size();
    for (std::uint64_t h = 0; h + 15 < size; ++h) {
        if (!ClassRecordAt(image, h, "CMaterial")) continue;
        if (h < 4) break;
        const std::uint32_t count = read_u32(image, h - 4);
        if (count > kMaterialsMax) throw std::runtime_error("implausible material count");
        return Anchor{h, count};
    }
    for (std::uint64_t p = 0; p + 12 < size; ++p) {
        // Steps back over what is read ahead of the first layer: two 32-bit numbers and, from
        // major version 17, one byte between them, so 8 or 9 bytes.
        if (ClassRecordAt(image, p, "CLayer")) return Anchor{p - (major < 17 ? 8u : 9u), 0};
    }
    throw std::runtime_error("no CMaterial or CLayer class record found");
}

// next_slot and slot_base start out equal, so numbering begins at the base itself; both candidate
// calculations count on this.
LegacyArchive ArchiveAt(ByteView image, std::int32_t major, std::uint64_t start, std::uint64_t base) {
    LegacyArchive archive(image, major);
    archive.cursor = start;
    archive.next_slot = base;
    archive.slot_base = base;
    return archive;
}

void SkipVersionByte(LegacyArchive& archive) {
    if (archive.major_version < 17) return;
    if (archive.cursor >= archive.reader.size()) throw std::out_of_range("legacy archive truncated");
    archive.cursor += 1;
}

// ---- Candidates -------------------------------------------------------------------

std::vector<std::uint64_t> DirectCandidate(ByteView image, std::int32_t major, const Anchor& anchor) {
    LegacyArchive archive = ArchiveAt(image, major, anchor.start, kProbeBase);
    archive.read_object("CMaterial");
    // After the first material comes the tag of the second, which names its class by slot with the
    // top bit set. The class record was the first thing read, so its slot is the base: tag 0x8007
    // gives 7. FFFF opens a new class and a tag below 0x8000 is no class reference, so neither can
    // tell the base.
    const std::uint16_t tag = read_u16(image, archive.cursor);
    if (tag < 0x8000 || tag == 0xFFFF) throw std::runtime_error("cannot bootstrap the slot base");
    return {static_cast<std::uint64_t>(tag & 0x7FFF)};
}

// Serves files with fewer than two materials, where no second material tag gives the base. Layers
// are read under kProbeBase, and the reference after them, which carries a real slot number, is
// taken to point at one of them. Each layer thus yields one possible base, in file order.
std::vector<std::uint64_t> ProbeCandidates(ByteView image, std::int32_t major, const Anchor& anchor) {
    LegacyArchive archive = ArchiveAt(image, major, anchor.start, kProbeBase);
    for (std::uint32_t i = 0; i < anchor.materials; ++i) archive.read_object("CMaterial");
    archive.take_u32();
    SkipVersionByte(archive);
    const std::uint32_t layers = archive.take_u32();
    if (layers == 0 || layers > kLayersMax) throw std::runtime_error("implausible layer count in base probe");
    std::vector<std::uint64_t> layer_slots;
    for (std::uint32_t i = 0; i < layers; ++i) layer_slots.push_back(archive.read_object("CLayer").slot);
    const LegacyRef probe_anchor = archive.read_object();
    if (probe_anchor.class_name != "premodel") {
        throw std::runtime_error("base probe: anchor resolved to " + probe_anchor.class_name);
    }
    std::vector<std::uint64_t> candidates;
    for (const std::uint64_t slot : layer_slots) {
        // A layer is as far from the probe base as from the real one. With the anchor at slot 30
        // and a layer read at 1048580, the distance is 4 and the base is 30 - 4 = 26. The
        // arithmetic is signed because a wrong pairing can fall below zero.
        const std::int64_t c = static_cast<std::int64_t>(probe_anchor.slot) + static_cast<std::int64_t>(kProbeBase) -
                               static_cast<std::int64_t>(slot);
        if (c >= 1 && c <= kCandidateMax && candidates.size() < kCandidatesTried) {
            candidates.push_back(static_cast<std::uint64_t>(c));
        }
    }
    return candidates;
}

// ---- Trial read --------------------------------------------------------------------

struct SlotObject {
    std::uint64_t slot = 0;
    // May be null for a material. ReadLayerAt stores a layer only if it has an object, and Fill
    // dereferences layers relying on that.
    std::shared_ptr<LegacyObject> object;
};

struct Trial {
    LegacyArchive archive;
    std::vector<SlotObject> materials;
    std::vector<SlotObject> layers;
    std::vector<LegacyRef> root;
};

// Returns false with the cursor unmoved when the tag is not accepted, so the caller can read the
// same bytes as something else. A null tag is consumed and gives true without adding a layer.
bool ReadLayerAt(LegacyArchive& archive, std::vector<SlotObject>& layers, bool (*accept)(std::uint16_t, std::uint64_t),
                 std::uint64_t layer_class) {
    const std::uint16_t tag = read_u16(archive.reader, archive.cursor);
    if (tag == 0) {
        archive.cursor += 2;
        return true;
    }
    if (!accept(tag, layer_class)) return false;
    const LegacyRef layer = archive.read_object("CLayer");
    if (layer.object) layers.push_back({layer.slot, layer.object});
    return true;
}

std::optional<std::uint64_t> ClassSlot(const LegacyArchive& archive, const std::string& name) {
    const auto found = archive.class_slots.find(name);
    if (found == archive.class_slots.end()) return std::nullopt;
    return found->second;
}

std::uint64_t ResyncedCount(LegacyArchive& archive, std::uint64_t maximum, const char* failure) {
    const std::uint64_t at = archive.cursor;
    const std::uint64_t count = archive.take_u32();
    if (count <= maximum) return count;
    // The search starts where the count was expected, not behind it, since the four bytes just
    // taken may not have been the count.
    const auto found = archive.resync_count(at, maximum);
    if (!found) throw std::runtime_error(failure);
    return *found;
}

Trial ReadTrial(ByteView image, std::int32_t major, const Anchor& anchor, std::uint64_t base) {
    Trial trial{ArchiveAt(image, major, anchor.start, base), {}, {}, {}};
    LegacyArchive& archive = trial.archive;
    for (std::uint32_t i = 0; i < anchor.materials; ++i) {
        const LegacyRef material = archive.read_object("CMaterial");
        trial.materials.push_back({material.slot, material.object});
    }
    archive.take_u32();
    SkipVersionByte(archive);
    const std::uint32_t layers = archive.take_u32();
    if (layers > kLayersMax) throw std::runtime_error("invalid layer count");
    const auto any_class = [](std::uint16_t tag, std::uint64_t) { return tag == 0xFFFF || (tag & 0x8000) != 0; };
    // Counts stored layers, not tags: with a count of 3 and one null tag among them, the loop
    // still goes on to a third real layer.
    while (trial.layers.size() < layers && archive.remaining() >= 2) {
        if (!ReadLayerAt(archive, trial.layers, any_class, 0)) break;
    }
    // Takes layers beyond the stated count while the tag repeats the CLayer class, for example
    // 0x8009 for class slot 9. A class slot above 0x7FFF does not fit in such a tag, so the pass
    // is skipped.
    if (const auto layer_class = ClassSlot(archive, "CLayer"); layer_class && *layer_class <= 0x7FFF) {
        const auto layer_tag = [](std::uint16_t tag, std::uint64_t c) { return tag == (c | 0x8000); };
        while (archive.remaining() >= 2) {
            if (!ReadLayerAt(archive, trial.layers, layer_tag, *layer_class)) break;
        }
    }
    // Puts the candidate base to the test: under a wrong base this reference usually lands on
    // something other than a layer, and the exception sends Walk on to the next candidate.
    if (archive.read_object().class_name != "CLayer") throw std::runtime_error("definition anchor is not a layer");

    const std::uint64_t definitions = ResyncedCount(archive, kDefinitionsMax, "invalid definition count");
    for (std::uint64_t i = 0; i < definitions; ++i) archive.read_object("CComponentDefinition");
    const auto definition_class = ClassSlot(archive, "CComponentDefinition");
    constexpr std::string_view kDefinitionName = "CComponentDefinition";
    while (archive.remaining() >= 2) {
        const std::uint16_t tag = read_u16(image, archive.cursor);
        const bool class_ref = definition_class && *definition_class <= 0x7FFF && tag == (*definition_class | 0x8000);
        // 26 is the 6-byte record head plus the 20 letters of the name, which keeps the comparison
        // inside the image.
        const bool new_class = tag == 0xFFFF && archive.remaining() >= 26 &&
                               std::memcmp(image.data() + archive.cursor + 6, kDefinitionName.data(),
                                           kDefinitionName.size()) == 0;
        if (!class_ref && !new_class) break;
        archive.read_object();
    }
    const std::uint64_t roots = ResyncedCount(archive, kRootEntitiesMax, "implausible root entity count");
    trial.root = archive.read_entity_list(roots, true);
    return trial;
}

// ---- Filling the raw result --------------------------------------------------------------

struct ImageBudget {
    std::uint64_t limit = 0;
    std::uint64_t used = 0;
};

std::shared_ptr<RawMaterial> MakeMaterial(const LegacyObject& m, const LegacySlotMap& slots, ImageBudget& budget) {
    auto material = std::make_shared<RawMaterial>();
    material->name = m.name;
    material->red = m.red;
    material->green = m.green;
    material->blue = m.blue;
    material->alpha = m.alpha;
    const double opacity = 1.0 - m.transparency;
    material->opacity = opacity > 1.0 ? 1.0 : (opacity < 0.0 ? 0.0 : opacity);
    material->colorize = m.colorize;
    material->colorize_type = m.colorize ? 1 : 0;
    if (m.texture_image == 0) return material;
    RawTexture texture;
    texture.file_name = m.texture_file_name;
    texture.scale_x = m.texture_scale_x;
    texture.scale_y = m.texture_scale_y;
    if (const LegacySlot* found = slots.find(m.texture_image); found != nullptr && found->object) {
        const Bytes& bytes = found->object->dib_bytes;
        // The first test keeps the subtraction from wrapping. With a limit of 100 and 70 used, 30
        // more bytes pass and 31 throw. An image shared by two materials is charged twice.
        if (budget.used > budget.limit || bytes.size() > budget.limit - budget.used) {
            throw std::runtime_error("legacy image bytes exceed the " + std::to_string(budget.limit) +
                                     "-byte budget of this file");
        }
        budget.used += bytes.size();
        charge_read_cost(bytes.size(), ParseStage::legacy_walk);
        texture.image_bytes = bytes;
    }
    if (texture.file_name.empty()) {
        // 0x89 is the first byte of the PNG signature. Other content, and a texture whose image
        // was not found, gets ".jpg".
        const bool png = texture.image_bytes && texture.image_bytes->size() >= 4 && (*texture.image_bytes)[0] == 0x89;
        texture.file_name = m.name + (png ? ".png" : ".jpg");
    }
    material->texture = std::move(texture);
    return material;
}

void Fill(const Trial& trial, RawParsed& raw, const ParseOptions& options, std::uint64_t image_budget,
          std::uint64_t image_size) {
    LoopUseBudget uses{legacy_loop_use_limit(image_size), 0};
    const LegacySlotMap& slots = trial.archive.slots;
    ImageBudget budget{image_budget, 0};
    for (const SlotObject& entry : trial.materials) {
        if (!entry.object) continue;
        auto material = MakeMaterial(*entry.object, slots, budget);
        const std::string name = material->name;
        // Of two materials with the same name the later one replaces the earlier here, while
        // names_by_id keeps an entry for both slots.
        raw.materials_by_name.insert_or_assign(name, std::move(material));
        raw.names_by_id.insert_or_assign(static_cast<std::int64_t>(entry.slot), name);
    }
    for (const SlotObject& entry : trial.layers) {
        const LegacyObject& l = *entry.object;
        raw.layer_names.insert_or_assign(static_cast<std::int64_t>(entry.slot), l.name);
        raw.layer_colors.insert_or_assign(l.name, RawRgb{static_cast<std::uint8_t>(l.red & 0xFF),
                                                         static_cast<std::uint8_t>(l.green & 0xFF),
                                                         static_cast<std::uint8_t>(l.blue & 0xFF)});
        raw.layer_flags.insert_or_assign(l.name, l.element_flag != 0);
    }
    add_default_layer_style(raw);

    // Needs a pass of its own: a definition may come up in the slot map before the CImage that
    // uses it, and flag_c depends on the full set.
    std::unordered_map<std::uint64_t, bool> image_definitions;
    for (const auto& [slot, entry] : slots) {
        if (!entry.is_class && entry.object && entry.class_name == "CImage") {
            image_definitions[entry.object->definition] = true;
        }
    }
    for (const auto& [slot, entry] : slots) {
        if (entry.is_class || !entry.object || entry.class_name != "CComponentDefinition") continue;
        const LegacyObject& d = *entry.object;
        RawDefinition definition;
        definition.guid = d.guid;
        definition.name = d.name;
        definition.flag_a = d.definition_flag_a;
        definition.flag_b = d.definition_flag_b;
        definition.flag_c = image_definitions.contains(slot);
        collect_legacy_entities(d.children, slots, definition.entities, uses);
        raw.definitions.insert_or_assign(static_cast<std::int64_t>(slot), std::move(definition));
    }
    collect_legacy_entities(trial.root, slots, raw.root.entities, uses);

    const std::uint64_t count = raw.definitions.size();
    report_progress(options, ParseStage::legacy_defs, count, count);
    log_message(options, 1, "Parse complete: " + std::to_string(count) + " defs");
}

RawParsed Walk(ByteView image, const ParseOptions& options, std::uint64_t image_budget, RawParsed raw) {
    const std::int32_t major = MajorVersion(image);
    const Anchor anchor = FindAnchor(image, major);
    const std::vector<std::uint64_t> candidates =
        anchor.materials >= 2 ? DirectCandidate(image, major, anchor) : ProbeCandidates(image, major, anchor);
    std::exception_ptr last_failure;
    for (const std::uint64_t base : candidates) {
        std::optional<Trial> trial;
        try {
            trial.emplace(ReadTrial(image, major, anchor, base));
        } catch (const ReadTooLarge&) {
            throw;
        } catch (const std::exception&) {
            // Overwritten by each failure, so the error that finally surfaces belongs to the last
            // candidate tried.
            last_failure = std::current_exception();
            continue;
        }
        // Stays outside the try block: raw is filled in place, and going on to another base after
        // a partial fill would mix the results of two candidates.
        Fill(*trial, raw, options, image_budget, image.size());
        return raw;
    }
    if (last_failure) std::rethrow_exception(last_failure);
    throw std::runtime_error("no viable slot base candidate");
}

}  // namespace

RawParsed parse_legacy_archive(ByteView image, const ParseOptions& options) {
    return parse_legacy_archive(image, options, kZipInflationBudget);
}

RawParsed parse_legacy_archive(ByteView image, const ParseOptions& options, std::uint64_t image_budget) {
    log_message(options, 1, "Parsing legacy MFC container (" + std::to_string(image.size()) + " bytes)");
    RawParsed raw;
    // Read before the try block, so an exception from the header reaches the caller without being
    // wrapped.
    raw.version = read_header_version(image);
    try {
        return Walk(image, options, image_budget, std::move(raw));
    } catch (const SkpParseError&) {
        throw;
    } catch (...) {
        throw SkpParseError("legacy .skp parse failed", ParseStage::legacy_walk, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, std::current_exception());
    }
}

}  // namespace openskp
