// The runtime's private state, shared by the start-up and the run files of this module.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <signal.h>

#include <pybind11/embed.h>

#include "scripting/Lease.h"
#include "scripting/Runtime.h"

namespace scripting {

// Sent by the time limit to the thread running a script so that a blocking call returns.
inline constexpr int kInterruptSignal = SIGUSR1;

struct Runtime::Impl {
    // Declared first so that it goes last: destroying it finalises the interpreter.
    std::unique_ptr<pybind11::scoped_interpreter> interpreter;
    std::thread::id owner_thread = std::this_thread::get_id();
    bool running = false;
    std::string output;
    bool standard_streams = false;  // runs write to the process's standard output and error
    // The standard modules the runtime itself uses, imported at start before any script's
    // folder is on sys.path, so that a script's own traceback.py or ast.py never stands in.
    pybind11::object sys;
    pybind11::object io;
    pybind11::object traceback;
    pybind11::object textwrap;
    pybind11::object ast;
    pybind11::object codeop;
    pybind11::object warnings;
    pybind11::object builtins;
    pybind11::object signal;
    pybind11::object interrupt_handler;  // made by the first InstallInterruptSignalHandler
    pybind11::object console_namespace;  // made by the first console run
    std::shared_ptr<LeaseBinding> binding = std::make_shared<LeaseBinding>();  // console runs'
    std::optional<std::chrono::milliseconds> time_limit;
    // Test builds only: a limit every run gets, timed or not (the built program's tests).
    std::optional<std::chrono::milliseconds> forced_time_limit;
    std::uint64_t run_serial = 0;
};

// Gives the interrupt signal the handler that raises the time limit's KeyboardInterrupt
// once a run is past its limit (and does nothing otherwise). The interpreter's own
// signal handler it installs does not restart interrupted calls. Main thread only.
void InstallInterruptSignalHandler(Runtime::Impl& d);

}  // namespace scripting
