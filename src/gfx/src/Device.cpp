// Set-up and shutdown of the graphics layer, object ids, labels, statistics and the
// creation fault hook.
#include <cstring>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "State.h"

namespace gfx {
namespace detail {

// Built on the first call, so using it does not depend on the order in which static objects of
// different files are initialised. Setup and Shutdown assign over this same object, so references
// to it stay valid.
State& GetState() {
    static State state;
    return state;
}

FaultState& GetFault() {
    static FaultState fault;
    return fault;
}

std::uint32_t NextId() {
    static std::uint32_t next = 0;
    ++next;
    if (next == 0) ++next;  // after 2^32 - 1 objects: wrap past the "none" id
    return next;
}

// Tells whether the creation being attempted must fail, and counts it. With kind Image and
// remaining 3, the first two image creations lower the count to 1 and pass, buffers are not
// counted, and the third image brings it to 0 and fails. At 0 the fault is spent, so later
// creations pass.
bool TakeFault(testing::ResourceKind kind) {
    FaultState& fault = GetFault();
    if (fault.remaining <= 0) return false;
    if (fault.kind != testing::ResourceKind::Any && fault.kind != kind) return false;
    if (--fault.remaining > 0) return false;
    fault.fired = true;
    return true;
}

void ReportRefusal(ResourceCounters& counters, std::string_view what, std::string_view label, std::string_view why) {
    ++counters.failed;
    spdlog::error("failed to create {} '{}': {}", what, label, why);
}

void LabelGlObject(GLenum identifier, GLuint name, std::string_view label) {
    if (!GetState().has_labels || label.empty() || name == 0) return;
    // The length is passed because a string_view need not end in a null character.
    glObjectLabel(identifier, name, static_cast<GLsizei>(label.size()), label.data());
}

// GL can hold several error flags and glGetError clears one per call. Draining them keeps an old
// error from being blamed on the next checked call; the first one read is returned.
GLenum TakeGlError() {
    GLenum first = GL_NO_ERROR;
    // A lost context can report errors forever; a bounded drain avoids spinning.
    for (int i = 0; i < 64; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = error;
    }
    return first;
}

namespace {

bool HasExtension(std::string_view name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (ext != nullptr && name == ext) return true;
    }
    return false;
}

std::string GlString(GLenum which) {
    const auto* text = reinterpret_cast<const char*>(glGetString(which));
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace
}  // namespace detail

std::expected<void, std::string> Setup(const SetupDesc& desc) {
    detail::State& state = detail::GetState();
    if (state.set_up) return std::unexpected(std::string("graphics layer is already set up"));
    if (desc.environment.sample_count < 1) {
        return std::unexpected(std::string("graphics environment sample count must be positive"));
    }
    // Without a current context glGetString returns null, which GlString turns into an empty
    // string.
    const std::string version = detail::GlString(GL_VERSION);
    if (version.empty()) return std::unexpected(std::string("no current OpenGL context"));
    // Both start at 0 so that a context too old to know these queries, which leaves them
    // untouched, fails the version test.
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 3 || (major == 3 && minor < 3)) {
        return std::unexpected(fmt::format("OpenGL 3.3 core is required; the context provides {}", version));
    }
    // Errors left by earlier code would otherwise be taken for a failure of the vertex array
    // below.
    detail::TakeGlError();

    state = detail::State{};
    state.setup = desc;
    state.info.backend = Backend::GlCore;
    state.info.version = version;
    state.info.renderer = detail::GlString(GL_RENDERER);
    GLint max_samples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    state.info.max_samples = max_samples < 1 ? 1 : max_samples;
    // Object labels became core in 4.3; an older context may still offer them through the
    // extension.
    state.has_labels = major > 4 || (major == 4 && minor >= 3) || detail::HasExtension("GL_KHR_debug");

    glGenVertexArrays(1, &state.vertex_array);
    // A core profile cannot draw without a bound vertex array. This one is bound once here, and
    // ApplyBindings rewrites its attributes.
    glBindVertexArray(state.vertex_array);
    if (const GLenum error = detail::TakeGlError(); error != GL_NO_ERROR || state.vertex_array == 0) {
        if (state.vertex_array != 0) glDeleteVertexArrays(1, &state.vertex_array);
        // Back to the empty state, so IsSetUp stays false and Setup can be tried again.
        state = detail::State{};
        return std::unexpected(fmt::format("OpenGL could not create a vertex array (error 0x{:x})", error));
    }
    state.set_up = true;
    spdlog::info("graphics layer on OpenGL {} ({}), up to {} samples", state.info.version, state.info.renderer,
                 state.info.max_samples);
    return {};
}

// Deletes the GL objects still held and counts them as destroyed, so the context must still be
// current. An open pass still owns its framebuffer, which goes first. A second call does nothing.
void Shutdown() {
    detail::State& state = detail::GetState();
    if (!state.set_up) return;
    if (state.pass.framebuffer != 0) glDeleteFramebuffers(1, &state.pass.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL only marks a program for deletion while it is in use, so it is taken out of use first.
    glUseProgram(0);
    state.stats.pipelines.destroyed += state.pipelines.size();
    for (const auto& entry : state.shaders) glDeleteProgram(entry.second.program);
    state.stats.shaders.destroyed += state.shaders.size();
    state.stats.views.destroyed += state.views.size();
    for (const auto& entry : state.images) {
        if (entry.second.texture != 0) glDeleteTextures(1, &entry.second.texture);
        if (entry.second.renderbuffer != 0) glDeleteRenderbuffers(1, &entry.second.renderbuffer);
    }
    state.stats.images.destroyed += state.images.size();
    for (const auto& entry : state.buffers) glDeleteBuffers(1, &entry.second.name);
    state.stats.buffers.destroyed += state.buffers.size();
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &state.vertex_array);
    detail::TakeGlError();
    const Stats stats = state.stats;  // stays readable after shutdown
    state = detail::State{};
    state.stats = stats;
}

bool IsSetUp() { return detail::GetState().set_up; }

Backend QueryBackend() { return Backend::GlCore; }

const BackendInfo& QueryBackendInfo() { return detail::GetState().info; }

const Environment& QueryEnvironment() { return detail::GetState().setup.environment; }

const Stats& QueryStats() { return detail::GetState().stats; }

// An id does not tell its kind, so each table is searched in turn. An id found in none gives an
// empty label.
std::string_view QueryLabel(std::uint32_t id) {
    const detail::State& state = detail::GetState();
    if (auto it = state.buffers.find(id); it != state.buffers.end()) return it->second.label;
    if (auto it = state.images.find(id); it != state.images.end()) return it->second.label;
    if (auto it = state.views.find(id); it != state.views.end()) return it->second.label;
    if (auto it = state.shaders.find(id); it != state.shaders.end()) return it->second.label;
    if (auto it = state.pipelines.find(id); it != state.pipelines.end()) return it->second.label;
    return {};
}

namespace testing {

// Saves the running countdown as it stands, so scopes can nest: while an inner one lives,
// creations count only towards it, and the outer one then resumes where it stopped. Scopes must
// therefore end in the reverse order of their start. An nth below 1 is taken as 1.
ScopedCreationFault::ScopedCreationFault(CreationFault fault) {
    detail::FaultState& state = detail::GetFault();
    saved_ = {state.kind, state.remaining, state.fired};
    state = {fault.kind, fault.nth < 1 ? 1 : fault.nth, false};
}

ScopedCreationFault::~ScopedCreationFault() {
    detail::GetFault() = {saved_.kind, saved_.remaining, saved_.fired};
}

bool ScopedCreationFault::Fired() const { return detail::GetFault().fired; }

}  // namespace testing
}  // namespace gfx
