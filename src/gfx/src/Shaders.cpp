// Shader programs (GLSL 330 core) and pipelines.
#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "Convert.h"
#include "State.h"

namespace gfx {
namespace {

using detail::GetState;
using detail::Refuse;
using testing::ResourceKind;

// The length OpenGL reports includes the terminating zero and is 0 when there is no log. At least
// one zero byte is therefore allocated, and the text is cut at the first zero, which gives an
// empty string when nothing was written.
std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    log.resize(std::char_traits<char>::length(log.c_str()));
    return log;
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    log.resize(std::char_traits<char>::length(log.c_str()));
    return log;
}

// Compiles one stage; 0 and the info log on failure.
GLuint CompileStage(GLenum stage, std::string_view source, std::string& log) {
    const GLuint shader = glCreateShader(stage);
    const GLchar* text = source.data();
    const auto length = static_cast<GLint>(source.size());
    // The length is passed explicitly because a string_view need not end in a zero byte.
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // On success the caller owns the shader and must delete it; log is left untouched.
    if (ok == GL_TRUE) return shader;
    log = ShaderLog(shader);
    glDeleteShader(shader);
    return 0;
}

// Type and array size of an active uniform; nullopt-like {0, 0} when not active.
struct ActiveUniform {
    GLint type = 0;
    GLint size = 0;
};
// The type 0 of an inactive uniform equals neither GL_FLOAT_VEC4 nor GL_SAMPLER_2D, so the
// comparisons in BindInterface reject it without a separate test. For an array the size is its
// element count, and for a plain uniform it is 1.
ActiveUniform FindActiveUniform(GLuint program, const std::string& name) {
    const GLchar* names[] = {name.c_str()};
    GLuint index = GL_INVALID_INDEX;
    glGetUniformIndices(program, 1, names, &index);
    if (index == GL_INVALID_INDEX) return {};
    ActiveUniform result;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_TYPE, &result.type);
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_SIZE, &result.size);
    return result;
}

// Looks up the declared uniform blocks and texture slots of a linked program and checks
// them against the source; an empty string when they agree.
std::string BindInterface(const ShaderDesc& desc, detail::ShaderObject& object) {
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    // glUniform1i acts on the current program, so this one must be in use while the samplers are
    // set.
    glUseProgram(object.program);
    std::string problem;
    for (int slot = 0; slot < kMaxUniformBlocks && problem.empty(); ++slot) {
        const UniformBlockDesc& block = desc.uniform_blocks[static_cast<std::size_t>(slot)];
        // A size of 0 marks an undeclared slot. Gaps are allowed, so later slots are still
        // examined.
        if (block.size_bytes == 0) continue;
        // A vec4 takes 16 bytes, so a block of 64 bytes stands for 4 of them, while 40 bytes would
        // end inside the third and is refused.
        if (block.size_bytes < 0 || block.size_bytes % 16 != 0 || block.glsl_name.empty()) {
            problem = fmt::format("uniform block {} needs a name and a size that is a multiple of 16", slot);
            break;
        }
        const std::string name(block.glsl_name);
        detail::UniformSlot& uniform = object.uniforms[static_cast<std::size_t>(slot)];
        uniform.size_bytes = block.size_bytes;
        uniform.location = glGetUniformLocation(object.program, name.c_str());
        // A declared block that the compiler dropped is not an error. Its slot keeps the declared
        // size together with the negative location.
        if (uniform.location < 0) {
            spdlog::debug("shader '{}': uniform block '{}' is not used", object.label, name);
            continue;
        }
        const ActiveUniform active = FindActiveUniform(object.program, name);
        // Compilers may report an array only up to its last used element.
        if (active.type != GL_FLOAT_VEC4 || active.size > block.size_bytes / 16) {
            problem = fmt::format("uniform '{}' is not an array of at most {} vec4", name, block.size_bytes / 16);
        }
    }
    for (int slot = 0; slot < kMaxTextures && problem.empty(); ++slot) {
        const TextureSlotDesc& texture = desc.textures[static_cast<std::size_t>(slot)];
        if (texture.glsl_name.empty()) continue;
        const std::string name(texture.glsl_name);
        const GLint location = glGetUniformLocation(object.program, name.c_str());
        // The slot is marked as declared before the location test, so a sampler that the compiler
        // removed still counts as declared.
        object.texture_slots[static_cast<std::size_t>(slot)] = true;
        if (location < 0) continue;
        if (FindActiveUniform(object.program, name).type != GL_SAMPLER_2D) {
            problem = fmt::format("uniform '{}' is not a sampler2D", name);
            break;
        }
        // Texture slot n reads from texture unit n. The value is stored in the program, so it
        // stays set after another program is used.
        glUniform1i(location, slot);
    }
    // A program deleted while it was current is gone once another one is used.
    glUseProgram(glIsProgram(static_cast<GLuint>(previous)) == GL_TRUE ? static_cast<GLuint>(previous) : 0);
    return problem;
}

}  // namespace

// ---- shaders ---------------------------------------------------------------------------------

Shader MakeShader(const ShaderDesc& desc) {
    detail::State& state = GetState();
    ResourceCounters& counters = state.stats.shaders;
    if (!state.set_up) return Refuse<Shader>(counters, "shader", desc.label, "graphics layer is not set up");
    if (detail::TakeFault(ResourceKind::Shader)) return Refuse<Shader>(counters, "shader", desc.label, "injected fault");
    if (desc.vertex_source.empty() || desc.fragment_source.empty()) {
        return Refuse<Shader>(counters, "shader", desc.label, "missing vertex or fragment source");
    }

    detail::TakeGlError();
    std::string log;
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, desc.vertex_source, log);
    if (vertex == 0) return Refuse<Shader>(counters, "shader", desc.label, "vertex stage does not compile:\n" + log);
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, desc.fragment_source, log);
    if (fragment == 0) {
        glDeleteShader(vertex);
        return Refuse<Shader>(counters, "shader", desc.label, "fragment stage does not compile:\n" + log);
    }
    detail::ShaderObject object;
    // The label is set before BindInterface runs, because its debug message uses it.
    object.label = std::string(desc.label);
    object.program = glCreateProgram();
    glAttachShader(object.program, vertex);
    glAttachShader(object.program, fragment);
    // Attribute locations take effect at the next link, so they must be bound before
    // glLinkProgram. The index in attribute_names is the location; an empty name leaves that
    // location unassigned here.
    for (int location = 0; location < kMaxVertexAttributes; ++location) {
        const std::string_view name = desc.attribute_names[static_cast<std::size_t>(location)];
        if (!name.empty()) glBindAttribLocation(object.program, static_cast<GLuint>(location), std::string(name).c_str());
    }
    glLinkProgram(object.program);
    // The linked program no longer needs the stage objects. Detaching them first lets
    // glDeleteShader free them at once, whether or not the link succeeded.
    glDetachShader(object.program, vertex);
    glDetachShader(object.program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(object.program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        // The log must be read before the program is deleted.
        log = ProgramLog(object.program);
        glDeleteProgram(object.program);
        return Refuse<Shader>(counters, "shader", desc.label, "program does not link:\n" + log);
    }
    if (const std::string problem = BindInterface(desc, object); !problem.empty()) {
        glDeleteProgram(object.program);
        return Refuse<Shader>(counters, "shader", desc.label, problem);
    }
    // Catches errors from any call since the earlier TakeGlError, including those made in
    // BindInterface.
    if (detail::TakeGlError() != GL_NO_ERROR) {
        glDeleteProgram(object.program);
        return Refuse<Shader>(counters, "shader", desc.label, "OpenGL reported an error");
    }
    detail::LabelGlObject(GL_PROGRAM, object.program, desc.label);
    const std::uint32_t id = detail::NextId();
    state.shaders.emplace(id, std::move(object));
    ++counters.created;
    return Shader{id};
}

bool IsValid(Shader shader) { return GetState().shaders.contains(shader.id); }

// If the program is current, OpenGL delays the real deletion until another one is used. Pipelines
// made from this shader keep their records and its handle.
void Destroy(Shader shader) {
    detail::State& state = GetState();
    if (!state.set_up) return;
    auto it = state.shaders.find(shader.id);
    if (it == state.shaders.end()) return;
    glDeleteProgram(it->second.program);
    state.shaders.erase(it);
    ++state.stats.shaders.destroyed;
}

// ---- pipelines -------------------------------------------------------------------------------

Pipeline MakePipeline(const PipelineDesc& desc) {
    detail::State& state = GetState();
    ResourceCounters& counters = state.stats.pipelines;
    if (!state.set_up) return Refuse<Pipeline>(counters, "pipeline", desc.label, "graphics layer is not set up");
    if (detail::TakeFault(ResourceKind::Pipeline)) {
        return Refuse<Pipeline>(counters, "pipeline", desc.label, "injected fault");
    }
    if (!state.shaders.contains(desc.shader.id)) {
        return Refuse<Pipeline>(counters, "pipeline", desc.label, "the shader is not valid");
    }
    if (desc.color_count < 0 || desc.color_count > kMaxColorAttachments || desc.sample_count < 1) {
        return Refuse<Pipeline>(counters, "pipeline", desc.label, "bad colour count or sample count");
    }
    // The record keeps its own string for the label, and the label inside the copied description
    // is cleared.
    detail::PipelineObject object{desc, std::string(desc.label)};
    object.desc.label = {};
    // Strides left at 0 end at the furthest attribute of their buffer.
    std::array<int, kMaxVertexBuffers> extent{};
    for (const VertexAttribute& attribute : desc.layout.attributes) {
        if (attribute.format == VertexFormat::Invalid) continue;
        // This check must come before the index is used on extent below.
        if (attribute.buffer_index < 0 || attribute.buffer_index >= kMaxVertexBuffers || attribute.offset < 0) {
            return Refuse<Pipeline>(counters, "pipeline", desc.label, "vertex attribute out of range");
        }
        int& end = extent[static_cast<std::size_t>(attribute.buffer_index)];
        // Keeps the largest end seen for each buffer, whatever the order of the attributes. One
        // with offset 0 and 12 bytes followed by one with offset 12 and 8 bytes gives max(12, 20)
        // = 20.
        end = std::max(end, attribute.offset + detail::ToGl(attribute.format).bytes);
    }
    for (std::size_t i = 0; i < extent.size(); ++i) {
        VertexBufferLayout& buffer = object.desc.layout.buffers[i];
        if (buffer.stride < 0) return Refuse<Pipeline>(counters, "pipeline", desc.label, "negative vertex stride");
        // Only a stride of 0 is replaced, and a positive one is kept as given. No padding is added
        // after the last attribute, and a buffer without attributes keeps stride 0.
        if (buffer.stride == 0) buffer.stride = extent[i];
    }
    const std::uint32_t id = detail::NextId();
    state.pipelines.emplace(id, std::move(object));
    ++counters.created;
    return Pipeline{id};
}

bool IsValid(Pipeline pipeline) { return GetState().pipelines.contains(pipeline.id); }

// Erasing the record is enough, since a pipeline owns no OpenGL object. The shader it refers to is
// not destroyed with it.
void Destroy(Pipeline pipeline) {
    detail::State& state = GetState();
    if (!state.set_up) return;
    if (state.pipelines.erase(pipeline.id) != 0) ++state.stats.pipelines.destroyed;
}

}  // namespace gfx
