// Read-back of a single-sample colour image into memory, top row first.
#include <cstring>

#include "State.h"

namespace gfx {
namespace {

// Framebuffer bindings and pack state that a read-back changes, restored on exit.
class ReadStateGuard {
public:
    // Saves the state on construction, so the guard must exist before the first bind or
    // pixel-store call it is meant to undo.
    ReadStateGuard() {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer_);
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack_alignment_);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer_);
    }
    // Rebinds the earlier read framebuffer before deleting the temporary one, so the deleted name
    // is no longer bound. As a destructor it also covers the early error returns of
    // ReadImagePixels.
    ~ReadStateGuard() {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer_));
        glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment_);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer_));
        if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    }
    ReadStateGuard(const ReadStateGuard&) = delete;
    ReadStateGuard& operator=(const ReadStateGuard&) = delete;

    GLuint framebuffer = 0;  // the temporary read framebuffer, deleted on exit

private:
    GLint read_framebuffer_ = 0;
    GLint pack_alignment_ = 4;
    GLint pack_buffer_ = 0;
};

}  // namespace

// Attaches the image's texture to a temporary framebuffer, reads it as RGBA bytes and flips the
// rows. MakeImage gives a multisampled image a renderbuffer and no texture, so such an image ends
// as NoImage, like an unknown handle or another format.
std::expected<std::vector<std::uint8_t>, ReadbackError> ReadImagePixels(Image image) {
    detail::State& state = detail::GetState();
    if (!state.set_up) return std::unexpected(ReadbackError::NoImage);
    auto it = state.images.find(image.id);
    if (it == state.images.end() || it->second.texture == 0 || it->second.format != PixelFormat::RGBA8) {
        return std::unexpected(ReadbackError::NoImage);
    }
    const detail::ImageObject& object = it->second;
    detail::TakeGlError();
    ReadStateGuard guard;
    glGenFramebuffers(1, &guard.framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, guard.framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, object.texture, 0);
    if (guard.framebuffer == 0 || glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
        detail::TakeGlError() != GL_NO_ERROR) {
        return std::unexpected(ReadbackError::NoReadBuffer);
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Alignment 1 packs the rows without gaps, matching row_bytes. With no pack buffer bound,
    // glReadPixels takes its last argument as a memory address and not as an offset into a buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    const auto row_bytes = static_cast<std::size_t>(object.width) * 4u;
    const auto rows = static_cast<std::size_t>(object.height);
    std::vector<std::uint8_t> bottom_up(row_bytes * rows);
    glReadPixels(0, 0, object.width, object.height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    if (detail::TakeGlError() != GL_NO_ERROR) return std::unexpected(ReadbackError::ReadFailed);

    // OpenGL's first row is the bottom one.
    std::vector<std::uint8_t> pixels(bottom_up.size());
    // With 3 rows, y = 0 copies source row 2, y = 1 copies row 1 and y = 2 copies row 0.
    for (std::size_t y = 0; y < rows; ++y) {
        std::memcpy(pixels.data() + y * row_bytes, bottom_up.data() + (rows - 1 - y) * row_bytes, row_bytes);
    }
    return pixels;
}

}  // namespace gfx
