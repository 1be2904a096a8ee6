// Scripts run by the built program: the headless background run with its exit codes and
// log, and the start-up script of a window run with a snapshot.
#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "ProcessRunner.h"

namespace {

using apptest::Isolated;
using apptest::ProcessOptions;
using apptest::ReadFile;
using apptest::RunZeltrav;
using apptest::TempFolder;

std::filesystem::path WriteScript(const TempFolder& folder, const std::string& name, const std::string& text) {
    const auto path = folder / name;
    std::ofstream(path) << text;
    return path;
}

ProcessOptions Background(const TempFolder& folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--background");
    auto options = Isolated(folder, std::move(arguments));
    options.timeout = std::chrono::seconds(30);
    return options;
}

TEST(BackgroundRun, AScriptThatEndsWellExitsZeroAndPrintsToStandardOutput) {
    TempFolder folder;
    const auto script = WriteScript(folder, "ok.py", "import zeltrav\nprint('hi')\nprint(type(zeltrav.active_model()).__name__)\n");
    const auto result = RunZeltrav(Background(folder, {"--run-script", script.string()}));
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, "hi\nModel\n");
    EXPECT_EQ(result.standard_error.find("hi"), std::string::npos) << result.standard_error;
}

// A background run wrote what its script printed to standard error inside a log entry, so
// "> out.txt" caught nothing, and a failing script's traceback came twice (in that entry
// and in the error entry). Printed text now goes to standard output as printed, the
// script's own standard error to standard error, and the traceback once.
TEST(BackgroundRun, AFailingScriptPrintsItsOutputAndItsTracebackOnce) {
    TempFolder folder;
    const auto script = WriteScript(folder, "bad.py",
                                    "import sys\nprint('before', end='')\nsys.stderr.write('warned\\n')\n"
                                    "raise ValueError('bad')\n");
    const auto result = RunZeltrav(Background(folder, {"--run-script", script.string()}));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.standard_output, "before");
    const auto count = [&](const std::string& text) {
        std::size_t found = 0;
        for (auto at = result.standard_error.find(text); at != std::string::npos;
             at = result.standard_error.find(text, at + 1)) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count("Traceback (most recent call last)"), 1u) << result.standard_error;
    EXPECT_EQ(count("ValueError: bad"), 1u) << result.standard_error;
    EXPECT_EQ(count("warned\n"), 1u) << result.standard_error;
    EXPECT_EQ(count("before"), 0u) << result.standard_error;
    EXPECT_LT(result.standard_error.find("warned"), result.standard_error.find("[background] [error] "))
        << result.standard_error;
}

TEST(BackgroundRun, FailuresExitOneWithTheErrorLogged) {
    TempFolder folder;
    const auto script = WriteScript(folder, "ok.py", "print('hi')\n");
    const auto raising = WriteScript(folder, "bad.py", "x = 1\nraise ValueError('bad')\n");
    const auto unreadable = WriteScript(folder, "broken.zelt", "not a project");
    const auto unknown = WriteScript(folder, "model.xyz", "x");
    std::filesystem::create_directories(folder / "empty-home");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string logged;  // in the error-level entry
        bool unusable_python = false;
    };
    const Case cases[] = {
        {"script raises", {"--run-script", raising.string()}, "ValueError: bad"},
        {"unknown model extension", {"--run-script", script.string(), unknown.string()},
         "Zeltrav opens .zelt projects and .skp SketchUp models, not .xyz files"},
        {"unreadable project", {"--run-script", script.string(), unreadable.string()}, "Invalid project size"},
        {"unusable Python home", {"--run-script", script.string()},
         "failed to get the Python codec of the filesystem encoding", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = Background(folder, c.arguments);
        if (c.unusable_python) {
            options.environment.emplace_back("ZELTRAV_TEST_PYTHON_PREFIX", (folder / "empty-home").string());
        }
        const auto result = RunZeltrav(options);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.standard_output, "");
        const auto error = result.standard_error.find("[background] [error] ");
        ASSERT_NE(error, std::string::npos) << result.standard_error;
        EXPECT_NE(result.standard_error.find(c.logged, error), std::string::npos) << result.standard_error;
    }
}

// A background run ends within a second of SIGTERM or SIGINT, also while its script sleeps
// in a blocking call or spins in a loop, and it ends by that signal.
TEST(BackgroundRun, SignalsEndARunningScript) {
    TempFolder folder;
    const auto sleeping = WriteScript(folder, "sleeping.py", "import time\ntime.sleep(100)\n");
    const auto spinning = WriteScript(folder, "spinning.py", "while True:\n    pass\n");
    for (const auto& script : {sleeping, spinning}) {
        for (const int signal_number : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(script.filename().string() + " " + std::to_string(signal_number));
            auto options = Background(folder, {"--run-script", script.string()});
            options.timeout = std::chrono::seconds(3);  // from the signal on
            options.while_running = [signal_number](int pid) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the script runs
                ::kill(pid, signal_number);
            };
            const auto result = RunZeltrav(options);
            EXPECT_EQ(result.signal, signal_number) << result.standard_error;
        }
    }
}

// The executable's own path is read into a buffer that grows until the name fits.
TEST(BackgroundRun, AProgramInAFolderWithAVeryLongPathStillStartsPython) {
    TempFolder folder;
    std::filesystem::path deep = folder.Path();
    while (deep.string().size() <= 300) deep /= std::string(60, 'd');
    std::filesystem::create_directories(deep);
    const auto program = deep / "zeltrav";
    std::error_code linked;
    std::filesystem::create_hard_link(ZELTRAV_BINARY, program, linked);
    if (linked) std::filesystem::copy_file(ZELTRAV_BINARY, program);
    const auto script = WriteScript(folder, "ok.py", "import sys\nprint(sys.flags.isolated)\n");
    const auto result = RunZeltrav(Background(folder, {"--run-script", script.string()}), program);
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, "1\n") << result.standard_error;
}

TEST(StartupScript, TheSnapshotFollowsOnlyAScriptThatRanWell) {
    TempFolder folder;
    const auto png = folder / "v.png";
    struct Case {
        const char* name;
        std::string script;
        int exit_code;
        bool written;
    };
    const Case cases[] = {
        {"good script", "import zeltrav\nzeltrav.active_model()\nprint('good')\n", 0, true},
        {"failing script", "raise RuntimeError('bad start')\n", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(png);
        const auto script = WriteScript(folder, "s.py", c.script);
        auto options = Isolated(folder, {"--run-script", script.string(), "--snapshot-viewport", png.string()});
        options.timeout = std::chrono::seconds(60);
        const auto result = RunZeltrav(options);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.standard_output;
        EXPECT_EQ(std::filesystem::exists(png), c.written);
        const std::string log = ReadFile(folder / "data" / "zeltrav.log");
        if (!c.written) {
            EXPECT_NE(log.find("RuntimeError: bad start"), std::string::npos) << log;
        }
    }
}

// The program froze for 150 s on time.sleep(150) and for good on
// threading.Event().wait(): its time limit stopped only bytecode. Run by the built
// program (headless and in the window, the limit set to 1 s for the test), both stop.
TEST(ScriptTimeLimit, TheProgramStopsAScriptBlockedInACall) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::string script;
        bool background;
    };
    const Case cases[] = {
        {"sleep, headless", "import time\ntime.sleep(150)\n", true},
        {"event wait, headless", "import threading\nthreading.Event().wait()\n", true},
        {"sleep, in the window", "import time\ntime.sleep(150)\n", false},
        {"event wait, in the window", "import threading\nthreading.Event().wait()\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto script = WriteScript(folder, "blocked.py", c.script);
        auto options = c.background ? Background(folder, {"--run-script", script.string()})
                                    : Isolated(folder, {"--run-script", script.string()});
        options.environment.emplace_back("ZELTRAV_TEST_SCRIPT_TIME_LIMIT_MS", "1000");
        options.timeout = std::chrono::seconds(30);  // a hang guard: the script stops after one second
        const auto result = RunZeltrav(options);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exit_code, 1) << result.standard_error;
        const std::string log = c.background ? result.standard_error : ReadFile(folder / "data" / "zeltrav.log");
        EXPECT_NE(log.find("KeyboardInterrupt: The script ran longer than 1 seconds and was stopped"), std::string::npos)
            << log;
    }
}

}  // namespace
