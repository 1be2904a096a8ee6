// Script runs: the refusals, the run task that the document's host calls (lease, binding,
// captured streams, time limit, error text and location, restored sys state), and the
// three kinds of run body.
// Sections: time limit | sys state | error location | run task | entry points.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "RuntimeImpl.h"
#include "ScriptLocation.h"

namespace scripting {
namespace py = pybind11;
namespace {

constexpr const char* kConsoleName = "<console>";

// ---- time limit ---------------------------------------------------------------------------

// The timed run that interrupts belong to (0: none) and its limit. An interrupt scheduled
// for a run that has ended finds another serial and does nothing.
std::atomic<std::uint64_t> active_run_serial{0};
std::atomic<std::int64_t> active_time_limit_ms{0};
// The serial of the run whose latest interrupt has not been raised yet (0: none). Each
// interrupt reaches the script twice, as a pending call and as a signal; whichever
// comes first takes it, so a script that catches it sees it once a second.
std::atomic<std::uint64_t> undelivered_interrupt{0};

// Raises the time limit's KeyboardInterrupt when the interrupt for `serial` is still
// undelivered and its run is still going; true when it did.
bool RaiseTimeLimitInterrupt(std::uint64_t serial) {
    if (serial == 0 || serial != active_run_serial.load()) return false;
    std::uint64_t expected = serial;
    if (!undelivered_interrupt.compare_exchange_strong(expected, 0)) return false;
    const double seconds = static_cast<double>(active_time_limit_ms.load()) / 1000.0;
    const std::string text = fmt::format("The script ran longer than {} seconds and was stopped", seconds);
    PyErr_SetString(PyExc_KeyboardInterrupt, text.c_str());
    return true;
}

// Run by the interpreter on its main thread between bytecodes.
int InterruptScript(void* argument) {
    return RaiseTimeLimitInterrupt(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(argument))) ? -1 : 0;
}

// True while the interrupt signal has the interpreter's handler: delivering it then only
// wakes a blocking call, while under the default disposition it would end the process.
bool InterruptSignalIsHandled() {
    struct sigaction current {};
    if (::sigaction(kInterruptSignal, nullptr, &current) != 0) return false;
    const bool with_info = (current.sa_flags & SA_SIGINFO) != 0;
    return with_info || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
}

// Waits for the limit, then interrupts the script once a second until the run ends: a
// pending call stops bytecode, and the interrupt signal sent to the script's thread makes
// a blocking call (sleep, lock or event waits, reads) return EINTR, whereupon the
// interpreter runs the signal's handler, which raises. Touches no Python object.
class Watchdog {
public:
    Watchdog(std::int64_t limit_ms, std::uint64_t serial)
        : script_thread_(::pthread_self()), thread_([this, limit_ms, serial] { Run(limit_ms, serial); }) {}
    ~Watchdog() { Stop(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void Run(std::int64_t limit_ms, std::uint64_t serial) {
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(limit_ms, 0));
        if (wake_.wait_until(lock, deadline, [this] { return stop_; })) return;
        for (;;) {
            undelivered_interrupt.store(serial);
            Py_AddPendingCall(&InterruptScript, reinterpret_cast<void*>(static_cast<std::uintptr_t>(serial)));
            if (InterruptSignalIsHandled()) ::pthread_kill(script_thread_, kInterruptSignal);
            lock.unlock();
            WakeInterpreter();
            lock.lock();
            if (stop_ || wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; })) return;
        }
    }
    // Python 3.11 notices a pending call made from another thread only when the main thread
    // next takes the interpreter lock; asking for the lock makes the busy script hand it
    // over once. No Python object is touched.
    static void WakeInterpreter() {
        const PyGILState_STATE state = PyGILState_Ensure();
        PyGILState_Release(state);
    }
    void Stop() {
        active_run_serial.store(0);  // first, so that interrupts already scheduled do nothing
        undelivered_interrupt.store(0);
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            // The thread may be waiting for the interpreter lock, which this thread holds.
            PyThreadState* saved = PyEval_SaveThread();
            thread_.join();
            PyEval_RestoreThread(saved);
        }
        undelivered_interrupt.store(0);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    pthread_t script_thread_;
    std::thread thread_;  // last: starts once the rest exists
};

// ---- sys state ----------------------------------------------------------------------------

// The five sys objects a run replaces. The same objects go back, so a script's assignment
// is undone while a change made in place stays.
class SavedSysState {
public:
    explicit SavedSysState(const py::object& sys) : sys_(sys) {
        for (std::size_t i = 0; i < kNames.size(); ++i) saved_[i] = sys_.attr(kNames[i]);
    }
    ~SavedSysState() {
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* trace = nullptr;
        PyErr_Fetch(&type, &value, &trace);
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (PyObject_SetAttrString(sys_.ptr(), kNames[i], saved_[i].ptr()) != 0) PyErr_Clear();
        }
        PyErr_Restore(type, value, trace);
    }
    SavedSysState(const SavedSysState&) = delete;
    SavedSysState& operator=(const SavedSysState&) = delete;

private:
    static constexpr std::array<const char*, 5> kNames{"path", "argv", "stdout", "stderr", "stdin"};
    py::object sys_;
    std::array<py::object, 5> saved_;
};

// The process's standard output (1) or error (2) as a Python text stream that leaves the
// descriptor open: UTF-8, undecodable text escaped, flushed at each line end.
py::object OpenStandardStream(Runtime::Impl& d, int descriptor) {
    return d.io.attr("open")(descriptor, "w", py::arg("encoding") = "utf-8", py::arg("errors") = "backslashreplace",
                             py::arg("closefd") = false, py::arg("buffering") = 1);
}

// Writes out what the streams still hold; a stream that can no longer be written (a
// closed pipe) is left as it is, since the run's own result stands.
void FlushStreams(const std::vector<py::object>& streams) {
    for (const py::object& stream : streams) {
        try {
            stream.attr("flush")();
        } catch (const py::error_already_set&) {
        }
    }
}

}  // namespace

void InstallInterruptSignalHandler(Runtime::Impl& d) {
    if (!d.interrupt_handler) {
        d.interrupt_handler = py::cpp_function(
            [](const py::args&) {
                if (RaiseTimeLimitInterrupt(active_run_serial.load())) throw py::error_already_set();
            },
            py::name("_zeltrav_time_limit"));
    }
    d.signal.attr("signal")(kInterruptSignal, d.interrupt_handler);
}

namespace {

// Script text as UTF-8. Lone surrogates (which Python strings may hold) become escapes
// instead of failing the report of a run that went well.
std::string Utf8(py::handle text) {
    const py::bytes encoded = py::str(text).attr("encode")("utf-8", "backslashreplace");
    return std::string(encoded);
}

}  // namespace

// ---- error location -----------------------------------------------------------------------

std::optional<ScriptLocation> FindErrorLocation(const py::object& traceback_module, py::handle type,
                                                py::handle value, py::handle trace, const std::string& name) {
    long line = 0;
    if (PyType_Check(type.ptr()) && PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(type.ptr()),
                                                     reinterpret_cast<PyTypeObject*>(PyExc_SyntaxError))) {
        const py::object filename = py::getattr(value, "filename", py::none());
        const py::object lineno = py::getattr(value, "lineno", py::none());
        if (!filename.is_none() && Utf8(filename) == name && !lineno.is_none()) {
            line = lineno.cast<long>();
        }
    } else if (!trace.is_none()) {
        for (const py::handle frame : traceback_module.attr("extract_tb")(trace)) {
            const py::object lineno = frame.attr("lineno");
            if (Utf8(frame.attr("filename")) == name && !lineno.is_none()) {
                line = lineno.cast<long>();
            }
        }
    }
    if (line < 1) return std::nullopt;
    const py::list summary_lines = traceback_module.attr("format_exception_only")(type, value);
    std::string summary = summary_lines.empty() ? std::string() : Utf8(summary_lines[summary_lines.size() - 1]);
    while (!summary.empty() && (summary.back() == ' ' || summary.back() == '\t' || summary.back() == '\n' ||
                                summary.back() == '\r')) {
        summary.pop_back();
    }
    return ScriptLocation{static_cast<std::int32_t>(line), std::move(summary)};
}

// ---- run task -----------------------------------------------------------------------------

std::expected<void, ScriptError> Runtime::Execute(document::TaskHost& host, ImageExportCallback callback,
                                                  bool reuse_binding, const std::string& name,
                                                  const std::function<void()>& body) {
    Impl& d = *impl_;
    if (std::this_thread::get_id() != d.owner_thread) {
        return std::unexpected(ScriptError{2, "Scripts must run on the application thread", std::nullopt});
    }
    if (d.running) return std::unexpected(ScriptError{3, "A script is already running", std::nullopt});
    d.output.clear();
    d.running = true;
    struct ClearRunning {
        bool& running;
        ~ClearRunning() { running = false; }
    } clear_running{d.running};

    std::optional<std::int32_t> code;
    std::optional<ScriptLocation> location;
    const document::TaskFunction task = [&](document::DocumentTask& document_task)
        -> std::expected<void, document::DocumentError> {
        auto lease = std::make_shared<Lease>();
        lease->task = &document_task;
        lease->owner_thread = std::this_thread::get_id();
        lease->image_export = std::move(callback);
        std::shared_ptr<LeaseBinding> binding = reuse_binding ? d.binding : std::make_shared<LeaseBinding>();
        CurrentBinding() = binding;
        binding->lease = lease;

        const SavedSysState saved(d.sys);
        const py::object buffer = d.io.attr("StringIO")();
        d.sys.attr("stdout") = buffer;
        d.sys.attr("stderr") = buffer;
        std::vector<py::object> streams;
        std::string error_text;
        try {
            if (d.standard_streams) {
                for (const int descriptor : {1, 2}) {
                    streams.push_back(OpenStandardStream(d, descriptor));
                }
                d.sys.attr("stdout") = streams[0];
                d.sys.attr("stderr") = streams[1];
            }
            std::optional<Watchdog> watchdog;
            if (const auto limit = d.forced_time_limit ? d.forced_time_limit : d.time_limit) {
                // A previous script may have replaced the handler.
                InstallInterruptSignalHandler(d);
                const std::uint64_t serial = ++d.run_serial;
                active_time_limit_ms.store(limit->count());
                active_run_serial.store(serial);
                watchdog.emplace(limit->count(), serial);
            }
            body();
        } catch (const py::error_already_set& error) {
            code = 5;
            const py::object trace = error.trace() ? error.trace() : py::none();
            const py::list lines = d.traceback.attr("format_exception")(error.type(), error.value(), trace);
            error_text = Utf8(py::str("").attr("join")(lines));
            location = FindErrorLocation(d.traceback, error.type(), error.value(), trace, name);
        } catch (const std::exception& error) {
            code = 5;
            error_text = error.what();
        }
        FlushStreams(streams);
        AbortLeaseOperation(*lease);
        lease.reset();
        CurrentBinding().reset();

        d.output = Utf8(buffer.attr("getvalue")()) + error_text;
        if (!d.output.empty() && !d.standard_streams) spdlog::info("Script '{}':\n{}", name, d.output);
        if (!error_text.empty()) return std::unexpected(document::DocumentError{5, error_text});
        return {};
    };

    try {
        auto result = host.RunTask(task);
        if (result) return {};
        if (result.error().code == 3) {
            code = 6;
            d.output += result.error().message;
        }
        if (d.output.empty()) d.output = result.error().message;
        return std::unexpected(ScriptError{code.value_or(4), result.error().message, std::move(location)});
    } catch (const std::exception& error) {
        CurrentBinding().reset();
        d.output += error.what();
        return std::unexpected(ScriptError{code.value_or(7), error.what(), std::nullopt});
    }
}

// ---- entry points -------------------------------------------------------------------------

std::expected<void, ScriptError> Runtime::RunFile(document::TaskHost& host, const std::filesystem::path& path,
                                                  ImageExportCallback callback) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
    if (error) absolute = path;
    const std::string name = absolute.string();
    const std::string folder = absolute.parent_path().string();
    Impl& d = *impl_;
    return Execute(host, std::move(callback), false, name, [&d, &name, &folder] {
        // A new list: the saved one must come back unchanged.
        py::list path_list = d.builtins.attr("list")(d.sys.attr("path"));
        path_list.insert(0, py::str(folder));
        d.sys.attr("path") = path_list;
        py::list argv;
        argv.append(py::str(name));
        d.sys.attr("argv") = argv;
        py::dict globals;
        globals["__name__"] = "__main__";
        globals["__file__"] = py::str(name);
        py::eval_file(py::str(name), globals, globals);
    });
}

namespace {

py::object ConsoleNamespace(Runtime::Impl& d) {
    if (!d.console_namespace) {
        py::dict space;
        space["__name__"] = "__console__";
        d.console_namespace = std::move(space);
    }
    return d.console_namespace;
}

}  // namespace

std::expected<void, ScriptError> Runtime::RunConsole(document::TaskHost& host, std::string_view text,
                                                     ImageExportCallback callback) {
    Impl& d = *impl_;
    const std::string source(text);
    return Execute(host, std::move(callback), true, kConsoleName, [&d, &source] {
        const py::object space = ConsoleNamespace(d);
        const py::object code = d.builtins.attr("compile")(source, kConsoleName, "single");
        d.builtins.attr("exec")(code, space);
    });
}

std::expected<void, ScriptError> Runtime::RunConsoleBlock(document::TaskHost& host, std::string_view text,
                                                          ImageExportCallback callback) {
    Impl& d = *impl_;
    const std::string source(text);
    return Execute(host, std::move(callback), true, kConsoleName, [&d, &source] {
        const py::object space = ConsoleNamespace(d);
        const py::object dedented = d.textwrap.attr("dedent")(source);
        const py::object tree = d.ast.attr("parse")(dedented, kConsoleName, "exec");
        py::list statements = tree.attr("body");
        py::object last;
        if (!statements.empty() && py::isinstance(statements[statements.size() - 1], d.ast.attr("Expr"))) {
            last = statements.attr("pop")();
        }
        d.builtins.attr("exec")(d.builtins.attr("compile")(tree, kConsoleName, "exec"), space);
        if (last) {
            py::list body;
            body.append(last);
            const py::object interactive = d.ast.attr("Interactive")(body);
            d.builtins.attr("exec")(d.builtins.attr("compile")(interactive, kConsoleName, "single"), space);
        }
    });
}

bool Runtime::IsComplete(std::string_view text) const {
    const Impl& d = *impl_;
    if (std::this_thread::get_id() != d.owner_thread || d.running) return true;
    try {
        const py::object guard = d.warnings.attr("catch_warnings")();
        guard.attr("__enter__")();
        py::object compiled;
        try {
            d.warnings.attr("simplefilter")("ignore");
            compiled = d.codeop.attr("compile_command")(std::string(text), kConsoleName, "single");
        } catch (...) {
            guard.attr("__exit__")(py::none(), py::none(), py::none());
            throw;
        }
        guard.attr("__exit__")(py::none(), py::none(), py::none());
        return !compiled.is_none();
    } catch (const py::error_already_set&) {
        return true;
    }
}

}  // namespace scripting
