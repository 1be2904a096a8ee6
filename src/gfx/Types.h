// Handles, enums and creation descriptors of the graphics layer (see gfx/Gfx.h).
// Plain data only: nothing here touches OpenGL. Descriptors are meant to be written
// with designated initialisers; every field has a usable default.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace gfx {

// ---- limits -------------------------------------------------------------------------
inline constexpr int kMaxColorAttachments = 4;
inline constexpr int kMaxVertexBuffers = 4;
inline constexpr int kMaxVertexAttributes = 16;
inline constexpr int kMaxUniformBlocks = 4;
inline constexpr int kMaxTextures = 4;

// ---- handles: 32-bit ids, 0 = none; ids are never reused within a process ------------
struct Buffer { std::uint32_t id = 0; friend bool operator==(Buffer, Buffer) = default; };
struct Image { std::uint32_t id = 0; friend bool operator==(Image, Image) = default; };
struct View { std::uint32_t id = 0; friend bool operator==(View, View) = default; };
struct Shader { std::uint32_t id = 0; friend bool operator==(Shader, Shader) = default; };
struct Pipeline { std::uint32_t id = 0; friend bool operator==(Pipeline, Pipeline) = default; };

// The rendering API behind the layer. Only OpenGL 3.3 core exists: clip-space depth runs
// from -1 to 1 and window coordinates grow upwards (callers take their GL branches).
enum class Backend : std::uint8_t { GlCore };
constexpr bool IsGlBackend(Backend backend) { return backend == Backend::GlCore; }

enum class PixelFormat : std::uint8_t {
    None,          // no format (a released render target)
    RGBA8,         // 8-bit unsigned normalised red, green, blue, alpha
    Depth,         // 24-bit depth
    DepthStencil,  // 24-bit depth with 8-bit stencil
};
constexpr bool IsDepthFormat(PixelFormat f) { return f == PixelFormat::Depth || f == PixelFormat::DepthStencil; }

// ---- buffers --------------------------------------------------------------------------
enum class BufferType : std::uint8_t { Vertex, Index };
enum class BufferUsage : std::uint8_t {
    Immutable,  // content given at creation, never changed
    Stream,     // content replaced (wholly) by UpdateBuffer, typically every frame
    Dynamic,    // content given at creation, then rewritten in parts by UpdateBufferRange
};

struct BufferDesc {
    BufferType type = BufferType::Vertex;
    BufferUsage usage = BufferUsage::Immutable;
    // Immutable: required, not empty. Stream and Dynamic: optional first content.
    std::span<const std::byte> data;
    // Stream and Dynamic: capacity in bytes (0 = data.size()). Ignored when Immutable.
    std::size_t size = 0;
    std::string_view label;
};

// ---- images and views -------------------------------------------------------------------
enum class ImageUsage : std::uint8_t {
    Texture,     // sampled by shaders; single-sample colour only; optional initial data
    Attachment,  // render target; multisampled when sample_count > 1 (then not sampleable)
};
enum class Filter : std::uint8_t { Nearest, Linear };
enum class Wrap : std::uint8_t { ClampToEdge, Repeat };

struct ImageDesc {
    ImageUsage usage = ImageUsage::Texture;
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::RGBA8;
    int sample_count = 1;              // Attachment only; at most the context's maximum
    std::span<const std::byte> data;   // Texture: width*height*4 bytes, first row at v = 0; or empty
    Filter filter = Filter::Linear;    // Texture sampling (no mipmaps)
    Wrap wrap = Wrap::ClampToEdge;
    std::string_view label;
};

// An attachment view names how a pass uses an image. Colour and resolve views need a colour
// image; a resolve view needs a single-sample one; a depth-stencil view needs a depth image.
enum class ViewKind : std::uint8_t { ColorAttachment, ResolveAttachment, DepthStencilAttachment };

struct ViewDesc {
    ViewKind kind = ViewKind::ColorAttachment;
    Image image;
    std::string_view label;
};

// ---- shaders ------------------------------------------------------------------------------
// A uniform block is one GLSL array of vec4: `uniform vec4 <glsl_name>[size_bytes / 16];`,
// filled field by field in groups of four floats. Slots share one numbering across stages.
struct UniformBlockDesc {
    int size_bytes = 0;  // 0 = slot unused; otherwise a positive multiple of 16
    std::string_view glsl_name;
};
struct TextureSlotDesc {
    std::string_view glsl_name;  // a sampler2D uniform; empty = slot unused; bound to unit = slot
};

struct ShaderDesc {
    std::string_view vertex_source;    // GLSL "#version 330 core", entry main
    std::string_view fragment_source;  // GLSL "#version 330 core", entry main
    // Optional names bound to attribute locations before linking (for inputs without
    // layout(location = N) qualifiers); empty = leave the location to the source.
    std::array<std::string_view, kMaxVertexAttributes> attribute_names{};
    std::array<UniformBlockDesc, kMaxUniformBlocks> uniform_blocks{};
    std::array<TextureSlotDesc, kMaxTextures> textures{};
    std::string_view label;
};

// ---- pipelines ---------------------------------------------------------------------------
enum class VertexStep : std::uint8_t { PerVertex, PerInstance };
enum class VertexFormat : std::uint8_t {
    Invalid,  // attribute unused
    Float1, Float2, Float3, Float4,
    UInt1,    // one 32-bit unsigned integer, read as `uint` (not converted to float)
    UByte4N,  // four unsigned bytes normalised to 0..1
};

struct VertexBufferLayout {
    int stride = 0;  // bytes between elements; 0 = end of the furthest attribute of this buffer
    VertexStep step = VertexStep::PerVertex;
};
struct VertexAttribute {
    int buffer_index = 0;  // which vertex buffer of the bindings
    int offset = 0;        // bytes from the element's start
    VertexFormat format = VertexFormat::Invalid;
};
// attributes[i] feeds shader input location i.
struct VertexLayout {
    std::array<VertexBufferLayout, kMaxVertexBuffers> buffers{};
    std::array<VertexAttribute, kMaxVertexAttributes> attributes{};
};

enum class PrimitiveType : std::uint8_t { Points, Lines, LineStrip, Triangles, TriangleStrip };
enum class IndexType : std::uint8_t { None, UInt16, UInt32 };
enum class CullMode : std::uint8_t { None, Front, Back };
enum class FaceWinding : std::uint8_t { CounterClockwise, Clockwise };  // of front faces on screen
enum class CompareFunc : std::uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class BlendFactor : std::uint8_t {
    Zero, One, SrcColor, OneMinusSrcColor, SrcAlpha, OneMinusSrcAlpha,
    DstColor, OneMinusDstColor, DstAlpha, OneMinusDstAlpha,
};
enum class BlendOp : std::uint8_t { Add, Subtract, ReverseSubtract };

inline constexpr std::uint8_t kColorMaskR = 1, kColorMaskG = 2, kColorMaskB = 4, kColorMaskA = 8;
inline constexpr std::uint8_t kColorMaskAll = 15;

struct DepthState {
    PixelFormat format = PixelFormat::DepthStencil;  // of the pass's depth attachment (informative)
    CompareFunc compare = CompareFunc::Always;
    bool write_enabled = false;
    float bias = 0.0f;              // constant offset in units of the smallest depth step
    float bias_slope_scale = 0.0f;  // offset per unit of depth slope (triangles only)
};

// result = src * src_factor <op> dst * dst_factor, separately for colour and alpha.
struct BlendState {
    bool enabled = false;
    BlendFactor src_rgb = BlendFactor::One;
    BlendFactor dst_rgb = BlendFactor::Zero;
    BlendOp op_rgb = BlendOp::Add;
    BlendFactor src_alpha = BlendFactor::One;
    BlendFactor dst_alpha = BlendFactor::Zero;
    BlendOp op_alpha = BlendOp::Add;
};

struct ColorTargetState {
    PixelFormat format = PixelFormat::RGBA8;  // of the pass's colour attachment (informative)
    std::uint8_t write_mask = kColorMaskAll;
    BlendState blend;  // GL 3.3 has one blend state: that of target 0 applies to all targets
};

struct PipelineDesc {
    Shader shader;
    VertexLayout layout;
    PrimitiveType primitive = PrimitiveType::Triangles;
    IndexType index_type = IndexType::None;
    CullMode cull_mode = CullMode::None;
    FaceWinding face_winding = FaceWinding::CounterClockwise;
    DepthState depth;
    int color_count = 1;
    std::array<ColorTargetState, kMaxColorAttachments> colors{};
    int sample_count = 1;  // of the passes it draws into (informative on GL)
    std::string_view label;
};

// ---- passes ------------------------------------------------------------------------------
enum class LoadAction : std::uint8_t { Clear, Load, DontCare };
enum class StoreAction : std::uint8_t { Store, DontCare };

struct ColorAttachmentAction {
    LoadAction load_action = LoadAction::Clear;
    StoreAction store_action = StoreAction::Store;  // a resolve happens whatever this says
    std::array<float, 4> clear_value{0.0f, 0.0f, 0.0f, 1.0f};
};
struct DepthAttachmentAction {
    LoadAction load_action = LoadAction::Clear;
    StoreAction store_action = StoreAction::DontCare;
    float clear_value = 1.0f;
};
struct StencilAttachmentAction {
    LoadAction load_action = LoadAction::Clear;
    StoreAction store_action = StoreAction::DontCare;
    std::uint8_t clear_value = 0;
};
struct PassAction {
    std::array<ColorAttachmentAction, kMaxColorAttachments> colors{};
    DepthAttachmentAction depth;
    StencilAttachmentAction stencil;
};

// Off-screen targets. colors[i] with resolves[i] set is resolved into it at EndPass.
struct Attachments {
    std::array<View, kMaxColorAttachments> colors{};
    std::array<View, kMaxColorAttachments> resolves{};
    View depth_stencil;
};

// The window's default framebuffer, used when no attachment view is given.
struct Swapchain {
    int width = 0;
    int height = 0;
    int sample_count = 1;
};

struct PassDesc {
    PassAction action;
    Attachments attachments;
    Swapchain swapchain;
    std::string_view label;
};

// ---- per-draw bindings -------------------------------------------------------------------
struct Bindings {
    std::array<Buffer, kMaxVertexBuffers> vertex_buffers{};
    std::array<int, kMaxVertexBuffers> vertex_buffer_offsets{};  // bytes
    Buffer index_buffer;
    int index_buffer_offset = 0;  // bytes
    std::array<Image, kMaxTextures> textures{};  // single-sample images, by texture slot
};

}  // namespace gfx
