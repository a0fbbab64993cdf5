/*
 * Generates a triangle mesh from a parameter grid, uploads it and draws it with a video, logo or
 * two-plane texture. SetGridRange fixes the grid, SetBuffer turns it into vertex buffers through
 * the PositionAt and TexCoordAt of the concrete class, and DrawSelf rebuilds the matrices from the
 * stored transform before each draw. The setters only store values and raise dirty_, while
 * loading, building, drawing and destruction need the GL context. A program must be loaded before
 * ResetProjection if its projection uniform is to be set there.
 */
#include "render/surfaces/ParametricSurface.h"

#include <cstdio>
#include <vector>

static_assert(sizeof(vec3) == 3 * sizeof(float), "vec3 arrays are uploaded as tightly packed floats");
static_assert(sizeof(vec2) == 2 * sizeof(float), "vec2 arrays are uploaded as tightly packed floats");

ParametricSurface::ParametricSurface()
{
    MatrixLoadIdentity(modelView_);
    MatrixLoadIdentity(projection_);
    MatrixLoadIdentity(model_);
}

ParametricSurface::~ParametricSurface()
{
    DeleteOwnedVideoTexture();
    DeleteOwnedPlaneTextures();
    if (positionBuffer_) {
        glDeleteBuffers(1, &positionBuffer_);
    }
    if (texCoordBuffer_) {
        glDeleteBuffers(1, &texCoordBuffer_);
    }
    // A shared program may still be in use by other surfaces, so it is left alone.
    if (program_ && !programShared_) {
        glDeleteProgram(program_);
    }
    std::printf("ParametricSurface Destroy........\n");
}

void ParametricSurface::ResetTransform()
{
    translate_ = translate2_ = vec3(0, 0, 0);
    scale_ = scale2_ = vec3(1, 1, 1);
    rotate_ = rotate2_ = vec3(0, 0, 0);
    dirty_ = true;
}

namespace {

// An equal value leaves the flag as it is and does not clear it, so an earlier change still
// waiting for its draw is not lost.
void StoreIfChanged(vec3& slot, const vec3& v, bool& dirty)
{
    if (slot == v) {
        return;
    }
    slot = v;
    dirty = true;
}

}  // namespace

void ParametricSurface::SetPosition(vec3 v, bool second, int view)
{
    StoreIfChanged(second ? translate2_ : translate_, v, dirty_);
}

void ParametricSurface::SetScale(vec3 v, bool second, int view)
{
    StoreIfChanged(second ? scale2_ : scale_, v, dirty_);
}

void ParametricSurface::SetRotate(vec3 v, bool second, int view)
{
    StoreIfChanged(second ? rotate2_ : rotate_, v, dirty_);
}

// Only stores the range; the mesh changes at the next SetBuffer.
void ParametricSurface::SetGridRange(float step, float uMin, float vMin, float uMax, float vMax)
{
    step_ = step;
    uMin_ = uMin;
    vMin_ = vMin;
    uMax_ = uMax;
    vMax_ = vMax;
}

int ParametricSurface::GridVertexCount() const
{
    // Written as a negated comparison so that NaN is refused along with zero and negative steps,
    // before the divisions below.
    if (!(step_ > 0.0f)) {
        return 0;
    }
    // Six vertices per cell: u 0 to 3 and v 0 to 2 with step 1 make 6 cells and 36 vertices.
    const float cells = ((uMax_ - uMin_) / step_) * ((vMax_ - vMin_) / step_) * 6.0f;
    return cells > 0.0f ? static_cast<int>(cells) : 0;
}

// Walks the cells row by row and returns the number of vertices written. Each cell is named by its
// upper corner and reaches one step below it, so a range of 1 to 2 with step 1 yields uv 0 to 1.
// The counters are integers, so a fractional minimum is cut toward zero.
int ParametricSurface::GenerateGrid(vec3* positions, vec2* uvs, int capacity)
{
    const float s = step_;
    int count = 0;
    for (int v = static_cast<int>(vMin_); v < vMax_;) {
        for (int u = static_cast<int>(uMin_); u < uMax_;) {
            // Stops at a whole cell, so the arrays are not overrun even when the walk finds more
            // cells than GridVertexCount computed.
            if (count + 6 > capacity) {
                return count;
            }
            // Both flags are set before the corners are evaluated, so PositionAt and TexCoordAt
            // can treat the seam columns differently. With step 1 and a maximum of 4, the last
            // column is u = 3.
            firstColumn_ = (u == uMin_);
            lastColumn_ = (uMax_ - s <= u && u < uMax_);
            const float fu = static_cast<float>(u);
            const float fv = static_cast<float>(v);
            // Two triangles that share the diagonal and wind the same way in the uv plane.
            const vec2 corners[6] = {vec2(fu, fv),     vec2(fu - s, fv), vec2(fu, fv - s),
                                     vec2(fu, fv - s), vec2(fu - s, fv), vec2(fu - s, fv - s)};
            for (const vec2& c : corners) {
                positions[count] = PositionAt(c);
                uvs[count] = TexCoordAt(c);
                ++count;
            }
            const int next = static_cast<int>(u + s);
            if (next <= u) {
                return count;  // a step below 1 would never advance the integer counter
            }
            u = next;
        }
        const int next = static_cast<int>(v + s);
        if (next <= v) {
            return count;
        }
        v = next;
    }
    return count;
}

void ParametricSurface::SetBuffer()
{
    const int n = GridVertexCount();
    std::vector<vec3> positions(static_cast<size_t>(n));
    std::vector<vec2> uvs(static_cast<size_t>(n));
    // These calls reach the subclass's PositionAt and TexCoordAt, so the fields those read must be
    // set by now, and a call from this class's own constructor would not reach them.
    const int written = GenerateGrid(positions.data(), uvs.data(), n);

    if (positionBuffer_) {
        glDeleteBuffers(1, &positionBuffer_);
    }
    glGenBuffers(1, &positionBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, positionBuffer_);
    // Uses the count written, not the count planned, at 12 bytes per vec3 as asserted above. GL
    // copies the data, so the local vectors may go when the method returns.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(written) * 12, positions.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    if (texCoordBuffer_) {
        glDeleteBuffers(1, &texCoordBuffer_);
    }
    glGenBuffers(1, &texCoordBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(written) * 8, uvs.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    positionComponents_ = 3;
    texCoordComponents_ = 2;
    vertexCount_ = written;
}

void ParametricSurface::UploadMatrix(GLint location, const mat4& m) const
{
    // A location of -1 means the program has no such uniform. Otherwise the program must be
    // current, because the upload goes to whichever one is.
    if (location >= 0) {
        glUniformMatrix4fv(location, 1, GL_FALSE, m.m);
    }
}

void ParametricSurface::ResetProjection()
{
    // Overwrites the distance, so a class with its own must set it after this call. aspect_, in
    // contrast, must be set before.
    cameraDistance_ = -3.0f;
    if (program_) {
        glUseProgram(program_);
    }
    MatrixLoadIdentity(projection_);
    MatrixPerspective(projection_, 60.0f, aspect_, 0.0001f, 1200.0f);
    if (program_) {
        UploadMatrix(projectionLoc_, projection_);
    }
    MatrixLoadIdentity(model_);
}

// Combines camera distance, translation, rotation and scale into one matrix. It uploads to the
// current program, so glUseProgram has to come first.
void ParametricSurface::UpdateModelView()
{
    MatrixLoadIdentity(modelView_);
    mat4 r;
    MatrixLoadIdentity(r);
    if (rotate_.x != 0.0f) {
        MatrixRotate(r, rotate_.x, 1.0f, 0.0f, 0.0f);
    }
    if (rotate_.y != 0.0f) {
        MatrixRotate(r, rotate_.y, 0.0f, 1.0f, 0.0f);
    }
    if (rotate_.z != 0.0f) {
        MatrixRotate(r, rotate_.z, 0.0f, 0.0f, 1.0f);
    }
    model_ = r;
    MatrixTranslate(modelView_, 0.0f, 0.0f, cameraDistance_);
    MatrixTranslate(modelView_, translate_.x, translate_.y, translate_.z);
    // These kinds resize the mesh itself and keep the projection from ResetProjection.
    if (kind_ == 2 || kind_ == 258) {
        MatrixScale(model_, scale_.x, scale_.y, scale_.z);
    } else if (scale_.x > 0.0f) {
        // For these kinds scale.x zooms the field of view instead of scaling geometry; a
        // zero or negative zoom would make the projection non-finite, so it keeps the last one.
        MatrixLoadIdentity(projection_);
        // A scale of 2 narrows the field of view from 60 to 30 degrees, which magnifies the
        // picture a little over twice.
        MatrixPerspective(projection_, 60.0f / scale_.x, aspect_, 0.0001f, 1200.0f);
        UploadMatrix(projectionLoc_, projection_);
    }
    MatrixMultiply(modelView_, model_, modelView_);
    UploadMatrix(modelViewLoc_, modelView_);
}

void ParametricSurface::BindPictureTextures()
{
    if (yuvMode_) {
        for (int i = 0; i < 2; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            // Plane 0 decides for both units, so brightness and colour come from the same pair and
            // never from two different pictures.
            glBindTexture(GL_TEXTURE_2D, planeTextures_[0] ? planeTextures_[i] : externalPlaneTextures_[i]);
            if (samplerLoc_[i] >= 0) {
                glUniform1i(samplerLoc_[i], i);
            }
        }
        // Unit 0 is left active because the single-texture path and later binds work on it.
        glActiveTexture(GL_TEXTURE0);
        return;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, videoTexture_ ? videoTexture_ : logoTexture_);
}

namespace {

void UnbindPictureTextures(bool yuv)
{
    if (yuv) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

void ParametricSurface::DrawSelf(int scnindex)
{
    // Cleared before the early return, so a hidden surface does not keep the flag raised.
    dirty_ = false;
    if (!visible_ || program_ == 0 || positionLoc_ < 0) {
        return;
    }
    glUseProgram(program_);
    UpdateModelView();
    EnableGeometry();
    BindPictureTextures();

    glDrawArrays(GL_TRIANGLES, 0, vertexCount_);

    UnbindPictureTextures(yuvMode_);
    DisableGeometry();
}

void ParametricSurface::EnableGeometry()
{
    // glVertexAttribPointer records the buffer bound at that moment, so each buffer is bound just
    // before its own pointer is set.
    glBindBuffer(GL_ARRAY_BUFFER, positionBuffer_);
    glVertexAttribPointer(static_cast<GLuint>(positionLoc_), positionComponents_, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(positionLoc_));
    if (texCoordLoc_ >= 0) {
        glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer_);
        glVertexAttribPointer(static_cast<GLuint>(texCoordLoc_), texCoordComponents_, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(static_cast<GLuint>(texCoordLoc_));
    }
}

void ParametricSurface::DisableGeometry()
{
    // An array left enabled would carry over into the next surface's draw, where its buffer may be
    // too short or already deleted.
    glDisableVertexAttribArray(static_cast<GLuint>(positionLoc_));
    if (texCoordLoc_ >= 0) {
        glDisableVertexAttribArray(static_cast<GLuint>(texCoordLoc_));
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
