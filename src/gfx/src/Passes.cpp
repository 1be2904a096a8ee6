// Passes, per-draw state and draw calls.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "Convert.h"
#include "State.h"

namespace gfx {
namespace {

using detail::GetState;

// ---- pass targets ------------------------------------------------------------------------

const detail::ImageObject* AttachmentImage(View view, ViewKind kind) {
    // View and image are looked up afresh each time, because either may have been destroyed since
    // the pass began. A view of another kind counts as missing. The pointer leads into the state's
    // image table, so use it at once and do not store it.
    const detail::State& state = GetState();
    auto it = state.views.find(view.id);
    if (it == state.views.end() || it->second.kind != kind) return nullptr;
    auto image = state.images.find(it->second.image.id);
    return image != state.images.end() ? &image->second : nullptr;
}

// Works on the framebuffer currently bound to GL_FRAMEBUFFER. An image that has a renderbuffer is
// attached through it, otherwise through level 0 of its texture.
void AttachImage(GLenum attachment, const detail::ImageObject& image) {
    if (image.renderbuffer != 0) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, image.renderbuffer);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, image.texture, 0);
    }
}

// Checks the attachments of an off-screen pass and builds its framebuffer; the reason
// when they do not form a target.
std::string SetUpTarget(const Attachments& attachments, detail::PassState& pass) {
    // The checks on views and sizes come before the first GL call, so a target refused by them
    // creates nothing. A framebuffer that turns out incomplete stays in pass, and EndPass deletes
    // it.
    int color_count = 0;
    int samples = 0;
    // Width 0 means no attachment has been seen yet, so the first one sets the size of the pass
    // and later ones must match it. A 256x256 colour image with a 128x128 depth image is refused.
    auto same_extent = [&](const detail::ImageObject& image) {
        if (pass.width == 0) {
            pass.width = image.width;
            pass.height = image.height;
        }
        return image.width == pass.width && image.height == pass.height;
    };
    for (int i = 0; i < kMaxColorAttachments; ++i) {
        const View view = attachments.colors[static_cast<std::size_t>(i)];
        if (view.id == 0) continue;
        // color_count is the next index expected. Views at 0 and 2 with none at 1 reach i = 2 with
        // a count of 1 and are refused. The loop that attaches the images relies on there being no
        // gaps.
        if (i != color_count) return "colour attachments must be consecutive from 0";
        const detail::ImageObject* image = AttachmentImage(view, ViewKind::ColorAttachment);
        if (image == nullptr) return fmt::format("colour attachment {} is not a valid colour view", i);
        if (!same_extent(*image)) return "attachments differ in size";
        if (samples != 0 && image->sample_count != samples) return "colour attachments differ in sample count";
        samples = image->sample_count;
        const View resolve = attachments.resolves[static_cast<std::size_t>(i)];
        if (resolve.id != 0) {
            const detail::ImageObject* target = AttachmentImage(resolve, ViewKind::ResolveAttachment);
            if (target == nullptr) return fmt::format("resolve attachment {} is not a valid resolve view", i);
            // ResolvePass copies the whole pass area without scaling or conversion, so the two
            // images must agree.
            if (target->width != image->width || target->height != image->height || target->format != image->format) {
                return fmt::format("resolve attachment {} differs from its colour attachment", i);
            }
        }
        ++color_count;
    }
    const detail::ImageObject* depth = nullptr;
    if (attachments.depth_stencil.id != 0) {
        depth = AttachmentImage(attachments.depth_stencil, ViewKind::DepthStencilAttachment);
        if (depth == nullptr) return "the depth-stencil attachment is not a valid depth view";
        if (!same_extent(*depth)) return "attachments differ in size";
        if (samples != 0 && depth->sample_count != samples) return "depth and colour differ in sample count";
    }

    glGenFramebuffers(1, &pass.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
    std::array<GLenum, kMaxColorAttachments> draw_buffers{};
    for (int i = 0; i < color_count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        AttachImage(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i),
                    *AttachmentImage(attachments.colors[index], ViewKind::ColorAttachment));
        draw_buffers[index] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        // Recorded only after the checks above, so a view that failed them is never kept.
        // ResolvePass reads both lists at the end of the pass.
        pass.colors[index] = attachments.colors[index];
        pass.resolves[index] = attachments.resolves[index];
    }
    if (depth != nullptr) {
        AttachImage(depth->format == PixelFormat::DepthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                    *depth);
    }
    if (color_count > 0) {
        // A new framebuffer writes to colour attachment 0 only, so the others must be listed:
        // fragment output i goes to attachment i.
        glDrawBuffers(color_count, draw_buffers.data());
    } else {
        glDrawBuffer(GL_NONE);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) return fmt::format("OpenGL framebuffer incomplete (0x{:x})", status);
    return {};
}

// Expects the target to be bound and the scissor test to be off. Clears obey the write masks too,
// and the last pipeline may have closed some, so they are opened first; ApplyPipeline later sets
// its own colour and depth masks. Load and DontCare both leave the contents untouched.
void ClearAttachments(const PassAction& action, int color_count, bool has_stencil) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (int i = 0; i < color_count; ++i) {
        const ColorAttachmentAction& color = action.colors[static_cast<std::size_t>(i)];
        if (color.load_action == LoadAction::Clear) glClearBufferfv(GL_COLOR, i, color.clear_value.data());
    }
    const bool clear_depth = action.depth.load_action == LoadAction::Clear;
    const bool clear_stencil = has_stencil && action.stencil.load_action == LoadAction::Clear;
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    if (clear_depth && clear_stencil) {
        glClearBufferfi(GL_DEPTH_STENCIL, 0, action.depth.clear_value, action.stencil.clear_value);
    } else if (clear_depth) {
        glClearBufferfv(GL_DEPTH, 0, &action.depth.clear_value);
    } else if (clear_stencil) {
        // Widened because GL reads a GLint through the pointer, not a byte.
        const GLint value = action.stencil.clear_value;
        glClearBufferiv(GL_STENCIL, 0, &value);
    }
}

// Copies every colour attachment that has a resolve view into it.
void ResolvePass(const detail::PassState& pass) {
    glDisable(GL_SCISSOR_TEST);  // blits obey the scissor
    for (int i = 0; i < kMaxColorAttachments; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (pass.colors[index].id == 0 || pass.resolves[index].id == 0) continue;
        const detail::ImageObject* target = AttachmentImage(pass.resolves[index], ViewKind::ResolveAttachment);
        // The view or its image may have been destroyed during the pass; this resolve is then left
        // out.
        if (target == nullptr) continue;
        // A temporary framebuffer wraps the target so that it can be the destination of the blit,
        // with the pass's own framebuffer as the source.
        GLuint resolve = 0;
        glGenFramebuffers(1, &resolve);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->texture, 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, pass.framebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
        // Blitting from a multisampled source to a single-sample target is what resolves the
        // samples. GL requires rectangles of equal size for it.
        glBlitFramebuffer(0, 0, pass.width, pass.height, 0, 0, pass.width, pass.height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &resolve);
    }
}

// The pipeline and shader of the current draw state; null when either has gone since.
struct CurrentDraw {
    const detail::PipelineObject* pipeline = nullptr;
    const detail::ShaderObject* shader = nullptr;
};
// Looks objects up by id at each call instead of keeping pointers, which would dangle once an
// object is destroyed. Both pointers are set or both are null, so callers need to test only one.
CurrentDraw FindCurrentDraw() {
    detail::State& state = GetState();
    if (!state.pass.pipeline_ok) return {};
    auto pipeline = state.pipelines.find(state.pass.pipeline.id);
    if (pipeline == state.pipelines.end()) return {};
    auto shader = state.shaders.find(pipeline->second.desc.shader.id);
    if (shader == state.shaders.end()) return {};
    return {&pipeline->second, &shader->second};
}

// y of a rectangle's lower edge in GL window coordinates.
int GlY(int y, int height, bool origin_top_left) {
    // GL counts upwards from the bottom: in a pass 600 high, a box starting 10 below the top with
    // height 100 has its lower edge at 600 - (10 + 100) = 490.
    return origin_top_left ? GetState().pass.height - (y + height) : y;
}

}  // namespace

// Binds the target, checks it, then clears it. The pass counts as open even when its target fails,
// so the caller's EndPass still pairs up; usable stays false, and the Apply calls and Draw then do
// nothing.
void BeginPass(const PassDesc& desc) {
    detail::State& state = GetState();
    if (!state.set_up) return;
    if (state.pass.open) {
        spdlog::error("pass '{}' begun while pass '{}' is open; ignored", desc.label, state.pass.label);
        return;
    }
    detail::PassState& pass = state.pass;
    // Drops the pipeline and bindings of the previous pass, so each pass must apply its own.
    pass = detail::PassState{};
    pass.open = true;
    pass.label = std::string(desc.label);

    const Attachments& attachments = desc.attachments;
    bool offscreen = attachments.depth_stencil.id != 0;
    // One colour or depth-stencil view makes the pass off-screen, and the swapchain is then
    // ignored; resolve views alone do not.
    for (const View view : attachments.colors) offscreen = offscreen || view.id != 0;
    std::string problem;
    // Starting values for the default framebuffer, whose stencil is cleared without asking whether
    // it has one.
    int color_count = 1;
    bool has_stencil = true;
    if (offscreen) {
        problem = SetUpTarget(attachments, pass);
        color_count = 0;
        for (const View view : pass.colors) color_count += view.id != 0 ? 1 : 0;
        const detail::ImageObject* depth = AttachmentImage(attachments.depth_stencil, ViewKind::DepthStencilAttachment);
        has_stencil = depth != nullptr && depth->format == PixelFormat::DepthStencil;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        pass.width = desc.swapchain.width;
        pass.height = desc.swapchain.height;
        if (pass.width < 1 || pass.height < 1) {
            problem = "the swapchain size is empty";
        } else if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            problem = "the context has no default framebuffer";
        }
    }
    if (!problem.empty()) {
        spdlog::error("pass '{}' cannot start: {}; nothing is drawn in it", desc.label, problem);
        return;
    }
    pass.usable = true;
    glViewport(0, 0, pass.width, pass.height);
    // A scissor left on by an earlier pass would confine the clear to its rectangle.
    glDisable(GL_SCISSOR_TEST);
    ClearAttachments(desc.action, color_count, has_stencil);
}

// The resolve reads from the pass's framebuffer, so it must run before that is unbound and
// deleted. A pass whose target failed is closed and counted as well.
void EndPass() {
    detail::State& state = GetState();
    if (!state.set_up) return;
    detail::PassState& pass = state.pass;
    if (!pass.open) {
        spdlog::error("EndPass without an open pass; ignored");
        return;
    }
    if (pass.usable && pass.framebuffer != 0) ResolvePass(pass);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);  // lets a program destroyed after the pass go at once
    if (pass.framebuffer != 0) glDeleteFramebuffers(1, &pass.framebuffer);
    pass = detail::PassState{};
    ++state.stats.passes;
}

void ApplyViewport(int x, int y, int width, int height, bool origin_top_left) {
    const detail::PassState& pass = GetState().pass;
    if (!pass.usable) return;
    glViewport(x, GlY(y, height, origin_top_left), width, height);
}

void ApplyScissorRect(int x, int y, int width, int height, bool origin_top_left) {
    const detail::PassState& pass = GetState().pass;
    if (!pass.usable) return;
    // The test stays on for the rest of the pass; a rectangle covering the whole target lifts the
    // limit.
    glEnable(GL_SCISSOR_TEST);
    // GL rejects negative sizes and would keep the old rectangle, whereas 0 lets nothing through.
    glScissor(x, GlY(y, height, origin_top_left), width < 0 ? 0 : width, height < 0 ? 0 : height);
}

// Turns each switch on or off explicitly, so nothing carries over from the pipeline before. Must
// come before ApplyBindings and ApplyUniforms, which work from the pipeline recorded here.
void ApplyPipeline(Pipeline pipeline) {
    detail::State& state = GetState();
    detail::PassState& pass = state.pass;
    // Cleared first, so that a failure below makes later draws do nothing instead of running with
    // the old pipeline. Bindings must be applied again as well, since the attribute set-up follows
    // the pipeline's layout.
    pass.pipeline_ok = false;
    pass.bindings_ok = false;
    if (!pass.usable) return;
    auto it = state.pipelines.find(pipeline.id);
    if (it == state.pipelines.end()) return;
    auto shader = state.shaders.find(it->second.desc.shader.id);
    if (shader == state.shaders.end()) return;
    const PipelineDesc& desc = it->second.desc;

    glUseProgram(shader->second.program);
    if (desc.cull_mode == CullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(desc.cull_mode == CullMode::Front ? GL_FRONT : GL_BACK);
    }
    glFrontFace(desc.face_winding == FaceWinding::CounterClockwise ? GL_CCW : GL_CW);

    // GL writes depth only while its depth test is enabled.
    if (desc.depth.compare == CompareFunc::Always && !desc.depth.write_enabled) {
        glDisable(GL_DEPTH_TEST);
    } else {
        // Always with writes on ends up here: GL_ALWAYS passes each fragment and its depth is
        // still stored.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(detail::ToGl(desc.depth.compare));
    }
    glDepthMask(desc.depth.write_enabled ? GL_TRUE : GL_FALSE);
    if (desc.depth.bias != 0.0f || desc.depth.bias_slope_scale != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // GL takes the slope factor first and the constant units second.
        glPolygonOffset(desc.depth.bias_slope_scale, desc.depth.bias);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    const BlendState& blend = desc.colors[0].blend;
    if (blend.enabled) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(detail::ToGl(blend.src_rgb), detail::ToGl(blend.dst_rgb), detail::ToGl(blend.src_alpha),
                            detail::ToGl(blend.dst_alpha));
        glBlendEquationSeparate(detail::ToGl(blend.op_rgb), detail::ToGl(blend.op_alpha));
    } else {
        glDisable(GL_BLEND);
    }
    for (int i = 0; i < kMaxColorAttachments; ++i) {
        const std::uint8_t mask = desc.colors[static_cast<std::size_t>(i)].write_mask;
        // A mask of 7 (1 + 2 + 4) writes red, green and blue and leaves alpha alone. Unlike
        // blending, the mask is set separately for each attachment.
        glColorMaski(static_cast<GLuint>(i), (mask & kColorMaskR) != 0, (mask & kColorMaskG) != 0,
                     (mask & kColorMaskB) != 0, (mask & kColorMaskA) != 0);
    }
    pass.pipeline = pipeline;
    pass.index_type = desc.index_type;
    pass.pipeline_ok = true;
}

// Points the shared vertex array, the index buffer and the texture units at the given objects,
// following the current pipeline's layout and shader. Only the last step sets bindings_ok, so an
// invalid buffer or image stops later draws, though GL state changed before that point stays
// changed.
void ApplyBindings(const Bindings& bindings) {
    detail::State& state = GetState();
    detail::PassState& pass = state.pass;
    pass.bindings_ok = false;
    const CurrentDraw current = FindCurrentDraw();
    if (current.pipeline == nullptr) return;
    const detail::PipelineObject& pipeline = *current.pipeline;
    const VertexLayout& layout = pipeline.desc.layout;
    for (int location = 0; location < kMaxVertexAttributes; ++location) {
        const auto gl_location = static_cast<GLuint>(location);
        const VertexAttribute& attribute = layout.attributes[static_cast<std::size_t>(location)];
        if (attribute.format == VertexFormat::Invalid) {
            // The vertex array is shared, so an attribute enabled for an earlier pipeline must be
            // switched off here.
            glDisableVertexAttribArray(gl_location);
            continue;
        }
        const auto slot = static_cast<std::size_t>(attribute.buffer_index);
        auto buffer = state.buffers.find(bindings.vertex_buffers[slot].id);
        if (buffer == state.buffers.end() || buffer->second.type != BufferType::Vertex) {
            spdlog::error("pipeline '{}': vertex buffer {} is not a valid vertex buffer", pipeline.label, slot);
            return;
        }
        const detail::GlVertexFormat format = detail::ToGl(attribute.format);
        const GLsizei stride = layout.buffers[slot].stride;
        // Byte position of the attribute in the first element: a buffer offset of 256 and an
        // attribute offset of 12 give 268. GL takes this number in the form of a pointer.
        const auto offset = static_cast<std::uintptr_t>(bindings.vertex_buffer_offsets[slot] + attribute.offset);
        // The pointer calls below record whichever buffer is bound here, so it must be bound
        // before them.
        glBindBuffer(GL_ARRAY_BUFFER, buffer->second.name);
        if (format.integer) {
            glVertexAttribIPointer(gl_location, format.components, format.type, stride,
                                   reinterpret_cast<const void*>(offset));
        } else {
            glVertexAttribPointer(gl_location, format.components, format.type, format.normalized ? GL_TRUE : GL_FALSE,
                                  stride, reinterpret_cast<const void*>(offset));
        }
        // With 1 the attribute advances once per instance, with 0 once per vertex. Set each time
        // because the vertex array remembers the last value.
        glVertexAttribDivisor(gl_location, layout.buffers[slot].step == VertexStep::PerInstance ? 1 : 0);
        glEnableVertexAttribArray(gl_location);
    }
    if (pass.index_type != IndexType::None) {
        auto buffer = state.buffers.find(bindings.index_buffer.id);
        if (buffer == state.buffers.end() || buffer->second.type != BufferType::Index) {
            spdlog::error("pipeline '{}': the index buffer is not valid", pipeline.label);
            return;
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->second.name);
        // Binding an index buffer takes no offset in GL, so Draw adds it to each call.
        pass.index_offset = bindings.index_buffer_offset;
    }
    const detail::ShaderObject& shader = *current.shader;
    for (int slot = 0; slot < kMaxTextures; ++slot) {
        const auto index = static_cast<std::size_t>(slot);
        // Slots the shader does not use may stay empty in the bindings.
        if (!shader.texture_slots[index]) continue;
        auto image = state.images.find(bindings.textures[index].id);
        if (image == state.images.end() || image->second.texture == 0) {
            spdlog::error("pipeline '{}': texture {} is not a valid single-sample image", pipeline.label, slot);
            return;
        }
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(slot));
        glBindTexture(GL_TEXTURE_2D, image->second.texture);
    }
    glActiveTexture(GL_TEXTURE0);
    pass.bindings_ok = true;
}

// Writes into the program that ApplyPipeline put in use, so that call must have succeeded in this
// pass; bindings are not needed. The size must match exactly: a block of 64 bytes takes 16 floats,
// sent as 4 vec4.
void ApplyUniforms(int slot, std::span<const float> data) {
    const CurrentDraw current = FindCurrentDraw();
    if (current.shader == nullptr) return;
    const detail::ShaderObject& shader = *current.shader;
    if (slot < 0 || slot >= kMaxUniformBlocks || shader.uniforms[static_cast<std::size_t>(slot)].size_bytes == 0) {
        spdlog::error("shader '{}' has no uniform block {}", shader.label, slot);
        return;
    }
    const detail::UniformSlot& uniform = shader.uniforms[static_cast<std::size_t>(slot)];
    if (data.size() * sizeof(float) != static_cast<std::size_t>(uniform.size_bytes)) {
        spdlog::error("shader '{}': uniform block {} takes {} bytes, not {}", shader.label, slot, uniform.size_bytes,
                      data.size() * sizeof(float));
        return;
    }
    // GL gives location -1 for a uniform that is not active in the linked program, for instance
    // one the shader never uses. The data is then dropped without an error.
    if (uniform.location >= 0) glUniform4fv(uniform.location, uniform.size_bytes / 16, data.data());
}

// base_element is the first vertex, or the first index when the pipeline is indexed. Missing
// bindings, or counts of 0 or less, draw nothing and leave the statistics alone.
void Draw(int base_element, int num_elements, int num_instances) {
    detail::State& state = GetState();
    const detail::PassState& pass = state.pass;
    if (!pass.bindings_ok || base_element < 0 || num_elements <= 0 || num_instances <= 0) return;
    // Looked up again because the pipeline or shader may have been destroyed after ApplyBindings.
    const CurrentDraw current = FindCurrentDraw();
    if (current.pipeline == nullptr) return;
    const GLenum primitive = detail::ToGl(current.pipeline->desc.primitive);
    if (pass.index_type == IndexType::None) {
        glDrawArraysInstanced(primitive, base_element, num_elements, num_instances);
    } else {
        // Byte offset of the first index: with index_offset 100 and 16-bit indices, base_element 6
        // gives 100 + 6 * 2 = 112. The values are widened before multiplying, so a large base does
        // not overflow int.
        const auto offset = static_cast<std::uintptr_t>(pass.index_offset) +
                            static_cast<std::uintptr_t>(base_element) *
                                static_cast<std::uintptr_t>(detail::IndexSize(pass.index_type));
        glDrawElementsInstanced(primitive, num_elements, detail::ToGl(pass.index_type),
                                reinterpret_cast<const void*>(offset), num_instances);
    }
    ++state.stats.draws;
}

// Reports the first GL error pending since the last check and drains the rest, so they are not
// blamed on the next frame. An open pass is logged but stays open. Nothing is presented here;
// swapping the window's buffers is up to the caller.
void Commit() {
    detail::State& state = GetState();
    if (!state.set_up) return;
    if (state.pass.open) spdlog::error("frame committed while pass '{}' is open", state.pass.label);
    if (const GLenum error = detail::TakeGlError(); error != GL_NO_ERROR) {
        spdlog::warn("OpenGL reported error 0x{:x} during the frame", error);
    }
}

}  // namespace gfx
