/*
 * Exercises the embedded Python interpreter from start to restart: its isolation from the
 * environment, its silence on the process streams, and which calls reach the model. The tests
 * share the runtime kept in RuntimeSlot(); SharedRuntime() returns it and starts one when the slot
 * is empty. Because an interpreter is a process-wide resource, two tests need a process in which
 * none has started yet, and they skip themselves otherwise. Anything meant to influence the start
 * must therefore be set before the first SharedRuntime() call.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>
#include <pybind11/embed.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include "ScriptingTestSupport.h"

namespace {

using scriptingtest::EmptyDocument;
using scriptingtest::LastLine;
using scriptingtest::RuntimeSlot;
using scriptingtest::ScriptFolder;
using scriptingtest::SharedRuntime;

TEST(ScriptRuntime, ASecondStartIsRefusedAndARestartWorks) {
    auto& runtime = SharedRuntime();
    // The shared runtime already exists at this point, so the start is refused with code 0. The
    // console line that follows shows that the refusal left the running interpreter usable.
    auto second = scripting::Runtime::Start();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, 0);
    EXPECT_EQ(second.error().message, "A Python interpreter is already running");

    auto document = EmptyDocument();
    ASSERT_TRUE(runtime.RunConsole(document, "1 + 1", {}));
    EXPECT_EQ(runtime.Output(), "2\n");

    // This destroys the runtime, so the reference taken above must not be used any more; the lines
    // below call SharedRuntime() again, which starts a new one. Importing zeltrav.geom there shows
    // that the built-in module can be loaded a second time.
    RuntimeSlot().reset();
    auto restarted = SharedRuntime().RunConsole(document, "import zeltrav.geom; zeltrav.geom.Point3d(2).x", {});
    ASSERT_TRUE(restarted) << restarted.error().message;
    EXPECT_EQ(SharedRuntime().Output(), "2.0\n");
}

// The configuration ignores the environment: none of these may change the interpreter.
TEST(ScriptRuntime, TheInterpreterIsIsolatedFromTheEnvironment) {
    // With an interpreter already running, the variables set below would come too late to prove
    // anything.
    if (RuntimeSlot()) GTEST_SKIP() << "needs a process whose runtime starts here";
    ::setenv("PYTHONPATH", "/nonsense/path", 1);
    ::setenv("PYTHONHOME", "/nonsense/home", 1);
    ::setenv("PYTHONSTARTUP", "/nonsense/startup.py", 1);
    // This call starts the interpreter, so it has to stay below the setenv calls.
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    // The rows run in order in one console: the first imports sys and the later ones rely on it.
    // The second string is the echoed value of the last expression on the line.
    const std::pair<const char*, const char*> cases[] = {
        {"import sys; sys.flags.isolated", "1\n"},
        {"'site' in sys.modules", "False\n"},
        {"sys.flags.no_user_site, sys.flags.ignore_environment", "(1, 1)\n"},
        {"any('nonsense' in p for p in sys.path)", "False\n"},
        {"sys.dont_write_bytecode", "True\n"},
    };
    for (const auto& [line, output] : cases) {
        SCOPED_TRACE(line);
        auto ran = runtime.RunConsole(document, line, {});
        ASSERT_TRUE(ran) << ran.error().message;
        EXPECT_EQ(runtime.Output(), output);
    }

    // Isolation must not stop a script from importing a file that lies beside it. That import is
    // also what would normally create __pycache__, so its absence confirms the bytecode setting.
    ScriptFolder folder;
    folder.Write("neighbour.py", "VALUE = 5\n");
    ASSERT_TRUE(runtime.RunFile(document, folder.Write("s.py", "import neighbour\nprint(neighbour.VALUE)\n"), {}));
    EXPECT_EQ(runtime.Output(), "5\n");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "__pycache__"));
}

// Standard output and error of the process, sent to files while the guard lives.
class CapturedDescriptors {
public:
    // Both C streams are flushed first, so that text buffered earlier goes to the real output and
    // is not counted in the files. The duplicates keep the original targets open for Restore.
    explicit CapturedDescriptors(const std::filesystem::path& folder)
        : out_(folder / "stdout.txt"), err_(folder / "stderr.txt") {
        std::fflush(stdout);
        std::fflush(stderr);
        saved_out_ = ::dup(1);
        saved_err_ = ::dup(2);
        Redirect(out_, 1);
        Redirect(err_, 2);
    }
    ~CapturedDescriptors() { Restore(); }
    // Runs at most once: the test calls it early and the destructor calls it again, when the -1 in
    // saved_out_ makes it return. The flush comes before dup2 so that buffered text still lands in
    // the files.
    void Restore() {
        if (saved_out_ < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(saved_out_, 1);
        ::dup2(saved_err_, 2);
        ::close(saved_out_);
        ::close(saved_err_);
        saved_out_ = -1;
    }
    static std::uintmax_t Size(const std::filesystem::path& path) { return std::filesystem::file_size(path); }
    std::filesystem::path out_;
    std::filesystem::path err_;

private:
    static void Redirect(const std::filesystem::path& path, int descriptor) {
        // O_TRUNC makes the size start at zero. After dup2 the descriptor itself keeps the file
        // open, so the extra one can be closed.
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, descriptor);
        ::close(file);
    }
    int saved_out_ = -1;
    int saved_err_ = -1;
};

TEST(ScriptRuntime, NothingThePythonSideWritesReachesTheProcessStreams) {
    ScriptFolder folder;
    auto logger = spdlog::default_logger();
    // Log output would otherwise be able to reach the captured streams and spoil the sizes, so
    // logging goes to a null sink until the end of the test.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("quiet", std::make_shared<spdlog::sinks::null_sink_mt>()));
    {
        // Capturing begins before SharedRuntime(), so if the interpreter starts here, its start is
        // covered too.
        CapturedDescriptors captured(folder.Path());
        auto& runtime = SharedRuntime();
        // Python writes before, during and between runs, through print, the original stream
        // objects and warnings. The run results are ignored, since the console statement raises on
        // purpose.
        pybind11::exec("import sys, warnings\nprint('before')\nsys.__stderr__.write('before')\nwarnings.warn('w')\n");
        auto document = EmptyDocument();
        (void)runtime.RunConsole(document, "import sys; print('during'); sys.__stdout__.write('x'); raise ValueError('v')", {});
        pybind11::exec("print('between', file=sys.stderr)\n");
        (void)runtime.RunFile(document, folder.Write("s.py", "import warnings\nwarnings.warn('again')\nprint('file')\n"), {});
        // The streams are put back before the checks, so a failure message reaches the real output
        // and the file sizes are final.
        captured.Restore();
        EXPECT_EQ(CapturedDescriptors::Size(captured.out_), 0u) << scriptingtest::ReadText(captured.out_);
        EXPECT_EQ(CapturedDescriptors::Size(captured.err_), 0u) << scriptingtest::ReadText(captured.err_);
    }
    spdlog::set_default_logger(logger);
}

TEST(ScriptRuntime, GeometryAndTheModelAreReachableInsideARun) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    // The distance from the origin to (3, 4, 0) is 5, and the plain tuple is accepted as a point.
    // The identity check makes sure that both ways of reaching the submodule give one object.
    const auto script = folder.Write("s.py", R"(import sys, zeltrav
from zeltrav.geom import Point3d, Vector3d, Transformation
import zeltrav.geom
assert sys.modules['zeltrav.geom'] is zeltrav.geom
print(Point3d().distance((3, 4, 0)), list(Vector3d(1, 2, 3)), Transformation() == Transformation())
model = zeltrav.active_model()
print(type(model).__name__, isinstance(zeltrav.ModelError('m'), RuntimeError))
)");
    auto ran = runtime.RunFile(document, script, {});
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(runtime.Output(), "5.0 [1.0, 2.0, 3.0] True\nModel True\n");

    // Outside a run the module is still there, and the model is out of reach.
    pybind11::exec("import zeltrav\ntry:\n    zeltrav.active_model()\nexcept ReferenceError as error:\n    outside = str(error)\n");
    // The text was saved in a separate variable because Python removes the except name when its
    // block ends.
    EXPECT_EQ(pybind11::globals()["outside"].cast<std::string>(), "The script's document lease has expired");
}

TEST(ScriptRuntime, ModelAccessFromAScriptThreadIsRefused) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    // An exception in a thread's target does not come out of join(), so the thread records it in a
    // list, and the last expression echoes that list.
    auto ran = runtime.RunConsoleBlock(document, R"(import threading, zeltrav
errors = []
def reach():
    try:
        zeltrav.active_model()
    except Exception as error:
        errors.append((type(error).__name__, str(error)))
thread = threading.Thread(target=reach)
thread.start()
thread.join()
errors
)", {});
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(runtime.Output(), "[('ModelError', 'Model access requires the application thread')]\n");
}

}  // namespace

namespace {

// CPython 3.11 cannot start again in a process whose first start failed, so this test
// owns its process (CTest runs every test in one of its own).
TEST(ScriptRuntime, AnUnusableHomeFailsTheStart) {
    if (RuntimeSlot()) GTEST_SKIP() << "needs a process of its own";
    // Nothing is written to this folder, so as a Python prefix it offers no standard library, and
    // the start fails when it looks for the encodings.
    ScriptFolder folder;
    ::setenv("ZELTRAV_TEST_PYTHON_PREFIX", folder.Path().c_str(), 1);
    // The variable is removed right after the start and before the assertions, so a failed check
    // cannot leave it set.
    auto failed = scripting::Runtime::Start();
    ::unsetenv("ZELTRAV_TEST_PYTHON_PREFIX");
    ASSERT_FALSE(failed);
    // Code 1 sets a failed start apart from the refusal of a second one, which has code 0.
    EXPECT_EQ(failed.error().code, 1);
    EXPECT_EQ(failed.error().message, "failed to get the Python codec of the filesystem encoding");
}

}  // namespace
