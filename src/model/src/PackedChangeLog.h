// A closed operation's change log as an undo history entry keeps it: one
// byte string instead of ordered maps, with ids written as small differences
// and the common payload records (vertices, guides, edges, edge uses, loops,
// faces) written field by field. Created entities keep only their after image
// and a slot whose after image equals its before image keeps it once. Records
// of the rare kinds (curves, definitions, placements, materials) and a units
// change stay whole beside the bytes. Unpacking gives back the log it was
// packed from, exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/src/ChangeLog.h"

namespace model::detail {

class ModelState;

class PackedChangeLog {
public:
    // What a packed log holds, counted in records.
    struct Counts {
        std::size_t slots = 0;
        std::size_t created_slots = 0;  // slots without a before image
        std::size_t memberships = 0;
        std::size_t created_contexts = 0;
    };

    PackedChangeLog() = default;
    // Packs a log whose after images are filled (ModelState::CaptureAfterImages);
    // costs what the log holds.
    explicit PackedChangeLog(const ChangeLog& log);
    // Packs `log` as if its after images had been captured from `now` (its units
    // and follow after values filled, ModelState::CaptureAfterSettings): the same
    // bytes, without copying every touched slot into the log first.
    PackedChangeLog(const ChangeLog& log, const ModelState& now);
    PackedChangeLog(const PackedChangeLog& other);
    PackedChangeLog& operator=(const PackedChangeLog& other);
    PackedChangeLog(PackedChangeLog&&) noexcept;
    PackedChangeLog& operator=(PackedChangeLog&&) noexcept;
    ~PackedChangeLog();

    // The log it was packed from; costs what the packed log holds.
    ChangeLog Unpack() const;
    // The same records in sorted vectors, for replaying in one direction: only
    // the images that direction puts back are decoded; the others are default
    // slots, present where the log has them (replay reads only their presence).
    // Costs what the packed log holds, with an allocation per kind of record
    // instead of per record.
    enum class Images : std::uint8_t { Before, After };
    FlatChangeLog UnpackFlat(Images decoded) const;
    // Read from the head of the bytes, without unpacking.
    Counts GetCounts() const;

private:
    struct Whole;  // units change and the images of rare kinds

    template <typename Log>
    void UnpackInto(Log& log, std::uint8_t decoded) const;
    // The after images are read from `now` where given, else from the log.
    void Pack(const ChangeLog& log, const ModelState* now);

    std::vector<std::uint8_t> bytes_;
    std::unique_ptr<Whole> whole_;
};

}  // namespace model::detail
