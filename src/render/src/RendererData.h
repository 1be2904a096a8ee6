// The renderer's state, one heap block owned by render::Renderer: the model shader and its
// pipelines, the sub-renderers, the GPU meshes and the uploaded scene.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "gfx/Types.h"
#include "render/BackgroundRenderer.h"
#include "render/LineRenderer.h"
#include "render/ModelPipelines.h"
#include "render/OverlayRenderer.h"
#include "render/Renderer.h"
#include "render/SceneUpload.h"

namespace render {

struct Renderer::Data {
    bool initialized = false;
    detail::BackgroundRenderer background;
    gfx::Shader model_shader;
    // In the order of detail::ModelPipeline.
    std::array<gfx::Pipeline, detail::kModelPipelineCount> model_pipelines{};
    detail::LineRenderer lines;
    detail::OverlayRenderer overlay;
    // Parallel to the uploaded scene's meshes: an instance's mesh index selects its GPU mesh.
    std::vector<std::shared_ptr<detail::GpuMesh>> gpu_meshes;
    std::optional<detail::UploadedScene> uploaded;
};

}  // namespace render
