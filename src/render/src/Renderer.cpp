/*
 * Creates and destroys the GPU objects behind the renderer: the model shader, the model pipelines
 * built from it and the sub-renderers. Initialize builds them in order of dependence and undoes a
 * partial build through Shutdown, which the destructor also calls. The initialized flag is set
 * last, so it stands for a complete set.
 */
#include "render/Renderer.h"

#include <utility>

#include "gfx/Gfx.h"
#include "render/src/RendererData.h"

namespace render {

Renderer::Renderer() : data_(std::make_unique<Data>()) {}

Renderer::~Renderer() { Shutdown(); }

bool Renderer::IsInitialized() const { return data_->initialized; }

std::expected<void, RenderError> Renderer::Initialize(int sample_count) {
    Data& d = *data_;
    // A repeated call succeeds without rebuilding, so its sample_count has no effect until
    // Shutdown has run.
    if (d.initialized) return {};

    d.model_shader = detail::MakeModelShader();
    if (!gfx::IsValid(d.model_shader)) {
        d.model_shader = {};
        return std::unexpected(RenderError{2, "failed to create the model shader"});
    }
    bool pipelines_valid = true;
    for (int i = 0; i < detail::kModelPipelineCount; ++i) {
        const auto which = static_cast<detail::ModelPipeline>(i);
        const gfx::Pipeline pipeline = detail::MakeModelPipeline(d.model_shader, which, sample_count);
        // Stored before the validity check, so that Shutdown also reaches the pipelines made
        // before a failure.
        d.model_pipelines[static_cast<std::size_t>(i)] = pipeline;
        pipelines_valid = pipelines_valid && gfx::IsValid(pipeline);
    }
    if (!pipelines_valid) {
        Shutdown();
        return std::unexpected(RenderError{2, "failed to create a model render pipeline"});
    }

    // The sub-renderers in order; the first failure ends initialisation with its own error.
    std::expected<void, RenderError> created = d.lines.Initialize(sample_count);
    if (created) created = d.overlay.Initialize(d.model_shader, sample_count);
    if (created) created = d.background.Initialize(sample_count);
    if (!created) {
        RenderError error = std::move(created.error());
        Shutdown();
        return std::unexpected(std::move(error));
    }
    d.initialized = true;
    return {};
}

void Renderer::Shutdown() {
    Data& d = *data_;
    d.uploaded.reset();
    // Released explicitly, because a GPU mesh is shared and clearing the list need not end its
    // life.
    for (const auto& gpu_mesh : d.gpu_meshes) gpu_mesh->Release();
    d.gpu_meshes.clear();
    d.background.Release();
    d.overlay.Release();
    d.lines.Release();
    // Once the graphics layer is down its handles must not be passed to it; they are just cleared
    // below.
    if (gfx::IsSetUp()) {
        for (const gfx::Pipeline pipeline : d.model_pipelines) gfx::Destroy(pipeline);
        gfx::Destroy(d.model_shader);
    }
    d.model_pipelines.fill({});
    d.model_shader = {};
    d.initialized = false;
}

}  // namespace render
