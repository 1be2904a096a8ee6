// Our small graphics layer over OpenGL 3.3 core: buffers, images, attachment views,
// shaders and pipelines behind typed ids, and passes that draw with them. Callers never
// touch OpenGL. One context, one thread: every call runs on the thread whose GL context
// was current at Setup, and that context must stay current until Shutdown.
//
// Frame shape: BeginPass, then per draw ApplyPipeline, ApplyBindings, ApplyUniforms, Draw;
// EndPass (resolves MSAA); Commit once per frame. A pass that cannot start (incomplete
// target) and a draw without a valid pipeline or bindings draw nothing and log why.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/Types.h"

namespace gfx {

// ---- set-up ------------------------------------------------------------------------------
// Formats and sample count of the window's swapchain; render targets that share the
// window's pipelines take these.
struct Environment {
    PixelFormat color_format = PixelFormat::RGBA8;
    PixelFormat depth_format = PixelFormat::DepthStencil;
    int sample_count = 1;
};

struct SetupDesc {
    Environment environment;
};

struct BackendInfo {
    Backend backend = Backend::GlCore;
    std::string version;   // GL_VERSION
    std::string renderer;  // GL_RENDERER
    int max_samples = 1;   // largest sample count an attachment may have
};

// Needs a current OpenGL context of version 3.3 or later; fails with a message otherwise.
// Resets the statistics. Setting up twice without Shutdown fails.
std::expected<void, std::string> Setup(const SetupDesc& desc);
// Destroys every object still alive (while the context is current) and ends the layer.
// Safe to call when not set up. Objects destroyed afterwards make no GL call.
void Shutdown();
bool IsSetUp();

Backend QueryBackend();
const BackendInfo& QueryBackendInfo();  // empty strings when not set up
const Environment& QueryEnvironment();

// ---- creation, state, destruction ----------------------------------------------------
// Creation returns id 0 when it fails (bad descriptor, GL error, shader compile or link
// error, injected fault) and logs the reason with the label; nothing needs destroying then.
// IsValid is true for a created object until it is destroyed or the layer shuts down; a view
// is valid only while its image is. Destroy ignores 0, unknown ids and calls after Shutdown.
Buffer MakeBuffer(const BufferDesc& desc);
Image MakeImage(const ImageDesc& desc);
View MakeView(const ViewDesc& desc);
Shader MakeShader(const ShaderDesc& desc);     // compile/link log goes to the error log
Pipeline MakePipeline(const PipelineDesc& desc);  // fails when the shader is not valid

bool IsValid(Buffer buffer);
bool IsValid(Image image);
bool IsValid(View view);
bool IsValid(Shader shader);
bool IsValid(Pipeline pipeline);

// The label given at creation; empty for an id that is not valid.
std::string_view QueryLabel(std::uint32_t id);
template <typename Handle>
std::string_view QueryLabel(Handle handle) { return QueryLabel(handle.id); }

void Destroy(Buffer buffer);
void Destroy(Image image);
void Destroy(View view);
void Destroy(Shader shader);
void Destroy(Pipeline pipeline);

// Replaces the whole content of a Stream buffer (grows it when data is larger). Not
// allowed on Immutable buffers (logged, ignored).
void UpdateBuffer(Buffer buffer, std::span<const std::byte> data);
// Writes `data` into a Dynamic buffer at byte `offset`, leaving the rest as it was. False
// (logged) for a buffer that is not a valid Dynamic one or a range past its end.
bool UpdateBufferRange(Buffer buffer, std::size_t offset, std::span<const std::byte> data);

// ---- passes and drawing ----------------------------------------------------------------
// Starts a pass on desc.attachments, or on the default framebuffer (desc.swapchain) when no
// attachment view is set. Viewport = whole target, no scissor, then the load actions.
void BeginPass(const PassDesc& desc);
// Viewport and scissor in framebuffer pixels; origin_top_left measures y from the top.
void ApplyViewport(int x, int y, int width, int height, bool origin_top_left = true);
void ApplyScissorRect(int x, int y, int width, int height, bool origin_top_left = true);
// Sets all the pipeline's state. Bindings must be applied again after every pipeline.
void ApplyPipeline(Pipeline pipeline);
void ApplyBindings(const Bindings& bindings);
// Uploads one uniform block of the current pipeline's shader: exactly size_bytes / 4 floats.
void ApplyUniforms(int slot, std::span<const float> data);
// Draws num_elements vertices (or indices, for indexed pipelines) from base_element, for
// num_instances instances. Nothing for non-positive counts.
void Draw(int base_element, int num_elements, int num_instances);
// Resolves colours into their resolve views and closes the pass.
void EndPass();
// Ends the frame: reports GL errors raised during it.
void Commit();

// ---- read-back -------------------------------------------------------------------------
enum class ReadbackError : std::uint8_t {
    NoImage,       // not a valid single-sample colour image
    NoReadBuffer,  // the read framebuffer could not be made
    ReadFailed,    // OpenGL reported an error while reading
};
// Copies a single-sample RGBA8 image to memory: width*height*4 bytes, RGBA, rows from the
// top of the image (as drawn on screen) to the bottom, each row exactly width*4 bytes.
// Blocks until the GPU has finished. Call outside a pass.
std::expected<std::vector<std::uint8_t>, ReadbackError> ReadImagePixels(Image image);
// Copies a buffer's whole content to memory (diagnostics and tests). Empty for an id that
// is not a valid buffer.
std::vector<std::byte> ReadBufferBytes(Buffer buffer);

// ---- statistics ----------------------------------------------------------------------------
struct ResourceCounters {
    std::uint64_t created = 0;    // successful creations
    std::uint64_t failed = 0;     // failed creations (including injected faults)
    std::uint64_t destroyed = 0;  // destructions of valid objects (also at Shutdown)
    std::uint64_t Alive() const { return created - destroyed; }
};
struct Stats {
    ResourceCounters buffers, images, views, shaders, pipelines;
    std::uint64_t passes = 0;  // passes ended
    std::uint64_t draws = 0;   // draw calls that reached OpenGL
};
// Counted since the last Setup.
const Stats& QueryStats();

}  // namespace gfx
