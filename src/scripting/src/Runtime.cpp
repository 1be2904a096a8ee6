// Starting and finalising the embedded interpreter: the executable's location, the
// interpreter home, the isolated configuration, the built-in module and the capture of the
// standard streams.
#include "scripting/Runtime.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "RuntimeImpl.h"

extern "C" PyObject* PyInit_zeltrav();

namespace scripting {
namespace py = pybind11;
namespace {

// The embedded interpreter finds `zeltrav` among its built-in modules; the entry is made
// during static initialisation, before any interpreter can exist.
const py::detail::embedded_module kBuiltinModule("zeltrav", PyInit_zeltrav);

// After this, nothing the interpreter writes reaches the process's console, and standard
// input is an empty in-memory stream.
constexpr const char* kCaptureStreams =
    "import sys, io\n"
    "sys.stdout = io.StringIO()\n"
    "sys.stderr = sys.stdout\n"
    "sys.__stdout__ = sys.stdout\n"
    "sys.__stderr__ = sys.stderr\n"
    "sys.stdin = io.StringIO()\n"
    "sys.__stdin__ = sys.stdin\n";

// The file name of the running executable; the buffer doubles until the name fits.
std::filesystem::path ExecutablePath() {
    std::vector<char> buffer(260);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0) throw std::runtime_error("Could not locate the Zeltrav executable");
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
        }
        buffer.resize(buffer.size() * 2);
    }
}

// A self-contained bundle keeps its standard library in a "python" folder beside the
// executable; otherwise the system interpreter's prefix serves (Debian's /usr).
std::filesystem::path InterpreterHome(const std::filesystem::path& executable) {
    const std::filesystem::path bundled = executable.parent_path() / "python";
    std::error_code error;
    if (std::filesystem::is_directory(bundled, error)) return bundled;
#ifdef ZELTRAV_TEST_PYTHON_PREFIX_VARIABLE
    // Test builds let a test point the fallback elsewhere (an unusable home, for example).
    if (const char* prefix = std::getenv(ZELTRAV_TEST_PYTHON_PREFIX_VARIABLE); prefix != nullptr && *prefix != '\0') {
        return prefix;
    }
#endif
    return ZELTRAV_PYTHON_PREFIX;
}

std::expected<std::unique_ptr<Runtime::Impl>, ScriptError> StartInterpreter() {
    auto impl = std::make_unique<Runtime::Impl>();
    const std::filesystem::path home = InterpreterHome(ExecutablePath());
#ifdef ZELTRAV_TEST_TIME_LIMIT_VARIABLE
    if (const char* limit = std::getenv(ZELTRAV_TEST_TIME_LIMIT_VARIABLE); limit != nullptr && *limit != '\0') {
        impl->forced_time_limit = std::chrono::milliseconds(std::strtoll(limit, nullptr, 10));
    }
#endif

    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.use_environment = 0;
    config.user_site_directory = 0;
    config.site_import = 0;
    config.install_signal_handlers = 0;
    config.write_bytecode = 0;
    const PyStatus status = PyConfig_SetBytesString(&config, &config.home, home.c_str());
    if (PyStatus_Exception(status)) {
        std::string text = status.err_msg != nullptr ? status.err_msg : "Could not configure Python";
        PyConfig_Clear(&config);
        return std::unexpected(ScriptError{1, std::move(text), std::nullopt});
    }
    impl->interpreter = std::make_unique<py::scoped_interpreter>(&config, 0, nullptr, false);
    PyConfig_Clear(&config);

    try {
        py::dict main = py::module_::import("__main__").attr("__dict__");
        py::exec(kCaptureStreams, main, main);
        impl->sys = py::module_::import("sys");
        impl->io = py::module_::import("io");
        impl->traceback = py::module_::import("traceback");
        impl->textwrap = py::module_::import("textwrap");
        impl->ast = py::module_::import("ast");
        impl->codeop = py::module_::import("codeop");
        impl->warnings = py::module_::import("warnings");
        impl->builtins = py::module_::import("builtins");
        impl->signal = py::module_::import("signal");
        InstallInterruptSignalHandler(*impl);
    } catch (const py::error_already_set& error) {
        // The Python error must go while the interpreter still runs; `impl` finalises it.
        return std::unexpected(ScriptError{1, error.what(), std::nullopt});
    }
    return impl;
}

}  // namespace

std::expected<std::unique_ptr<Runtime>, ScriptError> Runtime::Start() {
    if (Py_IsInitialized() != 0) {
        return std::unexpected(ScriptError{0, "A Python interpreter is already running", std::nullopt});
    }
    try {
        auto impl = StartInterpreter();
        if (!impl) return std::unexpected(std::move(impl.error()));
        return std::unique_ptr<Runtime>(new Runtime(std::move(*impl)));
    } catch (const std::exception& error) {
        // The private state is gone by now, and with it an interpreter that had started.
        return std::unexpected(ScriptError{1, error.what(), std::nullopt});
    }
}

Runtime::Runtime(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Runtime::~Runtime() = default;
Runtime::Runtime(Runtime&&) noexcept = default;
Runtime& Runtime::operator=(Runtime&&) noexcept = default;

void Runtime::SetTimeLimit(std::optional<std::chrono::milliseconds> limit) { impl_->time_limit = limit; }

void Runtime::SetStandardStreams(bool on) { impl_->standard_streams = on; }

const std::string& Runtime::Output() const { return impl_->output; }

}  // namespace scripting
