/*
 * Drives a scripting runtime with Python text given as console lines, blocks and files, and checks
 * the returned error, the captured output, the log and the state left behind. The tests share one
 * runtime in one process, so a time limit, a streams setting, a replaced logger or a change to sys
 * can outlive the run that made it. SharedRuntime() clears the time limit, so a test sets its own
 * limit after that call. Output() is replaced by later runs, so it is read before the next one.
 * Small host classes stand between runtime and document to cause refusals and failures from inside
 * a run.
 */
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "ScriptingTestSupport.h"

namespace {

using scriptingtest::EmptyDocument;
using scriptingtest::LastLine;
using scriptingtest::ScriptFolder;
using scriptingtest::SharedRuntime;

enum class RunKind { kConsole, kBlock };

// The runs of one case go in order against the same document, and the output is compared after the
// last of them, so earlier runs serve as set-up.
struct ConsoleCase {
    const char* name;
    std::vector<std::pair<RunKind, const char*>> runs;
    const char* last_output;
};

// An expression at the end is echoed as its repr, which is why `__name__` comes back with quotes.
// For "a = 1\nb = 2\na + b" the block echoes 3; a block whose last statement is an assignment,
// loop or def echoes nothing, even though the loop body is itself an expression.
TEST(ScriptRuns, ConsoleLinesAndBlocksEchoOnlyAFinalExpression) {
    const ConsoleCase cases[] = {
        {"a name kept between lines", {{RunKind::kConsole, "x = 6 * 7"}, {RunKind::kConsole, "x"}}, "42\n"},
        {"block ending in an expression", {{RunKind::kBlock, "a = 1\nb = 2\na + b"}}, "3\n"},
        {"block ending in an assignment", {{RunKind::kBlock, "a = 1\nb = a + 1"}}, ""},
        {"block ending in a loop", {{RunKind::kBlock, "for i in range(2):\n    i"}}, ""},
        {"block ending in a def", {{RunKind::kBlock, "def f():\n    return 1"}}, ""},
        {"block indented as a whole", {{RunKind::kBlock, "    a = 4\n    a * 2"}}, "8\n"},
        {"console namespace name", {{RunKind::kConsole, "__name__"}}, "'__console__'\n"},
    };
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [kind, text] : c.runs) {
            // Both calls return an expected that holds a ScriptError on failure, so the two kinds
            // of run can share the check below.
            auto ran = kind == RunKind::kConsole ? runtime.RunConsole(document, text, {})
                                                 : runtime.RunConsoleBlock(document, text, {});
            ASSERT_TRUE(ran) << ran.error().message;
        }
        // In the first case "x = 6 * 7" prints nothing and the second run prints 42, so "42\n"
        // also shows that Output() starts afresh with each of these runs.
        EXPECT_EQ(runtime.Output(), c.last_output);
    }
}

// The first file defines a name and the second reads it. Console lines share their names, but here
// the read must end in a NameError, reported with code 5, the code of a script that raised.
TEST(ScriptRuns, FileRunsHaveSeparateNamespaces) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    ASSERT_TRUE(runtime.RunFile(document, folder.Write("a.py", "defined_here = 1\n"), {}));
    auto second = runtime.RunFile(document, folder.Write("b.py", "print(defined_here)\n"), {});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, 5);
    EXPECT_EQ(LastLine(second.error().message), "NameError: name 'defined_here' is not defined");
}

// ---- time limit ---------------------------------------------------------------------------

double Seconds(std::chrono::steady_clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// A loop of pure bytecode is interrupted from outside. The limit of 1500 ms appears in the message
// as 1.5 seconds, and the run must end no earlier than that and at most one second later.
TEST(ScriptTimeLimit, ARunawayScriptIsStoppedAfterItsLimit) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    runtime.SetTimeLimit(std::chrono::milliseconds(1500));
    const auto start = std::chrono::steady_clock::now();
    auto ran = runtime.RunFile(document, folder.Write("s.py", "while True:\n    pass\n"), {});
    // Taken before the assertions, so that the time covers the run and the writing of the script
    // but not the checks.
    const double elapsed = Seconds(std::chrono::steady_clock::now() - start);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().code, 5);
    EXPECT_EQ(LastLine(ran.error().message), "KeyboardInterrupt: The script ran longer than 1.5 seconds and was stopped");
    EXPECT_GE(elapsed, 1.5);
    EXPECT_LE(elapsed, 2.5);
    ASSERT_TRUE(ran.error().location);  // somewhere in the loop
    EXPECT_LE(ran.error().location->line, 2);
}

// The script swallows its first interrupt at about 0.5 s and loops again, so a second one must
// arrive to end the second loop. It then leaves by its normal end, and the run counts as a success
// although the limit has long passed.
TEST(ScriptTimeLimit, ACaughtInterruptComesAgainEverySecond) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    runtime.SetTimeLimit(std::chrono::milliseconds(500));
    auto ran = runtime.RunFile(document, folder.Write("s.py", R"(import time
caught = []
for _ in range(2):
    try:
        while True:
            pass
    except KeyboardInterrupt:
        caught.append(time.monotonic())
print(round(caught[1] - caught[0], 1))
)"), {});
    ASSERT_TRUE(ran) << ran.error().message;
    // The script prints the gap rounded to one decimal, such as "1.0\n"; stod stops at the
    // newline. The bounds of 0.8 and 1.3 allow for scheduling delay around the expected second.
    const double gap = std::stod(runtime.Output());
    EXPECT_GE(gap, 0.8);
    EXPECT_LE(gap, 1.3);
}

TEST(ScriptTimeLimit, NoLimitLetsALongScriptFinish) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    // No value means no limit, unlike zero, which interrupts at once. SharedRuntime() has already
    // cleared the limit; this call states the condition under test.
    runtime.SetTimeLimit(std::nullopt);
    auto ran = runtime.RunFile(
        document, folder.Write("s.py", "import time\nend = time.monotonic() + 3\nwhile time.monotonic() < end:\n    pass\n"), {});
    EXPECT_TRUE(ran) << ran.error().message;
}

TEST(ScriptTimeLimit, ALimitOfZeroInterruptsAtOnceAndNotTheNextRun) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    runtime.SetTimeLimit(std::chrono::milliseconds(0));
    const auto start = std::chrono::steady_clock::now();
    auto stopped = runtime.RunFile(document, folder.Write("loop.py", "while True:\n    pass\n"), {});
    ASSERT_FALSE(stopped);
    EXPECT_EQ(LastLine(stopped.error().message), "KeyboardInterrupt: The script ran longer than 0 seconds and was stopped");
    // The clock started before the file was written, so half a second covers that, the start of
    // the run and the interrupt.
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start), 0.5);

    // A run that ends before its interrupt is handled leaves it scheduled; the next
    // (untimed) run must not receive it.
    for (int run = 0; run < 5; ++run) (void)runtime.RunConsole(document, "0", {});
    // The limit has to go before the next run starts, or that run would be stopped by its own
    // limit and a leftover interrupt could not be told apart.
    runtime.SetTimeLimit(std::nullopt);
    // The script stays busy for 0.3 s, which gives an interrupt left over from the earlier runs
    // time to arrive. A shorter script could end first and hide it.
    auto next = runtime.RunFile(
        document, folder.Write("busy.py", "import time\nend = time.monotonic() + 0.3\nwhile time.monotonic() < end:\n    pass\n"), {});
    EXPECT_TRUE(next) << next.error().message;
}

// time.sleep(150) in the console froze the window for 150 s and
// threading.Event().wait() for good: the limit stopped only bytecode, and these wait
// inside a C call. A script blocked in a call is stopped within its limit and a second.
TEST(ScriptTimeLimit, AScriptBlockedInACallIsStoppedAfterItsLimit) {
    struct Case {
        const char* name;
        const char* script;
    };
    // The order matters: the last case depends on the one before it, which replaces the signal
    // handler in the shared process.
    const Case cases[] = {
        {"sleep", "import time\ntime.sleep(150)\n"},
        {"event wait", "import threading\nthreading.Event().wait()\n"},
        {"lock acquired twice", "import threading\nlock = threading.Lock()\nlock.acquire()\nlock.acquire()\n"},
        {"read from a pipe nobody writes", "import os\nr, w = os.pipe()\nos.read(r, 1)\n"},
        // A script that gives the signal back its default disposition (which would end the
        // process) is not sent it; it stops at its next bytecode after the call returns.
        {"default disposition", "import signal, time\nsignal.signal(signal.SIGUSR1, signal.SIG_DFL)\n"
                                "time.sleep(2)\nwhile True:\n    pass\n"},
        // The next timed run has its handler back.
        {"sleep after the handler was replaced", "import time\ntime.sleep(150)\n"},
    };
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    // With a limit of 1 s the sleep of 2 s in the "default disposition" case outlasts it, so that
    // run ends at about 2 s, when the loop after the sleep reaches its first bytecode. The other
    // cases are stopped while still inside their call.
    runtime.SetTimeLimit(std::chrono::milliseconds(1000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        auto ran = runtime.RunFile(document, folder.Write("blocked.py", c.script), {});
        const double elapsed = Seconds(std::chrono::steady_clock::now() - start);
        ASSERT_FALSE(ran);
        // A whole number of seconds is printed without decimals and with the plural kept, hence "1
        // seconds".
        EXPECT_EQ(LastLine(ran.error().message), "KeyboardInterrupt: The script ran longer than 1 seconds and was stopped");
        EXPECT_GE(elapsed, 1.0);
        EXPECT_LE(elapsed, 10.0);  // a hang guard; the run ends about one second in
    }
    // The last limit would otherwise stay on the shared runtime until the next SharedRuntime()
    // call.
    runtime.SetTimeLimit(std::nullopt);
}

// ---- errors and locations -----------------------------------------------------------------

struct ErrorCase {
    const char* name;
    const char* script;
    // No value means that the error must carry no location.
    std::optional<int> line;
    // Compared as a prefix, so the case need not spell out the rest of the summary.
    const char* summary_start;
    // Null skips the check of the traceback's last line; the syntax error case uses this.
    const char* last_line;
};

TEST(ScriptErrors, FileRunsReportTheScriptsOwnLine) {
    const ErrorCase cases[] = {
        {"syntax error on line 3", "a = 1\nb = 2\nc = )\n", 3, "SyntaxError", nullptr},
        {"error in an imported module", "import helper\n\nhelper.fail()\n", 3, "ValueError: inside", "ValueError: inside"},
        {"sys.exit", "import sys\nsys.exit(0)\n", 2, "SystemExit", "SystemExit: 0"},
    };
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder's path depends on the test and not on the case, so the object must be
        // destroyed at the end of each pass; its constructor then starts again from an empty
        // folder.
        ScriptFolder folder;
        folder.Write("helper.py", "def fail():\n    raise ValueError('inside')\n");
        auto ran = runtime.RunFile(document, folder.Write("s.py", c.script), {});
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error().code, 5);
        if (c.last_line) {
            EXPECT_EQ(LastLine(ran.error().message), c.last_line);
        }
        // Compares presence first, and stops the test on a mismatch, so that the dereference below
        // has a value whenever the case names a line.
        ASSERT_EQ(ran.error().location.has_value(), c.line.has_value());
        if (c.line) {
            EXPECT_EQ(ran.error().location->line, *c.line);
            // rfind with position 0 can match only at the start, so a result of 0 means "begins
            // with".
            EXPECT_EQ(ran.error().location->summary.rfind(c.summary_start, 0), 0u) << ran.error().location->summary;
        }
    }
}

TEST(ScriptErrors, ErrorsPlacedOutsideTheScriptHaveNoLocation) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    // A syntax error belongs to the file it is in: here the imported module, not s.py.
    folder.Write("broken.py", "x = (\n");
    auto ran = runtime.RunFile(document, folder.Write("s.py", "import broken\n"), {});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().code, 5);
    // Only the start is compared, as the text after "SyntaxError" differs between Python versions.
    EXPECT_EQ(LastLine(ran.error().message).rfind("SyntaxError", 0), 0u);
    EXPECT_FALSE(ran.error().location);

    // A console line that raises is line 1 of "<console>".
    auto console = runtime.RunConsole(document, "raise KeyError('k')", {});
    ASSERT_FALSE(console);
    ASSERT_TRUE(console.error().location);
    EXPECT_EQ(console.error().location->line, 1);
    EXPECT_EQ(console.error().location->summary, "KeyError: 'k'");
}

// The folder exists but the file does not. The failure shares code 5 with script errors, but its
// message is a single sentence with the full path, and there is no script line to point to.
TEST(ScriptErrors, AMissingFileCannotBeOpened) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    const auto missing = folder.Path() / "missing.py";
    auto ran = runtime.RunFile(document, missing, {});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().code, 5);
    EXPECT_EQ(ran.error().message, "File \"" + missing.string() + "\" could not be opened!");
    EXPECT_FALSE(ran.error().location);
}

// Both sys.stdout and sys.stderr feed one captured text in the order of the writes, so "b" lands
// between "a" and "c". The error's message, a full traceback, is then appended unchanged, which
// the last check confirms as an exact sum.
TEST(ScriptOutput, PrintedTextComesBeforeTheTraceback) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    auto ran = runtime.RunFile(
        document, folder.Write("s.py", "import sys\nprint('a'); sys.stderr.write('b\\n'); print('c'); raise ValueError('v')\n"), {});
    ASSERT_FALSE(ran);
    EXPECT_EQ(runtime.Output().rfind("a\nb\nc\nTraceback (most recent call last):\n", 0), 0u) << runtime.Output();
    EXPECT_EQ(LastLine(runtime.Output()), "ValueError: v");
    EXPECT_EQ(runtime.Output(), "a\nb\nc\n" + ran.error().message);
}

// Regression: text holding a lone surrogate could not be turned into UTF-8, so a run that
// went well was reported as failed (code 7).
TEST(ScriptOutput, TextThatIsNotValidUnicodeIsEscaped) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ASSERT_TRUE(runtime.RunConsole(document, "print('a\\udc80b')", {}));
    EXPECT_EQ(runtime.Output(), "a\\udc80b\n");
    auto failed = runtime.RunConsole(document, "raise ValueError('\\udc80')", {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, 5);
    EXPECT_EQ(LastLine(failed.error().message), "ValueError: \\udc80");
}

// Swaps spdlog's default logger for one that writes to a string. Failed runs are logged at info
// level as well, and a run without output adds no entry.
TEST(ScriptOutput, RunsWithOutputAreLoggedWhetherTheySucceedOrNot) {
    struct Case {
        const char* name;
        const char* line;
        std::string logged;  // empty: nothing
    };
    const Case cases[] = {
        {"success with output", "print('shown')", "[info] Script '<console>':\nshown\n\n"},
        {"failure", "raise ValueError('v')", "ValueError: v\n\n"},
        {"no output", "x = 1", ""},
    };
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    // Kept so that the logger can be put back after each case; the replacement writes to a stream
    // that lives for one pass of the loop.
    auto previous = spdlog::default_logger();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream log;
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
        // Reduces an entry to level and text, without a timestamp, so it can be compared
        // literally. The printed "shown\n" gets spdlog's own line end after it, which gives the
        // two newlines expected above.
        sink->set_pattern("[%l] %v");
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
        (void)runtime.RunConsole(document, c.line, {});
        // Put back before the checks and before `log` is destroyed, since the sink holds a
        // reference to that stream.
        spdlog::set_default_logger(previous);
        if (c.logged.empty()) {
            EXPECT_EQ(log.str(), "");
        } else {
            // A traceback lies between the heading and its last line, so a failure is checked by
            // its start and by a part found anywhere after it.
            EXPECT_EQ(log.str().rfind("[info] Script '<console>':\n", 0), 0u) << log.str();
            EXPECT_NE(log.str().find(c.logged), std::string::npos) << log.str();
        }
    }
}

// Points a descriptor of this process at a fresh temporary file while it lives; Text()
// reads what was written there.
class DescriptorCapture {
public:
    explicit DescriptorCapture(int descriptor) : descriptor_(descriptor), file_(std::tmpfile()) {
        // Flushes stdio first, so that text buffered before the capture goes to the original
        // target and not into the temporary file.
        std::fflush(nullptr);
        saved_ = ::dup(descriptor_);
        ::dup2(::fileno(file_), descriptor_);
    }
    // Restore() comes first so that the descriptor no longer refers to the temporary file when it
    // is closed; closing also deletes the file.
    ~DescriptorCapture() {
        Restore();
        std::fclose(file_);
    }
    // May be called early and again by the destructor: saved_ becomes -1 after the first call, and
    // later calls return at once.
    void Restore() {
        if (saved_ < 0) return;
        // The descriptor still points at the temporary file here, so text left in stdio buffers is
        // captured before the switch back.
        std::fflush(nullptr);
        ::dup2(saved_, descriptor_);
        ::close(saved_);
        saved_ = -1;
    }
    std::string Text() const {
        std::string text;
        char chunk[4096];
        for (;;) {
            // pread takes its own offset, the number of bytes read so far, and leaves the file
            // position alone. The redirected descriptor shares that position, so a plain read
            // would move the place where the next write lands.
            const ssize_t read = ::pread(::fileno(file_), chunk, sizeof chunk, static_cast<off_t>(text.size()));
            // Zero is the end of the file and a negative value an error; both end the loop with
            // the text gathered so far.
            if (read <= 0) break;
            text.append(chunk, static_cast<std::size_t>(read));
        }
        return text;
    }

private:
    int descriptor_;
    std::FILE* file_;
    // The duplicate of the original descriptor, owned until Restore() closes it; -1 means there is
    // nothing to put back.
    int saved_ = -1;
};

// A headless run once logged what a script printed inside an info entry on standard error
// and its traceback a second time with the error, so a redirected standard output caught
// nothing. With the standard streams handed over, the script's own writes reach the
// process's streams unchanged, nothing is logged, and the error comes back once.
TEST(ScriptOutput, RunsGivenTheStandardStreamsWriteThemAndLogNothing) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    auto previous = spdlog::default_logger();
    std::ostringstream log;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
    runtime.SetStandardStreams(true);
    // Declared outside the capture so that the results can be checked after it ends; a gtest
    // failure message printed during the capture would go into the temporary file.
    std::expected<void, scripting::ScriptError> ran;
    std::string out;
    std::string err;
    {
        DescriptorCapture standard_output(1);
        DescriptorCapture standard_error(2);
        ran = runtime.RunConsoleBlock(document,
                                      "import sys\nprint('out', 'a\u00e9b')\nsys.stdout.write('no newline')\n"
                                      "sys.stderr.write('err\\n')\nraise ValueError('bad')",
                                      {});
        standard_error.Restore();
        standard_output.Restore();
        // Text() reads from the temporary file, so it must run before the captures are destroyed
        // at the end of this block.
        out = standard_output.Text();
        err = standard_error.Text();
    }
    // Streams and logger are put back before the first assertion, since a failed ASSERT leaves the
    // test at once and would pass the changed state on to later tests.
    runtime.SetStandardStreams(false);
    spdlog::set_default_logger(previous);
    EXPECT_EQ(out, "out a\u00e9b\nno newline");
    // The traceback is absent here: the caller receives it in the error and decides where to show
    // it.
    EXPECT_EQ(err, "err\n");
    EXPECT_EQ(log.str(), "");
    ASSERT_FALSE(ran);
    EXPECT_EQ(LastLine(ran.error().message), "ValueError: bad");
    // The printed text went straight to the streams, so Output() holds the error message alone.
    EXPECT_EQ(runtime.Output(), ran.error().message);

    // Back to capturing: the same writes stay inside the run.
    ASSERT_TRUE(runtime.RunConsole(document, "print('kept')", {}));
    EXPECT_EQ(runtime.Output(), "kept\n");
}

// ---- sys state ----------------------------------------------------------------------------

TEST(ScriptSysState, AFileRunPutsBackTheSameSysObjects) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    // Stores the identities of both lists and a copy of the path's contents. These names stay in
    // the console namespace, which the file run between the two console lines does not touch.
    ASSERT_TRUE(runtime.RunConsole(document, "import sys; ids = (id(sys.path), id(sys.argv), list(sys.path))", {}));
    const auto script = folder.Write("s.py", "import sys\nprint(sys.argv == [__file__], __name__, sys.path[0])\n");
    ASSERT_TRUE(runtime.RunFile(document, script, {}));
    // During the run sys.argv holds just the script's path and sys.path begins with its folder.
    EXPECT_EQ(runtime.Output(), "True __main__ " + folder.Path().string() + "\n");
    // Equal ids show that the original list objects are back, and the third comparison that the
    // script's folder is gone from sys.path.
    ASSERT_TRUE(runtime.RunConsole(document, "print(ids[0] == id(sys.path), ids[1] == id(sys.argv), ids[2] == sys.path)", {}));
    EXPECT_EQ(runtime.Output(), "True True True\n");
}

// Assigning sys.stdout rebinds an attribute of sys, which is put back after the run. Appending to
// sys.path changes the list object itself, so the entry is still there in the next run.
TEST(ScriptSysState, ConsoleAssignmentsAreUndoneInPlaceChangesStay) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ASSERT_TRUE(runtime.RunConsole(document, "import sys; sys.stdout = None; sys.path.append('z')", {}));
    ASSERT_TRUE(runtime.RunConsole(document, "print(sys.stdout is not None, sys.path[-1])", {}));
    EXPECT_EQ(runtime.Output(), "True z\n");
    // Takes the entry out by hand, as it would otherwise stay in the shared process for later
    // tests.
    ASSERT_TRUE(runtime.RunConsole(document, "sys.path.remove('z')", {}));
}

// Regression: a traceback.py beside a script used to replace the standard module for the
// rest of the process, so every later error report failed.
TEST(ScriptSysState, AScriptsOwnTracebackModuleDoesNotBreakErrorReports) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    // Both files raise when imported, so building the error report would fail if it picked up a
    // module from the script's folder instead of the standard one.
    folder.Write("traceback.py", "raise ImportError('not the standard traceback')\n");
    folder.Write("ast.py", "raise ImportError('not the standard ast')\n");
    const auto script = folder.Write("s.py", "x = 1\nraise ValueError('v')\n");
    // The second pass catches damage that the first one could leave behind in the process, such as
    // a wrong module kept in sys.modules.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto ran = runtime.RunFile(document, script, {});
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error().code, 5);
        EXPECT_EQ(LastLine(ran.error().message), "ValueError: v");
        ASSERT_TRUE(ran.error().location);
        EXPECT_EQ(ran.error().location->line, 2);
    }
}

// ---- refusals -----------------------------------------------------------------------------

// Runs the task after starting another run from inside it.
class NestingHost final : public document::TaskHost {
public:
    explicit NestingHost(scripting::Runtime& runtime) : runtime_(runtime) {}
    std::expected<void, document::DocumentError> RunTask(const document::TaskFunction& task) override {
        // Runs while the outer run is waiting for its task. The runtime must refuse before it
        // calls the host, because this host would start yet another run from the nested call,
        // without end.
        nested = runtime_.RunConsole(*this, "1", {});
        return inner_.RunTask(task);
    }
    std::expected<void, scripting::ScriptError> nested;

private:
    scripting::Runtime& runtime_;
    document::Document inner_ = EmptyDocument();
};

// Runs the task, then fails to bring the document up to date.
class FailingSyncHost final : public document::TaskHost {
public:
    std::expected<void, document::DocumentError> RunTask(const document::TaskFunction& task) override {
        (void)inner_.RunTask(task);
        // The script has already run by now. The runtime turns this error into code 6 of its own
        // and passes on the message, not the 3.
        return std::unexpected(document::DocumentError{3, "sync failed"});
    }

private:
    document::Document inner_ = EmptyDocument();
};

TEST(ScriptRefusals, RunsFromAnotherThreadOrInsideARunAreRefused) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ASSERT_TRUE(runtime.RunConsole(document, "print('before')", {}));

    // Written by the other thread and read after join(), so the two accesses cannot overlap.
    std::expected<void, scripting::ScriptError> from_thread;
    std::thread([&] { from_thread = runtime.RunConsole(document, "1", {}); }).join();
    ASSERT_FALSE(from_thread);
    EXPECT_EQ(from_thread.error().code, 2);
    EXPECT_EQ(from_thread.error().message, "Scripts must run on the application thread");
    // A run refused for its thread leaves the output of the previous run in place.
    EXPECT_EQ(runtime.Output(), "before\n");

    NestingHost nesting(runtime);
    ASSERT_TRUE(runtime.RunConsole(nesting, "print('outer')", {}));
    ASSERT_FALSE(nesting.nested);
    EXPECT_EQ(nesting.nested.error().code, 3);
    EXPECT_EQ(nesting.nested.error().message, "A script is already running");
    // The refused inner run neither fails the outer one nor adds to its output.
    EXPECT_EQ(runtime.Output(), "outer\n");
}

TEST(ScriptRefusals, TheHostsRefusalAndFailedSyncHaveTheirOwnCodes) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    // A run started from inside another task of the same document.
    std::expected<void, scripting::ScriptError> inside;
    // The document is busy with this task when the run asks it for another, so the refusal comes
    // from the document and gets code 4, not the runtime's own code 3.
    ASSERT_TRUE(document.RunTask([&](document::DocumentTask&) -> std::expected<void, document::DocumentError> {
        inside = runtime.RunConsole(document, "1", {});
        return {};
    }));
    ASSERT_FALSE(inside);
    EXPECT_EQ(inside.error().code, 4);
    EXPECT_EQ(inside.error().message, "Document is unavailable for a task");
    // Unlike the refusals for thread and nesting, this one replaces the output with its message.
    EXPECT_EQ(runtime.Output(), "Document is unavailable for a task");

    FailingSyncHost failing;
    auto ran = runtime.RunConsole(failing, "print('x')", {});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().code, 6);
    EXPECT_EQ(ran.error().message, "sync failed");
    // The script's print is kept and the host's message follows it.
    EXPECT_EQ(runtime.Output(), "x\nsync failed");
}

// False means that more lines are needed. "x = )" counts as complete, since no further line could
// repair it and running it reports the error. The trailing newline after the indented body closes
// the `if`. Where the question cannot be put to the interpreter, from another thread or during a
// run, the answer is true.
TEST(ScriptRuns, IsCompleteAsksForMoreLinesOnlyForAnOpenStatement) {
    auto& runtime = SharedRuntime();
    const std::pair<const char*, bool> cases[] = {
        {"for i in range(3):", false}, {"x = 1", true}, {"x = )", true}, {"if x:\n    y = 1\n", true}};
    for (const auto& [text, complete] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(runtime.IsComplete(text), complete);
    }
    // Starts as false, so the true expected below must come from the call.
    bool from_thread = false;
    std::thread([&] { from_thread = runtime.IsComplete("for i in range(3):"); }).join();
    EXPECT_TRUE(from_thread);

    NestingHost host(runtime);
    class AskingHost final : public document::TaskHost {
    public:
        explicit AskingHost(scripting::Runtime& r) : runtime(r) {}
        std::expected<void, document::DocumentError> RunTask(const document::TaskFunction& task) override {
            // Asked while a run is in progress, with a text that gives false when the runtime is
            // idle.
            during = runtime.IsComplete("for i in range(3):");
            return inner.RunTask(task);
        }
        scripting::Runtime& runtime;
        document::Document inner = EmptyDocument();
        bool during = false;
    } asking(runtime);
    ASSERT_TRUE(runtime.RunConsole(asking, "1", {}));
    EXPECT_TRUE(asking.during);
}

// input() raises EOFError at once and does not wait for a terminal, so a script that asks for
// input ends with an ordinary error.
TEST(ScriptRuns, InputGivesEndOfFile) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    auto ran = runtime.RunConsole(document, "input()", {});
    ASSERT_FALSE(ran);
    EXPECT_EQ(LastLine(ran.error().message), "EOFError: EOF when reading a line");
}

}  // namespace
