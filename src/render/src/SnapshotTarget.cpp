/*
 * Holds an offscreen render target and turns what was drawn into it into raw pixels, PNG bytes or
 * a PNG file. Prepare must succeed before BeginPass, which draws into the multisampled colour
 * image and resolves it into a single-sample one. The reading side uses only that resolved image:
 * WritePng calls EncodePng, which calls ReadPixels, and an error message from a lower step is
 * passed up unchanged. The GPU handles and the size they were made for live together in Data, so
 * Release can reset them as one.
 */
#include "render/SnapshotTarget.h"

#include <span>
#include <utility>

#include <stb_image_write.h>

#include "ReplaceFile.h"
#include "gfx/Gfx.h"

namespace render {

struct SnapshotTarget::Data {
    int width = 0;
    int height = 0;
    int sample_count = 0;
    gfx::PixelFormat pixel_format = gfx::PixelFormat::None;
    gfx::Image msaa_color;
    gfx::Image resolved_color;
    gfx::Image depth;
    gfx::View color_view;
    gfx::View resolve_view;
    gfx::View depth_view;
};

namespace {

// Write callback for stb_image_write; context is the vector that EncodePng passes in. It appends,
// so output handed over in several pieces stays in order.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

std::string ReadbackMessage(gfx::ReadbackError error) {
    switch (error) {
        case gfx::ReadbackError::NoImage: return "OpenGL did not provide the resolved image";
        case gfx::ReadbackError::NoReadBuffer: return "failed to create an OpenGL read-back buffer";
        // Leaves the switch for the general message below, which also serves a value outside the
        // listed ones.
        case gfx::ReadbackError::ReadFailed: break;
    }
    return "failed to read back the OpenGL image";
}

}  // namespace

SnapshotTarget::SnapshotTarget() : data_(std::make_unique<Data>()) {}

SnapshotTarget::~SnapshotTarget() { Release(); }

void SnapshotTarget::Release() {
    Data& d = *data_;
    // Once the graphics layer is shut down its handles can no longer be destroyed, so they are
    // only forgotten. This matters for a target whose destructor runs after that shutdown.
    if (gfx::IsSetUp()) {
        // Views go before the images they were made from. An id of 0 marks an object that was
        // never created, as in a target that was not prepared.
        for (const gfx::View view : {d.color_view, d.resolve_view, d.depth_view}) {
            if (view.id != 0) gfx::Destroy(view);
        }
        for (const gfx::Image image : {d.msaa_color, d.resolved_color, d.depth}) {
            if (image.id != 0) gfx::Destroy(image);
        }
    }
    // Clearing the handles and the size together makes a second Release do nothing and forces the
    // next Prepare to create everything anew.
    d = Data{};
}

std::expected<void, std::string> SnapshotTarget::Prepare(cgmath::Size<int> size, int sample_count) {
    if (sample_count < 1 || size.width < 1 || size.height < 1) {
        return std::unexpected(std::string("snapshot dimensions and sample count must be positive"));
    }
    Data& d = *data_;
    // An unchanged request keeps the existing objects, so Prepare can be called before each
    // snapshot at little cost. Checking one image is enough to tell a prepared target from an
    // empty one, since the size is recorded only once all six objects are valid.
    if (size.width == d.width && size.height == d.height && sample_count == d.sample_count &&
        d.resolved_color.id != 0 && gfx::IsValid(d.resolved_color)) {
        return {};
    }
    // From here on the old target is gone, even if creating the new one fails.
    Release();
    const gfx::Environment& environment = gfx::QueryEnvironment();
    const gfx::PixelFormat color_format = environment.color_format;
    d.msaa_color = gfx::MakeImage({.usage = gfx::ImageUsage::Attachment,
                                   .width = size.width,
                                   .height = size.height,
                                   .format = color_format,
                                   .sample_count = sample_count,
                                   .label = "snapshot-msaa-color"});
    // Always one sample, whatever sample_count is: this is the image the pass resolves into and
    // ReadPixels reads. The colour and depth images that are drawn into share the requested count.
    d.resolved_color = gfx::MakeImage({.usage = gfx::ImageUsage::Attachment,
                                       .width = size.width,
                                       .height = size.height,
                                       .format = color_format,
                                       .sample_count = 1,
                                       .label = "snapshot-resolved-color"});
    d.depth = gfx::MakeImage({.usage = gfx::ImageUsage::Attachment,
                              .width = size.width,
                              .height = size.height,
                              .format = environment.depth_format,
                              .sample_count = sample_count,
                              .label = "snapshot-depth"});
    d.color_view = gfx::MakeView(
        {.kind = gfx::ViewKind::ColorAttachment, .image = d.msaa_color, .label = "snapshot-msaa-color-view"});
    d.resolve_view = gfx::MakeView(
        {.kind = gfx::ViewKind::ResolveAttachment, .image = d.resolved_color, .label = "snapshot-resolve-view"});
    d.depth_view = gfx::MakeView(
        {.kind = gfx::ViewKind::DepthStencilAttachment, .image = d.depth, .label = "snapshot-depth-view"});

    const bool complete = gfx::IsValid(d.msaa_color) && gfx::IsValid(d.resolved_color) && gfx::IsValid(d.depth) &&
                          gfx::IsValid(d.color_view) && gfx::IsValid(d.resolve_view) && gfx::IsValid(d.depth_view);
    if (!complete) {
        // Some of the objects may exist by now; releasing them leaves the target empty, with size
        // 0 x 0, rather than half built.
        Release();
        return std::unexpected(std::string("failed to create the snapshot render target"));
    }
    // Recorded last, so that after a failure the early return above cannot match.
    d.width = size.width;
    d.height = size.height;
    d.sample_count = sample_count;
    d.pixel_format = color_format;
    return {};
}

void SnapshotTarget::BeginPass(const gfx::PassAction& action) {
    const Data& d = *data_;
    gfx::PassDesc pass{.action = action, .label = "snapshot-pass"};
    // Overrides the caller's choice for colour 0: the multisampled samples are not needed once
    // they are resolved, and only the resolved image is read later.
    pass.action.colors[0].store_action = gfx::StoreAction::DontCare;
    pass.attachments.colors[0] = d.color_view;
    pass.attachments.resolves[0] = d.resolve_view;
    pass.attachments.depth_stencil = d.depth_view;
    gfx::BeginPass(pass);
}

cgmath::Size<int> SnapshotTarget::GetSize() const { return {data_->width, data_->height}; }

int SnapshotTarget::GetSampleCount() const { return data_->sample_count; }

gfx::PixelFormat SnapshotTarget::GetPixelFormat() const { return data_->pixel_format; }

gfx::Image SnapshotTarget::GetResolvedImage() const { return data_->resolved_color; }

std::expected<std::vector<std::uint8_t>, std::string> SnapshotTarget::ReadPixels() const {
    const Data& d = *data_;
    if (d.resolved_color.id == 0 || !gfx::IsValid(d.resolved_color)) {
        return std::unexpected(std::string("snapshot render target is not ready"));
    }
    auto pixels = gfx::ReadImagePixels(d.resolved_color);
    if (!pixels) return std::unexpected(ReadbackMessage(pixels.error()));
    return std::move(*pixels);
}

std::expected<std::vector<std::uint8_t>, std::string> SnapshotTarget::EncodePng() const {
    auto pixels = ReadPixels();
    if (!pixels) return std::unexpected(std::move(pixels.error()));
    const Data& d = *data_;
    std::vector<std::uint8_t> png;
    const int ok =
        stbi_write_png_to_func(&AppendBytes, &png, d.width, d.height, 4, pixels->data(), d.width * 4);
    if (ok == 0 || png.empty()) return std::unexpected(std::string("could not encode snapshot as PNG"));
    return png;
}

std::expected<void, std::string> SnapshotTarget::WritePng(const std::filesystem::path& path) const {
    // Checked before encoding, so that a wrong directory fails early with its own message. A bare
    // file name has no parent path and skips the check.
    if (path.has_parent_path()) {
        std::error_code error;
        // With the error code overload a failed query does not throw; it returns false and is
        // reported like a missing directory.
        if (!std::filesystem::is_directory(path.parent_path(), error)) {
            return std::unexpected("snapshot parent directory does not exist: " + path.parent_path().string());
        }
    }
    auto png = EncodePng();
    if (!png) return std::unexpected(std::move(png.error()));
    if (!detail::ReplaceFile(path, *png)) {
        return std::unexpected("could not write PNG file '" + path.string() + "'");
    }
    return {};
}

}  // namespace render
