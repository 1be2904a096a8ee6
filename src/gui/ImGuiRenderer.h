// Draws ImGui's draw data through our graphics layer into whatever pass is open (the
// window's or the snapshot target's): one pipeline, per-frame vertex and index buffers,
// the font atlas as a texture. Texture ids in the draw data are graphics image ids.
#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>

#include "gfx/Types.h"

namespace gui {

// A graphics image as ImGui's texture id, and back.
ImTextureID ToTextureId(gfx::Image image);
gfx::Image FromTextureId(ImTextureID id);

class ImGuiRenderer {
public:
    // Creates the shader and pipeline; false (logged) when the graphics layer refuses.
    bool Setup(int sample_count);
    // Destroys everything it made. Safe to call twice.
    void Shutdown();
    bool IsSetUp() const { return pipeline_.id != 0; }

    // (Re)creates the font texture from the atlas's pixels and hands its id to the atlas.
    void UploadFonts(ImGuiIO& io);

    // Draws the frame's draw data into the open pass (framebuffer pixels, DisplayPos at the
    // top left). Nothing for empty data.
    void Render(const ImDrawData* data);

private:
    gfx::Shader shader_;
    gfx::Pipeline pipeline_;
    gfx::Buffer vertices_;
    gfx::Buffer indices_;
    gfx::Image font_texture_;
    std::vector<ImDrawVert> vertex_upload_;  // kept between frames for their capacity
    std::vector<ImDrawIdx> index_upload_;
};

}  // namespace gui
