// Mapping of the layer's enums onto OpenGL enums and sizes.
#pragma once

#include "GlApi.h"
#include "gfx/Types.h"

namespace gfx::detail {

// What GL needs to allocate an image and read client memory: how texels are stored, then the
// layout and element type of the supplied data. All fields stay zero when there is no format.
struct GlPixelFormat {
    GLenum internal_format = 0;
    GLenum format = 0;  // of client data
    GLenum type = 0;
};

inline GlPixelFormat ToGl(PixelFormat format) {
    // There is no default label here or in the switches below, so a compiler that checks enum
    // switches can warn when a new enumerator lacks a case.
    switch (format) {
        case PixelFormat::RGBA8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case PixelFormat::Depth: return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
        // Each texel of client data is one 32-bit word, 24 bits of depth and 8 of stencil, hence
        // the packed type.
        case PixelFormat::DepthStencil: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        case PixelFormat::None: break;
    }
    return {};
}

// Arguments for glVertexAttribPointer, or for glVertexAttribIPointer when integer is set. The
// bytes field is the size of one whole attribute: Float3 takes 3 * 4 = 12, UByte4N takes 4 * 1 =
// 4.
struct GlVertexFormat {
    GLint components = 0;
    GLenum type = 0;
    bool normalized = false;
    bool integer = false;
    int bytes = 0;
};

inline GlVertexFormat ToGl(VertexFormat format) {
    switch (format) {
        case VertexFormat::Float1: return {1, GL_FLOAT, false, false, 4};
        case VertexFormat::Float2: return {2, GL_FLOAT, false, false, 8};
        case VertexFormat::Float3: return {3, GL_FLOAT, false, false, 12};
        case VertexFormat::Float4: return {4, GL_FLOAT, false, false, 16};
        case VertexFormat::UInt1: return {1, GL_UNSIGNED_INT, false, true, 4};
        case VertexFormat::UByte4N: return {4, GL_UNSIGNED_BYTE, true, false, 4};
        case VertexFormat::Invalid: break;
    }
    return {};
}

inline GLenum ToGl(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Points: return GL_POINTS;
        case PrimitiveType::Lines: return GL_LINES;
        case PrimitiveType::LineStrip: return GL_LINE_STRIP;
        case PrimitiveType::Triangles: return GL_TRIANGLES;
        case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    }
    return GL_TRIANGLES;
}

// IndexType::None gets the 32-bit answer here and in IndexSize, so callers must rule it out first,
// as Draw does.
inline GLenum ToGl(IndexType type) { return type == IndexType::UInt16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT; }
inline int IndexSize(IndexType type) { return type == IndexType::UInt16 ? 2 : 4; }

inline GLenum ToGl(CompareFunc func) {
    switch (func) {
        case CompareFunc::Never: return GL_NEVER;
        case CompareFunc::Less: return GL_LESS;
        case CompareFunc::Equal: return GL_EQUAL;
        case CompareFunc::LessEqual: return GL_LEQUAL;
        case CompareFunc::Greater: return GL_GREATER;
        case CompareFunc::NotEqual: return GL_NOTEQUAL;
        case CompareFunc::GreaterEqual: return GL_GEQUAL;
        case CompareFunc::Always: return GL_ALWAYS;
    }
    return GL_ALWAYS;
}

inline GLenum ToGl(BlendFactor factor) {
    switch (factor) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::SrcColor: return GL_SRC_COLOR;
        case BlendFactor::OneMinusSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DstColor: return GL_DST_COLOR;
        case BlendFactor::OneMinusDstColor: return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::DstAlpha: return GL_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
    }
    return GL_ONE;
}

inline GLenum ToGl(BlendOp op) {
    switch (op) {
        case BlendOp::Add: return GL_FUNC_ADD;
        // Subtract is source minus destination and ReverseSubtract the opposite: weighted values
        // 0.75 and 0.25 give 0.5 and -0.5, the latter clamped to 0 in an RGBA8 target.
        case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
        case BlendOp::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    }
    return GL_FUNC_ADD;
}

}  // namespace gfx::detail
