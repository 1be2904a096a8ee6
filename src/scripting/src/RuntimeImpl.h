// The runtime's private state, shared by the start-up and the run files of this module.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <pybind11/embed.h>

#include "scripting/Lease.h"
#include "scripting/Runtime.h"

namespace scripting {

struct Runtime::Impl {
    // Declared first so that it goes last: destroying it finalises the interpreter.
    std::unique_ptr<pybind11::scoped_interpreter> interpreter;
    std::thread::id owner_thread = std::this_thread::get_id();
    bool running = false;
    std::string output;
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
    pybind11::object console_namespace;  // made by the first console run
    std::shared_ptr<LeaseBinding> binding = std::make_shared<LeaseBinding>();  // console runs'
    std::optional<std::chrono::milliseconds> time_limit;
    std::uint64_t run_serial = 0;
};

}  // namespace scripting
