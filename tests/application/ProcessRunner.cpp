/*
 * Starts a program with fork and execv, collects what it writes and reports how it ended, and
 * gives tests private folders to run it in. Pipes carry the streams: reader threads drain the
 * outputs while the calling thread waits for the child, because a child facing a full pipe would
 * block forever. A watchdog thread kills a child that runs too long. Isolated points the child's
 * environment into a TempFolder, which must outlive the run.
 */
#include "ProcessRunner.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace apptest {
namespace {

// Reads until end of file, which comes only when no process holds the write end any more. The
// parent must therefore close its own copies of the write ends.
void ReadAll(int fd, std::string& into) {
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
}

}  // namespace

// If the pipes can't be made, the result keeps its defaults: exit code -1 and signal 0.
ProcessResult RunZeltrav(const ProcessOptions& options, const std::filesystem::path& program) {
    int out_pipe[2];
    int err_pipe[2];
    int in_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0 || ::pipe(in_pipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::vector<std::string> argv_strings{program.string()};
    argv_strings.insert(argv_strings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    // These pointers lead into `argv_strings`, which must not change before execv. The list has to
    // end with a null pointer.
    for (auto& argument : argv_strings) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        if (options.standard_input_pipe) {
            ::dup2(in_pipe[0], STDIN_FILENO);
        } else {
            const int null_fd = ::open("/dev/null", O_RDONLY);
            ::dup2(null_fd, STDIN_FILENO);
        }
        // The child must drop the originals as well: with its own copy of in_pipe[1] open, its
        // standard input would never reach the end.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]}) ::close(fd);
        for (const auto& [name, value] : options.environment) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        // _exit leaves without running the exit handlers and buffers copied from the test process.
        // Code 126 means the folder change failed and 127 that execv did. A relative program path
        // is resolved after this change.
        if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ::close(in_pipe[0]);
    // With no reader left, the child's writes to standard output fail with SIGPIPE or EPIPE.
    if (options.close_standard_output_early) ::close(out_pipe[0]);

    ProcessResult result;
    std::thread out_reader;
    if (!options.close_standard_output_early) {
        out_reader = std::thread([&] { ReadAll(out_pipe[0], result.standard_output); });
    }
    std::thread err_reader([&] { ReadAll(err_pipe[0], result.standard_error); });
    // Runs to its end on this thread before the watchdog starts, so the timeout counts from its
    // return.
    if (options.while_running) options.while_running(pid);

    std::atomic<bool> finished = false;
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + options.timeout;
        while (!finished && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A killed child shows up as signal SIGKILL with exit code -1.
        if (!finished) ::kill(pid, SIGKILL);
    });
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    finished = true;
    watchdog.join();
    ::close(in_pipe[1]);
    // The readers are joined before the result is returned and before their descriptors are
    // closed.
    if (out_reader.joinable()) out_reader.join();
    err_reader.join();
    if (!options.close_standard_output_early) ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "zeltrav-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside `pattern`, which then holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    // Gives the owner back the rights a test may have removed. The error_code overloads keep the
    // destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
}

// A file that can't be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ProcessOptions Isolated(const TempFolder& folder, std::vector<std::string> arguments) {
    ProcessOptions options;
    options.arguments = std::move(arguments);
    // Entries are applied in order, so a caller can append a second value for a name and it wins.
    options.environment = {{"HOME", (folder / "home").string()},
                           {"ZELTRAV_DATA_DIR", (folder / "data").string()},
                           {"XDG_DATA_HOME", std::nullopt},
                           {"ZELTRAV_WAIT_FOR_TRACY", std::nullopt}};
    options.working_directory = folder.Path();
    return options;
}

}  // namespace apptest
