// The application's Python: the embedded runtime and its console, whose runs go through
// the document session with no image export.
#include <utility>

#include "application/Scripting.h"
#include "application/SessionPort.h"
#include "scripting/Runtime.h"
#include "scripting/ScriptConsole.h"

namespace application {
namespace {

// Takes the error by value so that the message and the summary can be moved out instead of copied.
// The location is optional: with none, the converted error keeps std::nullopt, and with one, the
// line and the summary are carried over as they are.
ScriptError ToApplicationError(scripting::ScriptError error) {
    ScriptError converted{std::move(error.message), std::nullopt};
    if (error.location) converted.location = ScriptLocation{error.location->line, std::move(error.location->summary)};
    return converted;
}

// Adapts the runtime's console to the application's interface. The host is held by reference, so
// it must outlive this console; RunFile and RunPending pass it along, while the submitting calls
// take no host.
class SessionScriptConsole final : public ScriptConsole {
public:
    SessionScriptConsole(scripting::Runtime& runtime, document::TaskHost& host) : console_(runtime), host_(host) {}

    std::expected<void, ScriptError> RunFile(const std::filesystem::path& path) override {
        auto ran = console_.RunFile(host_, path, {});
        if (!ran) return std::unexpected(ToApplicationError(std::move(ran.error())));
        return {};
    }
    void RunPending() override { console_.RunPending(host_, {}); }

    void SubmitLine(std::string_view line) override { console_.SubmitLine(line); }
    void SubmitBlock(std::string_view code) override { console_.SubmitBlock(code); }
    void Clear() override { console_.Clear(); }
    std::shared_ptr<const std::string> Transcript() const override { return console_.Transcript(); }
    std::uint64_t Revision() const override { return console_.Revision(); }
    bool IsAwaitingInput() const override { return console_.IsAwaitingInput(); }

private:
    scripting::ScriptConsole console_;
    document::TaskHost& host_;
};

// A session without a document of its own lends scripts nothing.
class RefusingHost final : public document::TaskHost {
public:
    // The task is left uncalled, so a script that reaches this host gets error code 1 before it
    // can touch a document.
    std::expected<void, document::DocumentError> RunTask(const document::TaskFunction&) override {
        return std::unexpected(document::DocumentError{1, "Session is not initialized"});
    }
};

class EmbeddedScriptRuntime final : public ScriptRuntime {
public:
    // Ownership of the runtime stays here; MakeConsole passes consoles a plain reference to it.
    explicit EmbeddedScriptRuntime(std::unique_ptr<scripting::Runtime> runtime) : runtime_(std::move(runtime)) {}

    void SetTimeLimit(std::optional<std::chrono::milliseconds> limit) override { runtime_->SetTimeLimit(limit); }
    std::unique_ptr<ScriptConsole> MakeConsole(document::TaskHost& host) override {
        return std::make_unique<SessionScriptConsole>(*runtime_, host);
    }

private:
    std::unique_ptr<scripting::Runtime> runtime_;
};

}  // namespace

document::TaskHost& SessionPort::ScriptHost() {
    // A function-local static is built on the first call and shared by later callers, so the
    // returned reference stays usable until the program ends.
    static RefusingHost host;
    return host;
}

std::expected<std::unique_ptr<ScriptRuntime>, std::string> StartScriptRuntime() {
    auto started = scripting::Runtime::Start();
    // The interface reports plain text, so just the message of a failed start survives.
    if (!started) return std::unexpected(std::move(started.error().message));
    return std::make_unique<EmbeddedScriptRuntime>(std::move(*started));
}

}  // namespace application
