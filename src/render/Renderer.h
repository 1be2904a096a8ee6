// Draws the viewport through the graphics layer: the model's surfaces and edges, the sky
// and the reference axes, and each frame's overlays. The application owns one, initialises
// it once the graphics layer is set up, hands it every new render scene and draws frame
// snapshots with it in an open pass; all calls run on the graphics thread.
#pragma once

#include <expected>
#include <memory>

#include "drawing/FrameSnapshot.h"
#include "drawing/RenderScene.h"
#include "render/RenderError.h"

namespace render {

class Renderer {
public:
    Renderer();   // not initialised, holding nothing
    ~Renderer();  // Shutdown; never throws
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // --- life cycle
    // Creates the model shader and its six pipelines, then the line, overlay and background
    // renderers, all for passes of `sample_count` samples. Succeeds at once when already
    // initialised. Errors (code 2; everything made so far is released and the renderer may be
    // initialised again): "failed to create the model shader", "failed to create a model
    // render pipeline", or a sub-renderer's error unchanged.
    std::expected<void, RenderError> Initialize(int sample_count);
    // Drops the uploaded scene and its GPU meshes and releases every graphics object (making
    // graphics calls only while the graphics layer is set up); all handles become 0. Safe at
    // any time, repeatedly, and on a renderer never initialised.
    void Shutdown();
    bool IsInitialized() const;

    // --- scene
    // Makes `scene` the one drawn. Only meshes not uploaded before (by object identity, for a
    // scene of the same model serial) get GPU buffers; per-instance bounds are kept for
    // instances whose path, transform and mesh are unchanged. All or nothing: on failure the
    // previous scene and its GPU meshes stay. Errors (code 2): "renderer is not initialized",
    // "failed to upload a model mesh".
    std::expected<void, RenderError> UploadScene(drawing::RenderScene scene);

    // --- drawing
    // Draws the snapshot into the open pass: sky, reference axes, the uploaded model and the
    // overlays. Draws nothing when not initialised, when the framebuffer is empty or the
    // camera unusable, and (not even the sky) when an uploaded scene's model serial or
    // revision differs from the snapshot's. Without an uploaded scene: only sky and axes.
    void Draw(const drawing::FrameSnapshot& snapshot) const;

    // --- inspection (diagnostics and tests): the renderer's state, defined in its sources
    struct Data;
    const Data& Inspect() const { return *data_; }

private:
    std::unique_ptr<Data> data_;
};

}  // namespace render
