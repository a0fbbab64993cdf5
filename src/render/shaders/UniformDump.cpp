/*
 * Asks GL for each active uniform by index, turns its type enum into the GLSL spelling by a linear
 * table search, and prints the result to standard output.
 */
#include "render/shaders/UniformDump.h"

#include <cstdio>
#include <cstring>

namespace {

struct UniformTypeName {
    GLenum type;
    const char* name;
};

// GL_UNSIGNED_INT is a data type, not a uniform type of ES 2; the row is kept so the
// table reads like the full set of scalar types.
const UniformTypeName kUniformTypes[] = {
    {GL_INVALID_ENUM, "invalid"}, {GL_FLOAT, "float"},          {GL_FLOAT_VEC2, "vec2"},
    {GL_FLOAT_VEC3, "vec3"},      {GL_FLOAT_VEC4, "vec4"},      {GL_INT, "int"},
    {GL_INT_VEC2, "ivec2"},       {GL_INT_VEC3, "ivec3"},       {GL_INT_VEC4, "ivec4"},
    {GL_UNSIGNED_INT, "unsigned int"}, {GL_BOOL, "bool"},       {GL_BOOL_VEC2, "bvec2"},
    {GL_BOOL_VEC3, "bvec3"},      {GL_BOOL_VEC4, "bvec4"},      {GL_FLOAT_MAT2, "mat2"},
    {GL_FLOAT_MAT3, "mat3"},      {GL_FLOAT_MAT4, "mat4"},      {GL_SAMPLER_2D, "sampler2D"},
    {GL_SAMPLER_CUBE, "samplerCube"},
};

}  // namespace

void PrintActiveUniforms(GLuint program)
{
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        // If the query below fails, name stays an empty string and type stays 0.
        std::memset(name, 0, sizeof(name));
        GLint size = 0;
        GLenum type = 0;
        // GL counts the terminating zero within the 255, so a longer name is cut but still
        // terminated. An array is reported as its first element, such as "a[0]", which the
        // location lookup accepts.
        glGetActiveUniform(program, static_cast<GLuint>(i), 255, nullptr, &size, &type, name);
        const GLint location = glGetUniformLocation(program, name);
        for (const UniformTypeName& row : kUniformTypes) {
            if (row.type != type) {
                // A type that matches no row prints no line, so the printed indices can have gaps.
                continue;
            }
            // Size counts array elements and is 1 for a plain uniform.
            if (size < 2) {
                std::printf("Uniform %d (loc=%d):\t%20s %-20s\n", i, location, row.name, name);
            } else {
                std::printf("Uniform %d (loc=%d):\t%20s %-20s <Size: %d>\n", i, location, row.name, name, size);
            }
            break;
        }
    }
    std::printf("\n");
}
