// Off-screen multisampled render target of the capture pass: the frame is drawn into it,
// resolved to one sample, read back as RGBA8 (top row first) and encoded or written as PNG.
// Runs on the graphics thread; release it before the graphics layer shuts down.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cgmath/Point.h"
#include "gfx/Types.h"

namespace render {

class SnapshotTarget {
public:
    SnapshotTarget();   // empty: every id 0, size 0
    ~SnapshotTarget();  // Release
    SnapshotTarget(const SnapshotTarget&) = delete;
    SnapshotTarget& operator=(const SnapshotTarget&) = delete;

    // Destroys the views, then the images (only while the graphics layer is set up), and
    // zeroes every id, the size, the sample count and the pixel format in any case.
    void Release();

    // Makes the target width x height with sample_count samples in the environment's colour
    // and depth formats. Keeps everything when nothing changed; otherwise recreates all six
    // objects. Errors: "snapshot dimensions and sample count must be positive" (nothing
    // changes); "failed to create the snapshot render target" (the target is released).
    std::expected<void, std::string> Prepare(cgmath::Size<int> size, int sample_count);

    // Begins the pass "snapshot-pass" with the caller's load actions and clear values; the
    // multisampled colour is not stored, only resolved. Pipelines used in it must have the
    // target's sample count and the environment's formats.
    void BeginPass(const gfx::PassAction& action);

    cgmath::Size<int> GetSize() const;
    int GetSampleCount() const;
    gfx::PixelFormat GetPixelFormat() const;  // None when released
    gfx::Image GetResolvedImage() const;      // the single-sample result; id 0 when released

    // width*height*4 bytes RGBA, rows top to bottom. Call after the pass has ended.
    // Errors: "snapshot render target is not ready", "OpenGL did not provide the resolved
    // image", "failed to create an OpenGL read-back buffer", "failed to read back the OpenGL image".
    std::expected<std::vector<std::uint8_t>, std::string> ReadPixels() const;

    // The pixels as a PNG file in memory. Errors: those of ReadPixels, and
    // "could not encode snapshot as PNG".
    std::expected<std::vector<std::uint8_t>, std::string> EncodePng() const;

    // Writes the PNG to path through a temporary file beside it that is then renamed, so an
    // existing file is replaced whole or left as it was. Errors: "snapshot parent directory
    // does not exist: <parent>" (checked before any read-back), those of EncodePng, and
    // "could not write PNG file '<path>'".
    std::expected<void, std::string> WritePng(const std::filesystem::path& path) const;

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

}  // namespace render
