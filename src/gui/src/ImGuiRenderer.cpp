/*
 * Draws ImGui's output through the gfx layer. Setup makes the shader, pipeline and stream buffers,
 * and UploadFonts then makes the font texture and gives its id to the atlas. Render joins the draw
 * lists into one vertex and one index upload, then issues one clipped draw for each visible
 * command, finding its data by running offsets. Setup begins with Shutdown, which also destroys
 * the font texture, so UploadFonts has to run after each Setup.
 */
#include "gui/ImGuiRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <spdlog/spdlog.h>

#include "ShaderSources.h"
#include "gfx/Gfx.h"

namespace gui {

// Carries the image's number inside the pointer-sized id. It is not an address and must not be
// dereferenced; FromTextureId takes the number back out.
ImTextureID ToTextureId(gfx::Image image) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(image.id));
}

gfx::Image FromTextureId(ImTextureID id) {
    return gfx::Image{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(id))};
}

bool ImGuiRenderer::Setup(int sample_count) {
    Shutdown();
    gfx::ShaderDesc shader;
    shader.vertex_source = shaders::kInterfaceVert;
    shader.fragment_source = shaders::kInterfaceFrag;
    // 16 bytes are the four floats of params in Render; the two must change together.
    shader.uniform_blocks[0] = {.size_bytes = 16, .glsl_name = "interface_vs_params"};
    shader.textures[0] = {.glsl_name = "interface_texture"};
    shader.label = "interface-shader";
    shader_ = gfx::MakeShader(shader);

    gfx::PipelineDesc pipeline;
    pipeline.shader = shader_;
    pipeline.layout.buffers[0].stride = sizeof(ImDrawVert);
    pipeline.layout.attributes[0] = {.offset = offsetof(ImDrawVert, pos), .format = gfx::VertexFormat::Float2};
    pipeline.layout.attributes[1] = {.offset = offsetof(ImDrawVert, uv), .format = gfx::VertexFormat::Float2};
    pipeline.layout.attributes[2] = {.offset = offsetof(ImDrawVert, col), .format = gfx::VertexFormat::UByte4N};
    // ImDrawIdx is set when ImGui is built, so the index type follows its size.
    pipeline.index_type = sizeof(ImDrawIdx) == 2 ? gfx::IndexType::UInt16 : gfx::IndexType::UInt32;
    // Colour is mixed by source alpha, while alpha adds up as coverage: 0.5 drawn over 0.5 gives
    // 0.5 + 0.5 * 0.5 = 0.75.
    pipeline.colors[0].blend = {.enabled = true,
                                .src_rgb = gfx::BlendFactor::SrcAlpha,
                                .dst_rgb = gfx::BlendFactor::OneMinusSrcAlpha,
                                .src_alpha = gfx::BlendFactor::One,
                                .dst_alpha = gfx::BlendFactor::OneMinusSrcAlpha};
    pipeline.sample_count = sample_count;
    pipeline.label = "interface-pipeline";
    pipeline_ = gfx::MakePipeline(pipeline);

    vertices_ = gfx::MakeBuffer({.type = gfx::BufferType::Vertex, .usage = gfx::BufferUsage::Stream,
                                 .size = 64 * 1024 * sizeof(ImDrawVert), .label = "interface-vertices"});
    indices_ = gfx::MakeBuffer({.type = gfx::BufferType::Index, .usage = gfx::BufferUsage::Stream,
                                .size = 128 * 1024 * sizeof(ImDrawIdx), .label = "interface-indices"});
    if (!gfx::IsValid(pipeline_) || !gfx::IsValid(vertices_) || !gfx::IsValid(indices_)) {
        spdlog::error("Could not create the interface renderer");
        // Releases whichever of the resources were made, so a failed Setup leaves nothing behind.
        Shutdown();
        return false;
    }
    return true;
}

void ImGuiRenderer::Shutdown() {
    gfx::Destroy(font_texture_);
    gfx::Destroy(indices_);
    gfx::Destroy(vertices_);
    gfx::Destroy(pipeline_);
    gfx::Destroy(shader_);
    // Emptied handles keep a second Shutdown, such as the one at the start of Setup, from
    // destroying the same resource twice.
    font_texture_ = {};
    indices_ = {};
    vertices_ = {};
    pipeline_ = {};
    shader_ = {};
}

// Call again after the atlas changes, but not between building a frame and rendering it: commands
// already built carry the old texture's id, and that image is destroyed here.
void ImGuiRenderer::UploadFonts(ImGuiIO& io) {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    gfx::Destroy(font_texture_);
    font_texture_ = gfx::MakeImage({.width = width,
                                    .height = height,
                                    .data = std::as_bytes(std::span(pixels, static_cast<std::size_t>(width) * height * 4)),
                                    .label = "interface-fonts"});
    io.Fonts->SetTexID(ToTextureId(font_texture_));
}

void ImGuiRenderer::Render(const ImDrawData* data) {
    if (data == nullptr || !IsSetUp() || data->TotalVtxCount == 0) return;
    const ImVec2 scale = data->FramebufferScale;
    const int fb_width = static_cast<int>(data->DisplaySize.x * scale.x);
    const int fb_height = static_cast<int>(data->DisplaySize.y * scale.y);
    // A minimised window can have no area. Leaving here also keeps the divisions by DisplaySize
    // below from dividing by zero.
    if (fb_width <= 0 || fb_height <= 0) return;

    // All lists in one upload: their vertices and indices follow each other.
    std::vector<ImDrawVert>& vertices = vertex_upload_;
    // References to members, cleared and refilled, so their capacity carries over from frame to
    // frame.
    std::vector<ImDrawIdx>& indices = index_upload_;
    vertices.clear();
    indices.clear();
    vertices.reserve(static_cast<std::size_t>(data->TotalVtxCount));
    indices.reserve(static_cast<std::size_t>(data->TotalIdxCount));
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        vertices.insert(vertices.end(), list->VtxBuffer.begin(), list->VtxBuffer.end());
        indices.insert(indices.end(), list->IdxBuffer.begin(), list->IdxBuffer.end());
    }
    gfx::UpdateBuffer(vertices_, std::as_bytes(std::span(vertices)));
    gfx::UpdateBuffer(indices_, std::as_bytes(std::span(indices)));

    // Display units to clip space, y down.
    const float params[4] = {2.0f / data->DisplaySize.x, -2.0f / data->DisplaySize.y,
                             -1.0f - data->DisplayPos.x * 2.0f / data->DisplaySize.x,
                             1.0f + data->DisplayPos.y * 2.0f / data->DisplaySize.y};
    gfx::ApplyViewport(0, 0, fb_width, fb_height);
    gfx::ApplyPipeline(pipeline_);
    // For an 800 by 600 display at the origin, x runs from 0 * 2/800 - 1 = -1 to 800 * 2/800 - 1 =
    // 1, and y from 1 at the top to -1 at the bottom.
    gfx::ApplyUniforms(0, params);

    // Where the current list starts in the joined buffers. If the first list has 100 vertices and
    // 150 indices, the second starts at vertex 100 and index 150. Indices count from their own
    // list's start, so the vertex base goes into the buffer offset rather than into the indices.
    int list_vertex_base = 0, list_index_base = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) continue;  // none of ours
            // Clip rectangles are in display units; they are moved to the display's origin, scaled
            // to pixels and limited to the framebuffer.
            const float x0 = std::max((cmd.ClipRect.x - data->DisplayPos.x) * scale.x, 0.0f);
            const float y0 = std::max((cmd.ClipRect.y - data->DisplayPos.y) * scale.y, 0.0f);
            const float x1 = std::min((cmd.ClipRect.z - data->DisplayPos.x) * scale.x, static_cast<float>(fb_width));
            const float y1 = std::min((cmd.ClipRect.w - data->DisplayPos.y) * scale.y, static_cast<float>(fb_height));
            if (x1 <= x0 || y1 <= y0) continue;
            gfx::ApplyScissorRect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::ceil(x1 - x0)),
                                  static_cast<int>(std::ceil(y1 - y0)));
            gfx::Bindings bindings;
            bindings.vertex_buffers[0] = vertices_;
            bindings.vertex_buffer_offsets[0] =
                static_cast<int>((list_vertex_base + static_cast<int>(cmd.VtxOffset)) * sizeof(ImDrawVert));
            bindings.index_buffer = indices_;
            bindings.textures[0] = FromTextureId(cmd.TextureId);
            gfx::ApplyBindings(bindings);
            gfx::Draw(list_index_base + static_cast<int>(cmd.IdxOffset), static_cast<int>(cmd.ElemCount), 1);
        }
        // Advances by the whole list, after its commands, whether or not some were skipped.
        list_vertex_base += list->VtxBuffer.Size;
        list_index_base += list->IdxBuffer.Size;
    }
    // Undoes the last command's clipping, so that later drawing in the pass is not cut to it.
    gfx::ApplyScissorRect(0, 0, fb_width, fb_height);
}

}  // namespace gui
