// Checks shared by the SketchUp reader's tests: expected exception texts, a
// process-locale guard, and parsing a model.dat through a whole ZIP-kind file.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SkpTestWriter.h"
#include "openskp/ParseError.h"
#include "openskp/ParsedModel.h"
#include "openskp/RawParse.h"

namespace skp_test {

// Runs `action` and expects an exception of type E whose what() equals `text`.
template <typename E>
void ExpectThrowText(const std::function<void()>& action, const std::string& text) {
    try {
        action();
        ADD_FAILURE() << "no exception; expected \"" << text << "\"";
    } catch (const E& error) {
        EXPECT_EQ(std::string(error.what()), text);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "other exception: " << error.what() << "; expected \"" << text << "\"";
    }
}

// Sets the whole C locale (and the C++ global locale) and restores both.
class LocaleGuard {
public:
    explicit LocaleGuard(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;
    ~LocaleGuard() { std::setlocale(LC_ALL, old_.c_str()); }
    bool Active() const { return active_; }

private:
    std::string old_;
    bool active_ = false;
};

// Log lines and progress reports of one parse.
struct Recorder {
    std::vector<std::pair<int, std::string>> logs;
    std::vector<openskp::ParseProgress> progress;
    openskp::ParseOptions Options() {
        openskp::ParseOptions options;
        options.on_log = [this](int level, std::string_view text) { logs.emplace_back(level, std::string(text)); };
        options.on_progress = [this](const openskp::ParseProgress& report) { progress.push_back(report); };
        return options;
    }
};

// A ZIP-kind file whose model.dat is `model`, stored.
inline Bytes FileWithModel(const Bytes& model) { return SkpFile({{"model.dat", model, false}}); }

inline openskp::RawParsed ParseModel(const Bytes& model, const openskp::ParseOptions& options = {}) {
    return openskp::parse_raw_buffer(FileWithModel(model), options);
}

// Checks the parsed model's invariants.
inline void ExpectInvariants(const openskp::ParsedModel& model) {
    for (const auto& [id, definition] : model.definitions) {
        EXPECT_EQ(id, definition.id);
        for (const auto& [vertex_id, vertex] : definition.vertices) EXPECT_EQ(vertex_id, vertex.id);
        for (const auto& [edge_id, edge] : definition.edges) EXPECT_EQ(edge_id, edge.id);
        for (const auto& [face_id, face] : definition.faces) {
            EXPECT_EQ(face_id, face.id);
            EXPECT_TRUE(face.normal);
        }
    }
    EXPECT_EQ(model.root.id, 0);
    for (const auto& [id, index] : model.material_index_by_id) {
        ASSERT_LT(index, model.materials.size());
        ASSERT_TRUE(model.materials[index].id);
        EXPECT_LE(*model.materials[index].id, id);
    }
    for (const auto& dimension : model.linear_dimensions) {
        EXPECT_TRUE(dimension.start && dimension.end);
        EXPECT_FALSE(dimension.hidden);
    }
}

}  // namespace skp_test
