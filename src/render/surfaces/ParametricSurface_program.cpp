// Shader compilation and program linking of ParametricSurface.
#include "render/surfaces/ParametricSurface.h"

#include "render/surfaces/ProgramCache.h"

#include <cstdio>
#include <vector>

// Compiles and links the surface's shaders and looks up the locations its draws use. SetYUVMode
// stores the mode and calls LoadProgram, which drops the previous program, gets a new one through
// ObtainProgram (from the cache, or from LinkProgram and CompileShader) and then reads its
// attribute and uniform locations. A failure at any stage comes back as 0 and leaves program_ at 0
// with the locations at -1. The GL context must be current throughout.
GLuint ParametricSurface::CompileShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    if (shader == 0) {
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) {
        return shader;
    }
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    // The reported length counts the terminating null, so 1 means an empty log.
    if (logLength > 1) {
        std::vector<char> log(static_cast<size_t>(logLength));
        glGetShaderInfoLog(shader, logLength, nullptr, log.data());
        std::printf("Error compiling shader:\n%s\n", log.data());
    }
    glDeleteShader(shader);
    return 0;
}

void ParametricSurface::SetYUVMode(const char* vertexSource, const char* fragmentSource, bool yuv)
{
    // The mode goes in first because LoadProgram reads it to decide whether to look up the two
    // plane samplers.
    yuvMode_ = yuv;
    LoadProgram(vertexSource, fragmentSource);
}

GLuint ParametricSurface::LinkProgram(const char* vertexSource, const char* fragmentSource)
{
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, vertexSource);
    if (vs == 0) {
        // A failed compile raises no GL error of its own, so the number here can be 0; the reason
        // is in the log that CompileShader printed.
        std::printf("error load segment shader:%d\n", glGetError());
        return 0;
    }
    const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (fs == 0) {
        glDeleteShader(vs);
        std::printf("error load fragment shader:%d\n", glGetError());
        return 0;
    }
    const GLuint program = glCreateProgram();
    if (program == 0) {
        std::printf("error glCreateProgram shader:%d\n", glGetError());
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // The program keeps what it needs of its shaders; they are not needed either way.
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (!linked) {
        GLint logLength = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
        if (logLength > 1) {
            std::vector<char> log(static_cast<size_t>(logLength));
            glGetProgramInfoLog(program, logLength, nullptr, log.data());
            std::printf("Error linking program:\n%s\n", log.data());
        }
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// *shared follows from the cache pointer alone and is set even when the result is 0, so
// LoadProgram copies it only once it holds a program.
GLuint ParametricSurface::ObtainProgram(const char* vertexSource, const char* fragmentSource, bool* shared) const
{
    *shared = programCache_ != nullptr;
    return programCache_ ? programCache_->Get(vertexSource, fragmentSource) : LinkProgram(vertexSource, fragmentSource);
}

void ParametricSurface::LoadProgram(const char* vertexSource, const char* fragmentSource)
{
    // A reload replaces the program; a failed one leaves the surface with none. A
    // shared program stays its cache's.
    if (program_ && !programShared_) {
        glDeleteProgram(program_);
    }
    program_ = 0;
    programShared_ = false;
    // Cleared before the new program is sought, so a failed load cannot leave the previous
    // program's locations behind.
    positionLoc_ = texCoordLoc_ = modelViewLoc_ = projectionLoc_ = -1;
    samplerLoc_[0] = samplerLoc_[1] = samplerLoc_[2] = -1;

    bool shared = false;
    const GLuint program = ObtainProgram(vertexSource, fragmentSource, &shared);
    if (program == 0) {
        return;
    }
    program_ = program;
    programShared_ = shared;
    glUseProgram(program_);
    positionLoc_ = glGetAttribLocation(program_, "vPosition");
    texCoordLoc_ = glGetAttribLocation(program_, "aTexCoor");
    modelViewLoc_ = glGetUniformLocation(program_, "modelView");
    projectionLoc_ = glGetUniformLocation(program_, "projection");
    // Outside YUV mode the sampler locations stay at -1, which glUniform calls ignore; the third
    // stays at -1 in both modes.
    if (yuvMode_) {
        samplerLoc_[0] = glGetUniformLocation(program_, "s_texture_y");
        samplerLoc_[1] = glGetUniformLocation(program_, "s_texture_cbcr");
    }
}
