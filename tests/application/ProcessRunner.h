// Runs the zeltrav program as a child process, as a user would from a shell: chosen
// arguments (raw bytes), environment changes, working directory; collects both output
// streams and how it ended.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace apptest {

struct ProcessResult {
    int exit_code = -1;          // when it exited
    int signal = 0;              // when a signal ended it
    std::string standard_output;
    std::string standard_error;
};

struct ProcessOptions {
    std::vector<std::string> arguments;  // without the program name
    // Set (value) or removed (nullopt) in the child's environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::filesystem::path working_directory;  // empty: the test's own
    bool close_standard_output_early = false;  // the reader of standard output goes away at once
    bool standard_input_pipe = false;          // standard input is an open pipe (as for an agent)
    std::chrono::seconds timeout{60};
    // Called once the child runs, with its process id (for example to signal it later).
    std::function<void(int pid)> while_running;
};

// The installed or built program, unless `program` says otherwise.
ProcessResult RunZeltrav(const ProcessOptions& options, const std::filesystem::path& program = ZELTRAV_BINARY);

// A fresh empty folder under the test temporary directory, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);

// A run that sees nothing of the user's own environment: home, data folder (data/) and
// working directory inside `folder`; no profiler request.
ProcessOptions Isolated(const TempFolder& folder, std::vector<std::string> arguments);

}  // namespace apptest
