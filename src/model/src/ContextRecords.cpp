// Reading a context's plain records: each list walked once in list order,
// deleted slots skipped. A record of the wrong kind, or an edge use that does
// not exist, throws (the codecs turn that into their error). The four lists
// fill separate parts of the records, so a large context reads them at once
// on separate threads; a small one reads them in turn.
#include "model/ContextRecords.h"

#include <array>
#include <functional>
#include <future>
#include <stdexcept>

#include "model/src/ModelState.h"

namespace model {
namespace {

// Entries of a context's four lists from which the lists are read in parallel.
constexpr std::size_t kParallelEntries = 16384;

// The index the next record appended to `list` gets.
template <typename List>
std::uint32_t NextIndex(const List& list) {
    return static_cast<std::uint32_t>(list.size());
}

std::optional<EntityId> Optional(const detail::OptionalId& id) {
    if (!id) return std::nullopt;
    return *id;
}

// Reads one context of a live state into `out`.
class RecordsReader {
public:
    RecordsReader(const detail::ModelState& state, const detail::DrawingContextData& data, ContextRecords& out)
        : state_(state), data_(data), out_(out) {}

    void Read() {
        const std::array<void (RecordsReader::*)(), 4> parts = {&RecordsReader::Vertices, &RecordsReader::Edges,
                                                               &RecordsReader::Loops, &RecordsReader::Faces};
        const std::size_t entries = data_.List(detail::EntityList::Vertices).size() +
                                    data_.List(detail::EntityList::Edges).size() +
                                    data_.List(detail::EntityList::EdgeUses).size() +
                                    data_.List(detail::EntityList::Faces).size();
        if (entries < kParallelEntries) {
            for (const auto part : parts) (this->*part)();
            return;
        }
        std::array<std::future<void>, parts.size() - 1> later;
        for (std::size_t i = 1; i < parts.size(); ++i) later[i - 1] = std::async(std::launch::async, parts[i], this);
        std::exception_ptr failure;
        try {
            (this->*parts[0])();
        } catch (...) {
            failure = std::current_exception();
        }
        for (std::future<void>& part : later) {
            try {
                part.get();
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
    }

private:
    // Each live entry of `list` with its payload T.
    template <typename T, typename Visit>
    void Each(detail::EntityList list, Visit&& visit) const {
        for (const std::uint64_t id : data_.List(list)) {
            const detail::EntitySlot* slot = state_.FindLiveSlot(EntityId{id});
            if (slot != nullptr) visit(EntityId{id}, std::get<T>(slot->payload));
        }
    }

    void Vertices() {
        const std::size_t count = data_.List(detail::EntityList::Vertices).size();
        out_.vertex_ids.reserve(count);
        out_.positions.reserve(count);
        Each<detail::VertexData>(detail::EntityList::Vertices, [&](EntityId id, const detail::VertexData& vertex) {
            out_.vertex_ids.push_back(id);
            out_.positions.push_back(vertex.position);
        });
    }

    void Edges() {
        out_.edges.reserve(data_.List(detail::EntityList::Edges).size());
        Each<detail::EdgeData>(detail::EntityList::Edges, [&](EntityId id, const detail::EdgeData& edge) {
            out_.edges.push_back({id, edge.start, edge.end, Optional(edge.material), Optional(edge.curve),
                                  edge.soft != 0, edge.smooth != 0, edge.hidden != 0});
        });
    }

    void Loops() {
        out_.loops.reserve(data_.List(detail::EntityList::Loops).size());
        out_.edge_uses.reserve(data_.List(detail::EntityList::EdgeUses).size());
        Each<detail::LoopData>(detail::EntityList::Loops, [&](EntityId id, const detail::LoopData& loop) {
            ContextRecords::Loop& record = out_.loops.emplace_back(id, NextIndex(out_.edge_uses));
            for (const EntityId use : loop.edge_uses) {
                const detail::EntitySlot* slot = state_.FindSlot(use);
                if (slot == nullptr) throw std::out_of_range("a loop names an edge use that does not exist");
                const detail::EdgeUseData& edge_use = std::get<detail::EdgeUseData>(slot->payload);
                out_.edge_uses.push_back({edge_use.edge, edge_use.reversed != 0});
            }
            record.use_count = NextIndex(out_.edge_uses) - record.first_use;
        });
    }

    void Faces() {
        out_.faces.reserve(data_.List(detail::EntityList::Faces).size());
        out_.face_loops.reserve(data_.List(detail::EntityList::Faces).size());
        Each<detail::FaceData>(detail::EntityList::Faces, [&](EntityId id, const detail::FaceData& face) {
            ContextRecords::Face& record = out_.faces.emplace_back(id, NextIndex(out_.face_loops));
            out_.face_loops.insert(out_.face_loops.end(), face.loops.begin(), face.loops.end());
            record.loop_count = NextIndex(out_.face_loops) - record.first_loop;
            record.front_material = Optional(face.front_material);
            record.back_material = Optional(face.back_material);
            record.hidden = face.hidden != 0;
        });
    }

    const detail::ModelState& state_;
    const detail::DrawingContextData& data_;
    ContextRecords& out_;
};

}  // namespace

ContextRecords ReadContextRecords(const Entities& context) {
    ContextRecords out;
    const std::shared_ptr<detail::ModelState> state = context.GetModelState().lock();
    if (!state || context.GetIndex() >= state->contexts.size() || !state->contexts[context.GetIndex()].live) {
        return out;
    }
    RecordsReader(*state, state->contexts[context.GetIndex()], out).Read();
    return out;
}

}  // namespace model
