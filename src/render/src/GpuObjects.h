// Small pieces shared by the sub-renderers: creation errors, release that is safe after the
// graphics layer is gone, the alpha blending of overlays, transient vertex buffers and
// uniform blocks assembled from matrices and four-float vectors.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drawing/Mat4.h"
#include "gfx/Gfx.h"
#include "render/RenderError.h"

namespace render::detail {

inline constexpr int kCreationErrorCode = 2;

inline std::unexpected<RenderError> CreationError(std::string message) {
    return std::unexpected(RenderError{kCreationErrorCode, std::move(message)});
}

// Destroys the object only while the graphics layer is set up; zeroes the handle in any case.
template <typename Handle>
void ReleaseObject(Handle& handle) {
    if (gfx::IsSetUp()) gfx::Destroy(handle);
    handle = {};
}

// colour = src * src.a + dst * (1 - src.a); alpha = src + dst * (1 - src.a).
inline constexpr gfx::BlendState kAlphaBlending{
    .enabled = true,
    .src_rgb = gfx::BlendFactor::SrcAlpha,
    .dst_rgb = gfx::BlendFactor::OneMinusSrcAlpha,
    .src_alpha = gfx::BlendFactor::One,
    .dst_alpha = gfx::BlendFactor::OneMinusSrcAlpha,
};

// A pipeline description with the environment's colour and depth formats.
inline gfx::PipelineDesc EnvironmentPipeline(gfx::Shader shader, int sample_count, std::string_view label) {
    const gfx::Environment& environment = gfx::QueryEnvironment();
    gfx::PipelineDesc desc{.shader = shader, .sample_count = sample_count, .label = label};
    desc.depth.format = environment.depth_format;
    desc.colors[0].format = environment.color_format;
    return desc;
}

// An immutable vertex buffer holding `records`; id 0 when empty or refused.
template <typename T>
gfx::Buffer MakeVertexBuffer(std::span<const T> records, std::string_view label) {
    if (records.empty()) return {};
    return gfx::MakeBuffer({.data = std::as_bytes(records), .label = label});
}

// Destroys a transient buffer at the end of a draw call.
class TransientBuffer {
public:
    explicit TransientBuffer(gfx::Buffer buffer) : buffer_(buffer) {}
    ~TransientBuffer() { ReleaseObject(buffer_); }
    TransientBuffer(const TransientBuffer&) = delete;
    TransientBuffer& operator=(const TransientBuffer&) = delete;
    gfx::Buffer Get() const { return buffer_; }
    bool Valid() const { return gfx::IsValid(buffer_); }

private:
    gfx::Buffer buffer_;
};

// A uniform block as groups of four floats, filled field by field.
class UniformBlock {
public:
    UniformBlock& Add(const Mat4& matrix) {
        floats_.insert(floats_.end(), matrix.m.begin(), matrix.m.end());
        return *this;
    }
    UniformBlock& Add(const std::array<float, 4>& vector) {
        floats_.insert(floats_.end(), vector.begin(), vector.end());
        return *this;
    }
    std::span<const float> Floats() const { return floats_; }

private:
    std::vector<float> floats_;
};

inline gfx::Bindings VertexBinding(gfx::Buffer buffer) {
    gfx::Bindings bindings;
    bindings.vertex_buffers[0] = buffer;
    return bindings;
}

}  // namespace render::detail
