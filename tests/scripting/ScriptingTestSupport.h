// Shared pieces of the scripting tests: the process's one runtime (started on the main
// thread at first use, as the time limit needs), a headless document over an empty model,
// and a temporary folder for script files.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "document/Document.h"
#include "model/ModelBuilder.h"
#include "scripting/Runtime.h"

namespace scriptingtest {

inline std::unique_ptr<scripting::Runtime>& RuntimeSlot() {
    static std::unique_ptr<scripting::Runtime> runtime;
    return runtime;
}

inline scripting::Runtime& SharedRuntime() {
    auto& slot = RuntimeSlot();
    if (!slot) {
        auto started = scripting::Runtime::Start();
        if (!started) throw std::runtime_error("the runtime did not start: " + started.error().message);
        slot = std::move(*started);
    }
    slot->SetTimeLimit(std::nullopt);
    return *slot;
}

inline document::Document EmptyDocument() {
    auto model = model::ModelBuilder(4).Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return document::Document(std::move(*model), {});
}

class ScriptFolder {
public:
    ScriptFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("zeltrav-scripting-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScriptFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScriptFolder(const ScriptFolder&) = delete;
    ScriptFolder& operator=(const ScriptFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes `text` to `name` in the folder and returns its absolute path.
    std::filesystem::path Write(const std::string& name, const std::string& text) const {
        const auto file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::filesystem::path path_;
};

// The last line of a traceback (its text without trailing newlines).
inline std::string LastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const auto newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

}  // namespace scriptingtest

namespace scriptingtest {

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace scriptingtest
