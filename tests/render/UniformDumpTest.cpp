/*
 * Links a small shader program in a GL test context, captures what PrintActiveUniforms writes to
 * stdout and checks the text for types, names and an array size.
 */
#include "render/shaders/UniformDump.h"

#include "support/GlTestContext.h"

#include <string>

namespace {

// Compile status is not checked here; a shader that failed to compile shows up as a failed link in
// the test.
GLuint Compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

}  // namespace

class UniformDumpTest : public GlTest {
protected:
    int ViewWidth() const override { return 16; }
    int ViewHeight() const override { return 16; }
};

TEST_F(UniformDumpTest, PrintsEachUniformWithItsTypeAndArraySize)
{
    // Every uniform contributes to the output, since a linker may drop unused ones. Reading
    // weights[2], the last element, keeps the reported array size at 3.
    const char* vs =
        "uniform mat4 modelView;\n"
        "uniform float weights[3];\n"
        "attribute vec4 vPosition;\n"
        "void main() { gl_Position = modelView * vPosition * (weights[0] + weights[2]); }\n";
    const char* fs =
        "precision mediump float;\n"
        "uniform sampler2D sTexture;\n"
        "void main() { gl_FragColor = texture2D(sTexture, vec2(0.5)); }\n";
    GLuint program = glCreateProgram();
    GLuint v = Compile(GL_VERTEX_SHADER, vs);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);

    testing::internal::CaptureStdout();
    PrintActiveUniforms(program);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("mat4 modelView"), std::string::npos) << out;
    EXPECT_NE(out.find("sampler2D sTexture"), std::string::npos) << out;
    EXPECT_NE(out.find("<Size: 3>"), std::string::npos) << out;
    // The dump ends with a blank line. Output under two characters would make substr throw, as
    // size() - 2 wraps around.
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
    glDeleteShader(v);
    glDeleteShader(f);
    glDeleteProgram(program);
}
