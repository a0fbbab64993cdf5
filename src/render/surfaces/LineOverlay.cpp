/*
 * Draws an array of line vertices in one flat style, without the grid mesh or textures. A subclass
 * fills vertices_ in its SetBuffer and passes them to the GPU with UploadLines; Build runs this
 * once and DrawSelf repeats it when rebuild_ is set.
 */
#include "render/surfaces/LineOverlay.h"

#include "render/shaders/FlatShaders.h"

LineOverlay::LineOverlay(float aspect, Style style) : style_(style)
{
    aspect_ = aspect;
}

LineOverlay::~LineOverlay()
{
    if (lineBuffer_) {
        glDeleteBuffers(1, &lineBuffer_);
    }
}

void LineOverlay::Build(const char* fragmentSource)
{
    LoadProgram(kPlainVertexShader, fragmentSource);
    ResetProjection();
    SetBuffer();
    // Set last because ResetProjection overwrites the distance with -3.
    cameraDistance_ = style_.cameraDistance;
}

void LineOverlay::UploadLines()
{
    if (lineBuffer_) {
        glDeleteBuffers(1, &lineBuffer_);
    }
    glGenBuffers(1, &lineBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, lineBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(float)), vertices_.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ++buildCount_;
}

void LineOverlay::DrawSelf(int scnindex)
{
    glGetError();  // a pending error of someone else's is not ours to report
    dirty_ = false;
    // Leaving here keeps rebuild_ raised, so the rebuild waits for a draw that has a program.
    if (program_ == 0 || positionLoc_ < 0) {
        return;
    }
    glUseProgram(program_);
    if (rebuild_) {
        SetBuffer();
        rebuild_ = false;
    }
    UpdateModelView();
    if (style_.colourUniform) {
        glUniform4fv(glGetUniformLocation(program_, "vColor"), 1, colour_);
    }
    glBindBuffer(GL_ARRAY_BUFFER, lineBuffer_);
    glVertexAttribPointer(static_cast<GLuint>(positionLoc_), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(positionLoc_));
    glLineWidth(style_.lineWidth);
    // Three floats make one vertex, matching the 12-byte stride: 24 floats give 8 vertices.
    glDrawArrays(style_.primitive, 0, static_cast<GLsizei>(vertices_.size() / 3));
    glDisableVertexAttribArray(static_cast<GLuint>(positionLoc_));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
