// Buffers, images and attachment views.
#include <spdlog/spdlog.h>

#include "Convert.h"
#include "State.h"

namespace gfx {
namespace {

using detail::GetState;
using detail::Refuse;
using testing::ResourceKind;

// Immutable leaves the switch and shares the final return, so a value outside the enum also ends
// as GL_STATIC_DRAW.
GLenum ToGlUsage(BufferUsage usage) {
    switch (usage) {
        case BufferUsage::Stream: return GL_STREAM_DRAW;
        case BufferUsage::Dynamic: return GL_DYNAMIC_DRAW;
        case BufferUsage::Immutable: break;
    }
    return GL_STATIC_DRAW;
}

// Restores the 2-D texture binding of the active unit and the unpack alignment on exit, so
// that creating a texture never disturbs bindings applied for the next draw.
class TextureStateGuard {
public:
    // Reads the binding of whichever texture unit is active now. The destructor binds on the unit
    // active at that time, so code under the guard must not switch units.
    TextureStateGuard() {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment_);
    }
    ~TextureStateGuard() {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment_);
    }
    TextureStateGuard(const TextureStateGuard&) = delete;
    TextureStateGuard& operator=(const TextureStateGuard&) = delete;

private:
    // The initial values are OpenGL's own defaults: no texture bound and an unpack alignment of 4.
    GLint texture_ = 0;
    GLint alignment_ = 4;
};

// Returns the reason for a refusal, or an empty view when the description is acceptable. It
// queries OpenGL limits, so MakeImage calls it only after checking that the layer is set up. The
// returned text is always a string literal, so the view stays valid after the call.
std::string_view CheckImageDesc(const ImageDesc& desc) {
    const BackendInfo& info = GetState().info;
    if (desc.width < 1 || desc.height < 1) return "width and height must be positive";
    GLint max_size = 0;
    // Multisampled images are stored in renderbuffers and the others in textures, and each kind
    // has its own size limit.
    glGetIntegerv(desc.sample_count > 1 ? GL_MAX_RENDERBUFFER_SIZE : GL_MAX_TEXTURE_SIZE, &max_size);
    if (desc.width > max_size || desc.height > max_size) return "larger than OpenGL allows";
    if (desc.format == PixelFormat::None) return "no pixel format";
    if (desc.sample_count < 1 || desc.sample_count > info.max_samples) return "sample count not supported";
    if (desc.usage == ImageUsage::Texture) {
        if (desc.sample_count != 1) return "a texture has one sample";
        if (desc.format != PixelFormat::RGBA8) return "a texture must be RGBA8";
        // The sides are known to be positive here, so the casts to an unsigned type keep their
        // values. A 16 x 8 texture needs 16 * 8 * 4 = 512 bytes. Empty data is accepted and leaves
        // the texture's contents undefined.
        const auto bytes = static_cast<std::size_t>(desc.width) * static_cast<std::size_t>(desc.height) * 4u;
        if (!desc.data.empty() && desc.data.size() != bytes) return "data size does not match width * height * 4";
    } else if (!desc.data.empty()) {
        return "an attachment takes no initial data";
    }
    return {};
}

}  // namespace

// ---- buffers ---------------------------------------------------------------------------------

Buffer MakeBuffer(const BufferDesc& desc) {
    detail::State& state = GetState();
    ResourceCounters& counters = state.stats.buffers;
    if (!state.set_up) return Refuse<Buffer>(counters, "buffer", desc.label, "graphics layer is not set up");
    if (detail::TakeFault(ResourceKind::Buffer)) return Refuse<Buffer>(counters, "buffer", desc.label, "injected fault");
    // An immutable buffer ignores desc.size and takes its size from the data, since it can't be
    // filled later. For the other usages a size of 0 also means the size of the data.
    const bool sized = desc.usage != BufferUsage::Immutable;
    const std::size_t size = sized && desc.size != 0 ? desc.size : desc.data.size();
    if (size == 0) return Refuse<Buffer>(counters, "buffer", desc.label, "empty buffer");
    if (desc.data.size() > size) return Refuse<Buffer>(counters, "buffer", desc.label, "data larger than the buffer");

    // The result is dropped here so that the check after the upload judges these calls and not an
    // error left by earlier ones.
    detail::TakeGlError();
    GLuint name = 0;
    glGenBuffers(1, &name);
    // The copy-write target leaves the vertex array's index binding alone.
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // When the data fills the buffer, one call allocates and uploads it. Otherwise storage is
    // allocated without contents and the data goes to its start: with size 256 and 64 bytes of
    // data, bytes 64 to 255 stay undefined.
    const bool whole = desc.data.size() == size;
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), whole ? desc.data.data() : nullptr,
                 ToGlUsage(desc.usage));
    if (!whole && !desc.data.empty()) {
        glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(desc.data.size()), desc.data.data());
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // Nothing has been recorded in the state yet, so a failure only has to delete the OpenGL name
    // before refusing.
    if (const GLenum error = detail::TakeGlError(); error != GL_NO_ERROR || name == 0) {
        if (name != 0) glDeleteBuffers(1, &name);
        return Refuse<Buffer>(counters, "buffer", desc.label, "OpenGL refused the buffer storage");
    }
    detail::LabelGlObject(GL_BUFFER, name, desc.label);
    const std::uint32_t id = detail::NextId();
    state.buffers.emplace(id, detail::BufferObject{name, desc.type, desc.usage, size, std::string(desc.label)});
    ++counters.created;
    return Buffer{id};
}

bool IsValid(Buffer buffer) { return GetState().buffers.contains(buffer.id); }

// Does nothing for an unknown handle, so the destroyed counter rises only when a record is really
// removed. The OpenGL name is deleted before the erase because it is read from that record.
void Destroy(Buffer buffer) {
    detail::State& state = GetState();
    if (!state.set_up) return;
    auto it = state.buffers.find(buffer.id);
    if (it == state.buffers.end()) return;
    glDeleteBuffers(1, &it->second.name);
    state.buffers.erase(it);
    ++state.stats.buffers.destroyed;
}

// Replaces the contents of a Stream buffer from its start. Empty data leaves the old contents in
// place, because the return comes before the storage is orphaned.
void UpdateBuffer(Buffer buffer, std::span<const std::byte> data) {
    detail::State& state = GetState();
    auto it = state.buffers.find(buffer.id);
    if (!state.set_up || it == state.buffers.end()) return;
    detail::BufferObject& object = it->second;
    if (object.usage != BufferUsage::Stream) {
        spdlog::error("buffer '{}' is immutable and cannot be updated", object.label);
        return;
    }
    if (data.empty()) return;
    glBindBuffer(GL_COPY_WRITE_BUFFER, object.name);
    // The buffer grows to fit but never shrinks. With size 64, an update of 100 bytes raises it to
    // 100; a later one of 40 bytes still allocates 100 and leaves the last 60 undefined.
    if (data.size() > object.size) object.size = data.size();
    // Orphan the old storage so that draws still reading it are not waited for.
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(object.size), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(data.size()), data.data());
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// Writes part of a Dynamic buffer and keeps the remaining bytes, so unlike UpdateBuffer it neither
// reallocates nor grows the storage. It returns false when the update is refused.
bool UpdateBufferRange(Buffer buffer, std::size_t offset, std::span<const std::byte> data) {
    detail::State& state = GetState();
    auto it = state.buffers.find(buffer.id);
    if (!state.set_up || it == state.buffers.end()) return false;
    const detail::BufferObject& object = it->second;
    if (object.usage != BufferUsage::Dynamic) {
        spdlog::error("buffer '{}' is not dynamic and cannot be updated in parts", object.label);
        return false;
    }
    // Testing the offset first keeps the subtraction from wrapping around, and comparing with the
    // remainder avoids an overflow in offset + data.size(). With size 64 and offset 60, 4 bytes
    // fit and 8 are refused.
    if (offset > object.size || data.size() > object.size - offset) {
        spdlog::error("update of buffer '{}' reaches past its end", object.label);
        return false;
    }
    // Empty data counts as success only after the usage and range checks, so an offset past the
    // end still fails.
    if (data.empty()) return true;
    glBindBuffer(GL_COPY_WRITE_BUFFER, object.name);
    glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()),
                    data.data());
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return true;
}

// Returns the whole storage, including bytes that were never written. An empty vector means an
// unknown handle or a layer that is not set up, since MakeBuffer refuses empty buffers.
std::vector<std::byte> ReadBufferBytes(Buffer buffer) {
    detail::State& state = GetState();
    auto it = state.buffers.find(buffer.id);
    if (!state.set_up || it == state.buffers.end()) return {};
    std::vector<std::byte> bytes(it->second.size);
    glBindBuffer(GL_COPY_READ_BUFFER, it->second.name);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return bytes;
}

// ---- images ----------------------------------------------------------------------------------

Image MakeImage(const ImageDesc& desc) {
    detail::State& state = GetState();
    ResourceCounters& counters = state.stats.images;
    if (!state.set_up) return Refuse<Image>(counters, "image", desc.label, "graphics layer is not set up");
    if (detail::TakeFault(ResourceKind::Image)) return Refuse<Image>(counters, "image", desc.label, "injected fault");
    if (const std::string_view why = CheckImageDesc(desc); !why.empty()) {
        return Refuse<Image>(counters, "image", desc.label, why);
    }

    detail::TakeGlError();
    detail::ImageObject object;
    object.usage = desc.usage;
    object.width = desc.width;
    object.height = desc.height;
    object.sample_count = desc.sample_count;
    object.format = desc.format;
    object.label = std::string(desc.label);
    const detail::GlPixelFormat gl = detail::ToGl(desc.format);
    if (desc.sample_count > 1) {
        glGenRenderbuffers(1, &object.renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, object.renderbuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, desc.sample_count, gl.internal_format, desc.width,
                                         desc.height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        detail::LabelGlObject(GL_RENDERBUFFER, object.renderbuffer, desc.label);
    } else {
        // The guard lives only in this branch, so the caller's texture binding is back before the
        // error check below, which may delete the new texture.
        TextureStateGuard guard;
        glGenTextures(1, &object.texture);
        glBindTexture(GL_TEXTURE_2D, object.texture);
        // The source rows follow each other without padding, as the size check in CheckImageDesc
        // requires.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.internal_format), desc.width, desc.height, 0, gl.format,
                     gl.type, desc.data.empty() ? nullptr : desc.data.data());
        // Depth formats are sampled with nearest filtering even when the description asks for
        // linear.
        const bool linear = desc.filter == Filter::Linear && !IsDepthFormat(desc.format);
        const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
        const GLint wrap = desc.wrap == Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        // Only level 0 is ever allocated, so the level range is limited to it and the texture
        // counts as complete without mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        detail::LabelGlObject(GL_TEXTURE, object.texture, desc.label);
    }
    if (const GLenum error = detail::TakeGlError(); error != GL_NO_ERROR) {
        if (object.texture != 0) glDeleteTextures(1, &object.texture);
        if (object.renderbuffer != 0) glDeleteRenderbuffers(1, &object.renderbuffer);
        return Refuse<Image>(counters, "image", desc.label, "OpenGL refused the image storage");
    }
    const std::uint32_t id = detail::NextId();
    state.images.emplace(id, std::move(object));
    ++counters.created;
    return Image{id};
}

bool IsValid(Image image) { return GetState().images.contains(image.id); }

// Views of the image are not removed here. They keep their records, but IsValid(View) turns false
// for them because it looks the image up again.
void Destroy(Image image) {
    detail::State& state = GetState();
    if (!state.set_up) return;
    auto it = state.images.find(image.id);
    if (it == state.images.end()) return;
    if (it->second.texture != 0) glDeleteTextures(1, &it->second.texture);
    if (it->second.renderbuffer != 0) glDeleteRenderbuffers(1, &it->second.renderbuffer);
    state.images.erase(it);
    ++state.stats.images.destroyed;
}

// ---- attachment views ------------------------------------------------------------------------

View MakeView(const ViewDesc& desc) {
    detail::State& state = GetState();
    ResourceCounters& counters = state.stats.views;
    if (!state.set_up) return Refuse<View>(counters, "view", desc.label, "graphics layer is not set up");
    if (detail::TakeFault(ResourceKind::View)) return Refuse<View>(counters, "view", desc.label, "injected fault");
    auto it = state.images.find(desc.image.id);
    if (it == state.images.end()) return Refuse<View>(counters, "view", desc.label, "the image is not valid");
    const detail::ImageObject& image = it->second;
    if (image.usage != ImageUsage::Attachment) {
        return Refuse<View>(counters, "view", desc.label, "the image is not an attachment");
    }
    const bool depth = IsDepthFormat(image.format);
    // Refuses both mismatches: a depth-stencil view of a colour image and any other kind of view
    // of a depth image.
    if ((desc.kind == ViewKind::DepthStencilAttachment) != depth) {
        return Refuse<View>(counters, "view", desc.label, "the image format does not suit the attachment");
    }
    // A resolve writes one value per pixel, so its target can't be multisampled itself.
    if (desc.kind == ViewKind::ResolveAttachment && image.sample_count != 1) {
        return Refuse<View>(counters, "view", desc.label, "a resolve attachment needs a single-sample image");
    }
    const std::uint32_t id = detail::NextId();
    state.views.emplace(id, detail::ViewObject{desc.kind, desc.image, std::string(desc.label)});
    ++counters.created;
    return View{id};
}

// Needs both the view's record and its image, so destroying the image makes the view invalid
// without touching the view.
bool IsValid(View view) {
    const detail::State& state = GetState();
    auto it = state.views.find(view.id);
    return it != state.views.end() && state.images.contains(it->second.image.id);
}

// Works even when the image has gone first, so a view that IsValid reports as false can still be
// destroyed and counted.
void Destroy(View view) {
    detail::State& state = GetState();
    if (!state.set_up) return;
    if (state.views.erase(view.id) != 0) ++state.stats.views.destroyed;
}

}  // namespace gfx
