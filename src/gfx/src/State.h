// Private state of the graphics layer: the object tables, the pass in progress, statistics
// and the creation fault. One instance per process, used from the GL thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "GlApi.h"
#include "gfx/Gfx.h"
#include "gfx/Testing.h"

namespace gfx::detail {

struct BufferObject {
    GLuint name = 0;
    BufferType type = BufferType::Vertex;
    BufferUsage usage = BufferUsage::Immutable;
    std::size_t size = 0;
    std::string label;
};

struct ImageObject {
    GLuint texture = 0;       // single-sample images
    GLuint renderbuffer = 0;  // multisampled attachments
    ImageUsage usage = ImageUsage::Texture;
    int width = 0;
    int height = 0;
    int sample_count = 1;
    PixelFormat format = PixelFormat::None;
    std::string label;
};

struct ViewObject {
    ViewKind kind = ViewKind::ColorAttachment;
    Image image;
    std::string label;
};

struct UniformSlot {
    GLint location = -1;  // -1: not used by the linked program
    int size_bytes = 0;   // 0: slot not declared
};

struct ShaderObject {
    GLuint program = 0;
    std::array<UniformSlot, kMaxUniformBlocks> uniforms{};
    std::array<bool, kMaxTextures> texture_slots{};
    std::string label;
};

struct PipelineObject {
    PipelineDesc desc;  // label and shader kept; desc.label is not used after creation
    std::string label;
};

struct PassState {
    bool open = false;
    bool usable = false;  // target complete: draws may reach GL
    GLuint framebuffer = 0;
    int width = 0;
    int height = 0;
    std::array<View, kMaxColorAttachments> colors{};
    std::array<View, kMaxColorAttachments> resolves{};
    std::string label;
    // per-draw validity
    Pipeline pipeline;
    bool pipeline_ok = false;
    bool bindings_ok = false;
    IndexType index_type = IndexType::None;
    int index_offset = 0;
};

struct FaultState {
    testing::ResourceKind kind = testing::ResourceKind::Any;
    int remaining = 0;  // 0: disarmed
    bool fired = false;
};

struct State {
    bool set_up = false;
    SetupDesc setup;
    BackendInfo info;
    bool has_labels = false;  // glObjectLabel available (GL 4.3 or KHR_debug)
    GLuint vertex_array = 0;
    std::unordered_map<std::uint32_t, BufferObject> buffers;
    std::unordered_map<std::uint32_t, ImageObject> images;
    std::unordered_map<std::uint32_t, ViewObject> views;
    std::unordered_map<std::uint32_t, ShaderObject> shaders;
    std::unordered_map<std::uint32_t, PipelineObject> pipelines;
    PassState pass;
    Stats stats;
};

State& GetState();
FaultState& GetFault();

// Next object id; never 0, never reused in the process (survives Shutdown).
std::uint32_t NextId();

// True when the armed fault makes this creation fail (and disarms it).
bool TakeFault(testing::ResourceKind kind);

// Logs a refused creation and counts it as failed.
void ReportRefusal(ResourceCounters& counters, std::string_view what, std::string_view label, std::string_view why);

// Refuses a creation: reports it and yields the "none" handle.
template <typename Handle>
Handle Refuse(ResourceCounters& counters, std::string_view what, std::string_view label, std::string_view why) {
    ReportRefusal(counters, what, label, why);
    return Handle{};
}

// Attaches a debug label to a GL object when the context supports labels.
void LabelGlObject(GLenum identifier, GLuint name, std::string_view label);

// Drains the GL error queue; returns the first error (GL_NO_ERROR when none).
GLenum TakeGlError();

}  // namespace gfx::detail
