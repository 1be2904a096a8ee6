// The program as a user runs it under a display: the window it maps, closing it with
// SIGTERM, snapshots from the command line and their failures, where the log goes, the
// agent run's clean standard output, and the installed program.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "ProcessRunner.h"
#include "WindowFinder.h"

namespace {

using apptest::Isolated;
using apptest::ProcessOptions;
using apptest::ReadFile;
using apptest::RunZeltrav;
using apptest::TempFolder;

// Tests search for this inside the last line instead of comparing the whole line. Finding it there
// shows that the run shut down in order and logged nothing afterwards.
constexpr const char* kLastLogLine = "Shutting down the application logger.";

// Removes all trailing newlines first, so "a\nb\n\n" gives "b" and not an empty line. Text without
// a newline is returned whole, and empty text stays empty.
std::string LastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const auto newline = trimmed.rfind('\n');
    return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

// Pixels lie row by row from the top, four bytes each, without padding. At returns a pointer to
// the red byte, with green, blue and alpha after it. In a picture 960 wide, At(200, 5) starts at
// byte (5 * 960 + 200) * 4 = 20000. It doesn't check the range, so the size must be known first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Asking for 4 channels makes stb_image convert any input to RGBA, so `channels` only reports what
// the file had and isn't used. The pixels are copied into the vector before stb_image's buffer is
// freed.
std::optional<Picture> LoadPng(const std::filesystem::path& path) {
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (pixels == nullptr) return std::nullopt;
    Picture picture{width, height, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(width) * height * 4)};
    stbi_image_free(pixels);
    return picture;
}

// The backdrop lighter above the horizon than below it, and the red and green reference
// axes drawn across the ground from the origin.
void ExpectEmptyModelView(const std::filesystem::path& path) {
    // The trace names the picture, since several tests share this helper. A failed ASSERT leaves
    // only this function, and the calling test goes on.
    SCOPED_TRACE(path.string());
    const auto picture = LoadPng(path);
    ASSERT_TRUE(picture);
    // The size is asserted before any pixel is read, because the fixed positions below would lie
    // outside a smaller picture.
    ASSERT_EQ(picture->width, 960);
    ASSERT_EQ(picture->height, 640);
    // Row 5 is close to the top edge and row 600 close to the bottom of the 640 rows, so they fall
    // on either side of the horizon.
    const std::uint8_t* sky = picture->At(200, 5);
    EXPECT_GT(sky[2], 200);
    const std::uint8_t* ground = picture->At(200, 600);
    EXPECT_GT(sky[0] + sky[1] + sky[2], ground[0] + ground[1] + ground[2]);
    // The tolerance allows 179 to 203 for red and green and 186 to 210 for blue, which leaves room
    // for small differences in rendering.
    EXPECT_NEAR(ground[0], 191, 12);
    EXPECT_NEAR(ground[1], 191, 12);
    EXPECT_NEAR(ground[2], 198, 12);
    int red = 0;
    int green = 0;
    for (int y = 0; y < picture->height; ++y) {
        for (int x = 0; x < picture->width; ++x) {
            const std::uint8_t* p = picture->At(x, y);
            // A pixel counts only if one channel is strong and the other two are weak. The grey
            // ground has red near 191, above 150, but its green is far over 90, so it isn't
            // counted.
            if (p[0] > 150 && p[1] < 90 && p[2] < 90) ++red;
            if (p[1] > 100 && p[0] < 90 && p[2] < 90) ++green;
        }
    }
    // The axes are thin lines, so a minimum count is asked for instead of exact positions.
    EXPECT_GT(red, 200);
    EXPECT_GT(green, 200);
}

// SIGTERM must lead to an orderly end: exit code 0 with no signal reported, and the closing log
// line both in the file and on standard output.
TEST(ProgramWindow, OpensItsWindowAndClosesOnSigterm) {
    TempFolder folder;
    auto options = Isolated(folder, {});
    std::optional<apptest::MappedWindow> mapped;
    // RunZeltrav calls this on the test's own thread and returns only later, so writing to
    // `mapped` by reference needs no lock. Waiting for the window first makes sure the signal
    // meets a program that is already up.
    options.while_running = [&mapped](int pid) {
        mapped = apptest::FindWindowOf(pid, std::chrono::seconds(30));
        ::kill(pid, SIGTERM);
    };
    const auto result = RunZeltrav(options);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->name, "Zeltrav");
    EXPECT_EQ(mapped->width, 960);
    EXPECT_EQ(mapped->height, 640);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(LastLine(ReadFile(folder / "data" / "zeltrav.log")).find(kLastLogLine) != std::string::npos, true);
    EXPECT_NE(LastLine(result.standard_output).find(kLastLogLine), std::string::npos);
}

// A start-up script that sleeps holds the frame loop; SIGTERM once waited for the script
// (here 100 s). The run now ends by the signal within a second.
TEST(ProgramWindow, SigtermEndsARunWhoseFrameIsHeld) {
    TempFolder folder;
    const auto script = folder / "sleeping.py";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the program starts.
    std::ofstream(script) << "import time\ntime.sleep(100)\n";
    auto options = Isolated(folder, {"--run-script", script.string()});
    // If the run outlives this limit, the watchdog kills it and the result shows SIGKILL, so the
    // check for SIGTERM below fails.
    options.timeout = std::chrono::seconds(3);  // from the signal on
    options.while_running = [](int pid) {
        apptest::FindWindowOf(pid, std::chrono::seconds(30));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the script runs
        ::kill(pid, SIGTERM);
    };
    const auto result = RunZeltrav(options);
    // Unlike the idle window above, this run is expected to die by the signal itself and not to
    // return an exit code.
    EXPECT_EQ(result.signal, SIGTERM) << result.standard_output << result.standard_error;
}

// With --mcp the log moves to standard error, and standard output must stay empty to the last
// byte, since nothing was asked over the protocol.
TEST(ProgramWindow, AgentRunKeepsStandardOutputForTheProtocol) {
    TempFolder folder;
    auto options = Isolated(folder, {"--mcp"});
    // The program insists on a pipe here. The runner's usual input is /dev/null, which the second
    // run below uses to get the refusal.
    options.standard_input_pipe = true;
    options.while_running = [](int pid) {
        apptest::FindWindowOf(pid, std::chrono::seconds(30));
        ::kill(pid, SIGTERM);
    };
    const auto result = RunZeltrav(options);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_NE(result.standard_error.find("Application logger initialized."), std::string::npos);
    EXPECT_NE(LastLine(result.standard_error).find(kLastLogLine), std::string::npos);

    const auto refused = RunZeltrav(Isolated(folder, {"--mcp"}));  // standard input is no pipe
    EXPECT_EQ(refused.exit_code, 1);
    // The whole text is compared, so a refused start must print nothing else on standard error,
    // not even a log line.
    EXPECT_EQ(refused.standard_error, "zeltrav: MCP input must be a pipe\n");
}

// Runs the program twice, first with a viewport snapshot alone and then with both kinds. The view
// must look the same whether or not the interface is also captured.
TEST(ProgramSnapshots, ViewportAndInterfaceSnapshotsShowTheEmptyModel) {
    TempFolder folder;
    const auto alone = folder / "alone.png";
    const auto single = RunZeltrav(Isolated(folder, {"--snapshot-viewport", alone.string()}));
    // The program's output is attached to the check, because the exit code alone wouldn't say why
    // a snapshot failed.
    EXPECT_EQ(single.exit_code, 0) << single.standard_output << single.standard_error;
    ExpectEmptyModelView(alone);

    const auto viewport = folder / "v.png";
    const auto interface = folder / "u.png";
    const auto both = RunZeltrav(Isolated(folder, {"--snapshot-viewport", viewport.string(), "--snapshot-ui", interface.string()}));
    EXPECT_EQ(both.exit_code, 0) << both.standard_output << both.standard_error;
    ExpectEmptyModelView(viewport);
    // The interface snapshot has the window's frame over the view: the menu bar on top.
    const auto ui = LoadPng(interface);
    ASSERT_TRUE(ui);
    // Row 10 lies inside the menu bar. The dark values expected here, at most 26, 30 and 33, can't
    // come from the light backdrop that the plain view has near its top edge.
    const std::uint8_t* menu_bar = ui->At(300, 10);
    EXPECT_NEAR(menu_bar[0], 18, 8);
    EXPECT_NEAR(menu_bar[1], 22, 8);
    EXPECT_NEAR(menu_bar[2], 25, 8);
    const std::string log = ReadFile(folder / "data" / "zeltrav.log");
    const auto wrote_viewport = log.find("Wrote snapshot '" + viewport.string() + "'.");
    const auto wrote_interface = log.find("Wrote snapshot '" + interface.string() + "'.");
    ASSERT_NE(wrote_viewport, std::string::npos) << log;
    ASSERT_NE(wrote_interface, std::string::npos) << log;
    // The positions in the log show the order of writing: the viewport snapshot comes first,
    // although one run produces both.
    EXPECT_LT(wrote_viewport, wrote_interface);
}

// Whatever goes wrong, the run must end with code 1, write no picture and still close its log
// properly.
TEST(ProgramSnapshots, FailuresEndTheRunWithCodeOne) {
    TempFolder folder;
    const std::string script = (folder / "s.py").string();
    std::ofstream(script) << "print('hi')\n";
    const auto png = folder / "v.png";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;  // in standard output and the log; empty: none asked for
        bool unusable_python = false;  // the interpreter's home is an empty folder
    };
    // The missing folder is named in full, so the message can be compared without knowing the
    // temporary path. The last case has both a script and a missing model, and asks only for the
    // common checks.
    const std::vector<Case> cases = {
        {"folder missing", {"--snapshot-viewport", "/nonexistent/v.png"},
         "Could not capture snapshot '/nonexistent/v.png': snapshot parent directory does not exist: /nonexistent"},
        {"model missing", {(folder / "missing.zelt").string(), "--snapshot-viewport", png.string()},
         "Could not load the model: Could not open project '" + (folder / "missing.zelt").string() +
             "': No such file or directory"},
        {"script with an unusable Python home", {"--run-script", script, "--snapshot-viewport", png.string()},
         "failed to get the Python codec of the filesystem encoding", true},
        {"script with a missing model", {(folder / "missing.zelt").string(), "--run-script", script}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one picture path. Removing it first ties the check for a missing picture
        // to the current run.
        std::filesystem::remove(png);
        auto options = Isolated(folder, c.arguments);
        // An existing but empty folder as the Python home leaves the interpreter without its
        // standard library, so it fails while starting and not in the script.
        if (c.unusable_python) {
            std::filesystem::create_directories(folder / "empty-home");
            options.environment.emplace_back("ZELTRAV_TEST_PYTHON_PREFIX", (folder / "empty-home").string());
        }
        const auto result = RunZeltrav(options);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.signal, 0);
        EXPECT_FALSE(std::filesystem::exists(png));
        const std::string log = ReadFile(folder / "data" / "zeltrav.log");
        EXPECT_NE(LastLine(log).find(kLastLogLine), std::string::npos);
        // The exit code, the absent picture and the end of the log have already been checked here;
        // only the search for a message is left out.
        if (c.message.empty()) continue;
        EXPECT_NE(result.standard_output.find(c.message), std::string::npos) << result.standard_output;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}

// A start-up file the SketchUp reader refuses: the user's message names the fault, the
// reader's stage details go only to the log.
TEST(ProgramLog, ReaderDetailsStayInTheLog) {
    TempFolder folder;
    // Any text will do as long as it lacks the header the reader looks for, so the refusal comes
    // at the first stage.
    std::ofstream(folder / "bad.skp") << "this is not a SketchUp model";
    const auto result = RunZeltrav(Isolated(folder, {(folder / "bad.skp").string(), "--snapshot-viewport",
                                                      (folder / "v.png").string()}));
    EXPECT_EQ(result.exit_code, 1);
    const std::string log = ReadFile(folder / "data" / "zeltrav.log");
    // Both searched texts end with a newline, which pins the end of the line. The reader's line
    // must carry "| stage=header", and the user's message must stop right after the fault.
    EXPECT_NE(log.find("SketchUp reader: Not a valid SketchUp file (bad header magic) | stage=header\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Could not load the model: failed to parse '" + (folder / "bad.skp").string() +
                       "': Not a valid SketchUp file (bad header magic)\n"),
              std::string::npos)
        << log;
}

// The program's own variable wins over XDG_DATA_HOME, which wins over HOME. The folder that holds
// the log must be open to its owner only.
TEST(ProgramLog, LogFolderFollowsTheEnvironmentAndIsPrivate) {
    TempFolder folder;
    const auto& t = folder.Path();
    struct Case {
        const char* name;
        // An empty optional removes the variable from the child, so a value set on the test
        // machine can't leak into the case.
        std::optional<std::string> own;
        std::optional<std::string> xdg;
        std::filesystem::path log;
    };
    // The first case sets both variables to different folders, and only the first may be used. The
    // last two expect the same file, because a relative XDG_DATA_HOME counts as not set.
    const std::vector<Case> cases = {
        {"own variable", (t / "d").string(), (t / "x").string(), t / "d" / "zeltrav.log"},
        {"data home", std::nullopt, (t / "x").string(), t / "x" / "zeltrav" / "zeltrav.log"},
        {"home", std::nullopt, std::nullopt, t / "h" / ".local" / "share" / "zeltrav" / "zeltrav.log"},
        // A relative XDG_DATA_HOME is ignored: nothing lands in the working folder.
        {"relative data home", std::nullopt, "rel", t / "h" / ".local" / "share" / "zeltrav" / "zeltrav.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessOptions options;
        options.arguments = {"--snapshot-viewport", (t / "v.png").string()};
        // The environment is spelled out here and not taken from Isolated, which sets the very
        // variables under test.
        options.environment = {{"HOME", (t / "h").string()}, {"ZELTRAV_DATA_DIR", c.own}, {"XDG_DATA_HOME", c.xdg}};
        options.working_directory = t;
        const auto result = RunZeltrav(options);
        EXPECT_EQ(result.exit_code, 0);
        ASSERT_TRUE(std::filesystem::exists(c.log));
        struct stat status {};
        ::stat(c.log.parent_path().c_str(), &status);
        // The mask keeps the permission bits and drops the file type. 0700 gives the owner full
        // access and nobody else any.
        EXPECT_EQ(status.st_mode & 0777u, 0700u);
        // The working directory is `t`, so a relative "rel" that was honoured would appear exactly
        // here. The layout file mustn't land there either.
        EXPECT_FALSE(std::filesystem::exists(t / "rel"));
        EXPECT_FALSE(std::filesystem::exists(t / "imgui.ini"));
        // The last two cases write to the same path. Without this removal the last one could pass
        // on the log left by the case before it.
        std::filesystem::remove_all(c.log.parent_path());
    }
}

// A data folder that can't be created must not stop the run: the log goes to the working directory
// and says why.
TEST(ProgramLog, WithoutUsableDataFolderTheWorkingDirectoryIsUsed) {
    TempFolder folder;
    // A plain file stands where a parent folder is needed, so creating "file/sub" fails with "Not
    // a directory", whatever rights the test user has.
    std::ofstream(folder / "file") << "not a folder";
    auto options = Isolated(folder, {"--snapshot-viewport", (folder / "v.png").string()});
    // Isolated has already set this variable. The child applies the entries in order and
    // overwrites, so this later value is the one it sees.
    options.environment.push_back({"ZELTRAV_DATA_DIR", (folder / "file" / "sub").string()});
    const auto result = RunZeltrav(options);
    EXPECT_EQ(result.exit_code, 0);
    const std::string log = ReadFile(folder / "zeltrav.log");
    EXPECT_NE(log.find("Writing logs and layout to the working directory: could not create the data directory: "
                       "Not a directory"),
              std::string::npos)
        << log;
}

// Installs the build into a temporary prefix and runs the program from there, which shows that it
// works from a place other than its build folder.
TEST(InstalledProgram, RunsFromItsPrefix) {
    TempFolder folder;
    const auto prefix = folder / "prefix";
    // The paths are quoted for the shell in case they contain spaces. Both output streams go to a
    // file, which the assertion below prints if the install fails.
    const std::string command = std::string("\"") + ZELTRAV_CMAKE + "\" --install \"" + ZELTRAV_BUILD_DIR +
                                "\" --prefix \"" + prefix.string() + "\" > \"" + (folder / "install.log").string() + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(folder / "install.log");
    for (const char* installed : {"bin/zeltrav", "share/zeltrav/icons/zeltrav-64.png", "share/applications/zeltrav.desktop",
                                  "share/icons/hicolor/256x256/apps/zeltrav.png", "share/mime/packages/zeltrav.xml"}) {
        EXPECT_TRUE(std::filesystem::exists(prefix / installed)) << installed;
    }
    // The extension module lands where the system interpreter looks under the prefix.
    const auto site = prefix / "lib/python3.11/dist-packages";
    // The file name carries the tag of CPython 3.11 on x86-64 Linux. An interpreter of another
    // version wouldn't load it, so this name and the folder above must change together.
    EXPECT_TRUE(std::filesystem::exists(site / "zeltrav.cpython-311-x86_64-linux-gnu.so"));
#ifndef __SANITIZE_ADDRESS__  // an instrumented extension needs the sanitizer runtime preloaded
    // The import runs in the system's Python, outside the program. A failed import or a failed
    // assert both make the command return something other than 0.
    const std::string import = "PYTHONPATH=\"" + site.string() +
                               "\" /usr/bin/python3 -c \"import zeltrav.geom; assert zeltrav.geom.Point3d(1).x == 1\"";
    EXPECT_EQ(std::system(import.c_str()), 0);
#endif
    const std::string entry = ReadFile(prefix / "share/applications/zeltrav.desktop");
    // In a desktop entry %f stands for one file path, so opening a file from the desktop passes it
    // as an argument.
    EXPECT_NE(entry.find("Exec=zeltrav %f"), std::string::npos);
    EXPECT_NE(entry.find("application/x-zeltrav-project"), std::string::npos);
    EXPECT_NE(entry.find("application/vnd.sketchup.skp"), std::string::npos);

    const auto png = folder / "installed.png";
    // The second argument replaces the default program with the installed one. The snapshot then
    // has to pass the same picture checks as the default one.
    const auto result = RunZeltrav(Isolated(folder, {"--snapshot-viewport", png.string()}), prefix / "bin" / "zeltrav");
    EXPECT_EQ(result.exit_code, 0) << result.standard_output << result.standard_error;
    ExpectEmptyModelView(png);
}

}  // namespace
