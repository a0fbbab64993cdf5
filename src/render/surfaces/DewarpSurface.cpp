#include "render/surfaces/DewarpSurface.h"

#include "render/geometry/DegreeTrig.h"
#include "render/geometry/TexelMapping.h"
#include "render/window/SelectedBox.h"
#include "render/surfaces/SurfaceCaches.h"
#include "render/surfaces/SurfaceOwner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

bool IsBentType(int type)
{
    return type == VERTEX_TYPE_CYLINDER || type == VERTEX_TYPE_CONE;
}

// A fine mesh (21,600 vertices on the default grid) is drawn in runs of this many. The
// software rasterizer allocates the outputs of a draw's vertices in one block per draw
// and frees it after; a run this long keeps the block under 128 KB, where allocators
// reuse their memory, while a whole mesh takes about 290 KB, for which the sanitizers'
// allocators map fresh pages and unmap them again at every draw (most of the page
// faults of a wall of de-warped windows in the test trees). A multiple of 6: runs end
// on whole cells.
constexpr int kTriangleRun = 1200;

void DrawTriangleRuns(int count)
{
    for (int first = 0; first < count; first += kTriangleRun) {
        glDrawArrays(GL_TRIANGLES, first, std::min(kTriangleRun, count - first));
    }
}

}  // namespace

DewarpSurface::DewarpSurface(float meshRadius, float aspect, SurfaceOwner* manager, int typeAfterBuild,
                             bool logMeshes, SurfaceCaches* caches)
    : meshRadius_(meshRadius), typeAfterBuild_(typeAfterBuild), logMeshes_(logMeshes), caches_(caches)
{
    // Every draw (DrawSelf, DrawPlain) sets each uniform its program reads there.
    ShareProgramsFrom(caches ? &caches->programs : nullptr);
    aspect_ = aspect;
    manager_ = manager;
    kind_ = 259;
    MatrixLoadIdentity(changeProjection_);
    MatrixLoadIdentity(changeModelView_);
    MatrixLoadIdentity(changeModel_);
    SetGridRange(3.0f, 3.0f, 183.0f, 363.0f, 273.0f);
}

void DewarpSurface::Build(const char* vertexSource, const char* fragmentSource)
{
    LoadProgram(vertexSource, fragmentSource);
    BuildPlainProgram();
    ResetProjection();
    SetBuffer();
    changeStepCount_ = 100;
    selectionBox_.reset(new SelectedBox(aspect_));
}

namespace {

// The coarse grid of a flat type: 12 x 3 cells of 30 degrees over the fine mesh's range
// (u 0..360, v 180..270), 216 vertices.
constexpr float kFlatStep = 30.0f;

}  // namespace

DewarpSurface::~DewarpSurface()
{
    if (plainProgram_ && !plainShared_) {
        glDeleteProgram(plainProgram_);
    }
    ReleaseMeshes();
}

void DewarpSurface::ReleaseMeshes()
{
    for (int t = 0; t < kVertexTypeCount; ++t) {
        if (meshesShared_) {
            meshes_[t] = Mesh();
            flatMeshes_[t] = Mesh();
        } else {
            DewarpMeshCache::Delete(meshes_[t]);
            DewarpMeshCache::Delete(flatMeshes_[t]);
        }
    }
    meshesShared_ = false;
}

DewarpSurface::MeshBuffers DewarpSurface::meshBuffers(int type) const
{
    MeshBuffers b;
    if (type >= 0 && type < kVertexTypeCount) {
        b.positions = meshes_[type].positions;
        b.texCoords = meshes_[type].texCoords;
        b.flatPositions = flatMeshes_[type].positions;
        b.flatTexCoords = flatMeshes_[type].texCoords;
    }
    return b;
}

float DewarpSurface::FieldOfView() const
{
    const float f = manager_ ? manager_->FieldOfView() : 60.0f;
    return f > 0.0f && f < 180.0f ? f : 60.0f;
}

void DewarpSurface::ResetTransform()
{
    ParametricSurface::ResetTransform();
    cameraDistance_ = -3.0f;
}

void DewarpSurface::SetVertexType(int type)
{
    if (type < 0 || type >= kVertexTypeCount || type == vertexType_) {
        return;
    }
    vertexType_ = type;
    ResetProjection();
}

void DewarpSurface::SetChangeState(bool flag, int step, int stepCount, int changeType)
{
    changeFlag_ = flag;
    changeStep_ = step;
    changeStepCount_ = stepCount;
    changeType_ = changeType;
}

void DewarpSurface::SetChangeTransforms(vec3 translate, vec3 scale, vec3 rotate, vec3 translate2, vec3 scale2,
                                        vec3 rotate2)
{
    changeTranslate_ = translate;
    changeScale_ = scale;
    changeRotate_ = rotate;
    changeTranslate2_ = translate2;
    changeScale2_ = scale2;
    changeRotate2_ = rotate2;
}

vec3 DewarpSurface::HemispherePosition(float u, float v) const
{
    const float r = meshRadius_;
    return vec3(r * CosDegrees(u) * CosDegrees(v), r * SinDegrees(u) * CosDegrees(v), r * SinDegrees(v));
}

vec3 DewarpSurface::RawAnglePosition(float u, float v)
{
    return vec3(u * kRenderPi / 180.0f, v, 1.0f);
}

vec3 DewarpSurface::SpherePosition(float u, float v)
{
    float d = SinDegrees(v - 180.0f);
    if (d == 0.0f) {
        d = 1e-7f;
    }
    const float x = static_cast<float>(std::atan(static_cast<double>(CosDegrees(u) * CosDegrees(v) / d))) * 2.0f / kRenderPi;
    return vec3(x, -SinDegrees(u) * SinDegrees(270.0f - v), 1.265f);
}

vec2 DewarpSurface::FisheyeTexCoord(float u, float v) const
{
    // Equisolid-angle projection: the optical axis (v = 270) lands on the centre and the
    // horizon (v = 180) on the circle of radius 0.5.
    vec3 p = HemispherePosition(u, v);
    p.normalize();
    float qx = p.x, qy = p.y;
    const float len = static_cast<float>(std::sqrt(static_cast<double>(qx * qx + qy * qy)));
    if (len == 0.0f) {
        return vec2(0.5f, 0.5f);
    }
    qx /= len;
    qy /= len;
    const float w = static_cast<float>(std::asin(static_cast<double>(std::min(len, 1.0f)))) * 0.5f;
    const float k = static_cast<float>(std::sin(static_cast<double>(w))) * 2.0f * (0.5f / std::sqrt(2.0f));
    return vec2(qx * k + 0.5f, 1.0f - (qy * k + 0.5f));
}

void DewarpSurface::UploadMesh(Mesh& mesh, int type, vec3* positions, vec2* uvs, int capacity)
{
    const int n = std::min(GridVertexCount(), capacity);
    vertexType_ = type;
    const int written = GenerateGrid(positions, uvs, n);
    DewarpMeshCache::Delete(mesh);
    glGenBuffers(1, &mesh.positions);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.positions);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(written) * 12, positions, GL_STATIC_DRAW);
    glGenBuffers(1, &mesh.texCoords);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.texCoords);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(written) * 8, uvs, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    mesh.count = written;
}

int DewarpSurface::GenerateGrid(vec3* positions, vec2* uvs, int capacity)
{
    const float s = step_;
    const int is = static_cast<int>(s);
    if (!(s >= 1.0f) || static_cast<float>(is) != s) {
        return ParametricSurface::GenerateGrid(positions, uvs, capacity);
    }
    // The cells' upper corners run as ParametricSurface::GenerateGrid counts them (whole
    // numbers from the range's start while below its end); a lower corner is one step
    // back, the upper corner of the cell before, or one step before the first.
    const int uFirst = static_cast<int>(uMin_), vFirst = static_cast<int>(vMin_);
    int columns = 0, rows = 0;
    for (int u = uFirst; u < uMax_; u += is) {
        ++columns;
    }
    for (int v = vFirst; v < vMax_; v += is) {
        ++rows;
    }
    const int stride = columns + 1;
    std::vector<vec3> pointPositions(static_cast<size_t>(stride) * static_cast<size_t>(rows + 1));
    std::vector<vec2> pointCoords(pointPositions.size());
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            // The same floats as the corners fu - s, fv - s of the per-vertex loop.
            const vec2 c(i == 0 ? static_cast<float>(uFirst) - s : static_cast<float>(uFirst + (i - 1) * is),
                         j == 0 ? static_cast<float>(vFirst) - s : static_cast<float>(vFirst + (j - 1) * is));
            pointPositions[static_cast<size_t>(j * stride + i)] = PositionAt(c);
            pointCoords[static_cast<size_t>(j * stride + i)] = TexCoordAt(c);
        }
    }
    int count = 0;
    for (int j = 1; j <= rows; ++j) {
        for (int i = 1; i <= columns; ++i) {
            if (count + 6 > capacity) {
                return count;
            }
            const int u = uFirst + (i - 1) * is;
            firstColumn_ = (u == uMin_);
            lastColumn_ = (uMax_ - s <= u && u < uMax_);
            // (u, v), (u - s, v), (u, v - s), (u, v - s), (u - s, v), (u - s, v - s).
            const int corners[6] = {j * stride + i,       j * stride + i - 1, (j - 1) * stride + i,
                                    (j - 1) * stride + i, j * stride + i - 1, (j - 1) * stride + i - 1};
            for (const int k : corners) {
                positions[count] = pointPositions[static_cast<size_t>(k)];
                uvs[count] = pointCoords[static_cast<size_t>(k)];
                ++count;
            }
        }
    }
    return count;
}

DewarpMeshCache::Set DewarpSurface::GenerateMeshes()
{
    DewarpMeshCache::Set set;
    const float step = step_, uMin = uMin_, vMin = vMin_, uMax = uMax_, vMax = vMax_;
    // The same range as the fine grid: a cell ends at its (u, v) and starts one step before.
    const float shift = kFlatStep - step;
    const int fine = GridVertexCount();
    SetGridRange(kFlatStep, uMin + shift, vMin + shift, uMax + shift, vMax + shift);
    const int coarse = GridVertexCount();
    SetGridRange(step, uMin, vMin, uMax, vMax);
    // One pair of arrays for all fourteen meshes, left unset: GenerateGrid writes every
    // vertex that is uploaded. (Zeroing and freeing 400 KB fourteen times would be a third
    // of the meshes' cost in the sanitizer builds.)
    const int capacity = std::max(fine, coarse);
    std::unique_ptr<vec3[]> positions(new vec3[static_cast<size_t>(capacity)]);
    std::unique_ptr<vec2[]> uvs(new vec2[static_cast<size_t>(capacity)]);
    for (int t = 0; t < kVertexTypeCount; ++t) {
        UploadMesh(set.fine[t], t, positions.get(), uvs.get(), capacity);
    }
    SetGridRange(kFlatStep, uMin + shift, vMin + shift, uMax + shift, vMax + shift);
    for (int t = 0; t < kVertexTypeCount; ++t) {
        if (IsFlatType(t)) {
            UploadMesh(set.flat[t], t, positions.get(), uvs.get(), capacity);
        }
    }
    SetGridRange(step, uMin, vMin, uMax, vMax);
    return set;
}

void DewarpSurface::SetBuffer()
{
    ReleaseMeshes();
    DewarpMeshCache::Set set;
    if (caches_) {
        // The meshes are made from the class's overrides, the radius and the grid, and
        // from nothing else (no aspect, lens, picture or window state), so one set
        // serves every surface with the same of those. typeid names the most derived
        // class whose overrides run now (the constructing class, from Build).
        const DewarpMeshCache::Key key{std::type_index(typeid(*this)), meshRadius_, step_, uMin_, vMin_, uMax_, vMax_};
        set = caches_->meshes.Get(key, [this] { return GenerateMeshes(); });
        meshesShared_ = true;
    } else {
        set = GenerateMeshes();
    }
    for (int t = 0; t < kVertexTypeCount; ++t) {
        meshes_[t] = set.fine[t];
        flatMeshes_[t] = set.flat[t];
        if (logMeshes_) {
            const int n = GridVertexCount();
            std::printf("SetBuffer, vBufSize : %d, vCount:%d , lvs : %d\n", 3 * n, n, 3);
            std::printf("SetBuffer, CoordSize:%d, vCoorBufSize:%d \n", 2, 2 * n);
            std::printf("set Coord buffer:%d i:%d %d\n", glGetError(), t, meshes_[t].texCoords);
        }
    }
    vertexCount_ = meshes_[typeAfterBuild_].count;
    vertexType_ = typeAfterBuild_;
    BuildBorder();
}

void DewarpSurface::LoadProgram(const char* vertexSource, const char* fragmentSource)
{
    ParametricSurface::LoadProgram(vertexSource, fragmentSource);
    LookUpLocations(true);
}

void DewarpSurface::LookUpLocations(bool samplers)
{
    loc_ = Locations();
    if (!program_) {
        return;
    }
    auto u = [this](const char* name) { return glGetUniformLocation(program_, name); };
    loc_.mode = u("aMode");
    loc_.rotate = u("aRotate");
    loc_.diameter = u("aDiameter");
    loc_.texWidth = u("texwidth");
    loc_.texHeight = u("texheight");
    loc_.aspect = u("aAspect");
    loc_.changeAnimation = u("aChangeAnimation");
    loc_.changeStep = u("aChangeStep");
    loc_.changePosition = glGetAttribLocation(program_, "vChangePosition");
    loc_.changeStepCount = u("aChangeStepCount");
    loc_.changeMode = u("aChangeMode");
    loc_.changeProjection = u("changeprojection");
    loc_.changeModelView = u("changemodelView");
    loc_.changeDiameter = u("aChangeDiameter");
    loc_.changeRotate = u("aChangeRotate");
    loc_.viewportAspect = u("aViewportAspect");
    loc_.centerX = u("centerx");
    loc_.centerY = u("centery");
    loc_.radius = u("radius");
    if (samplers) {
        loc_.texture = u("sTexture");
        loc_.textTexture = u("sTexText");
    }
}

void DewarpSurface::BuildPlainProgram()
{
    bool flat = false;
    for (int t = 0; t < kVertexTypeCount; ++t) {
        flat = flat || IsFlatType(t);
    }
    if (!flat || !(plainProgram_ = ObtainProgram(kFlatPictureVertexShader, kFlatPictureFragmentShader, &plainShared_))) {
        return;
    }
    plainLoc_.position = glGetAttribLocation(plainProgram_, "vPosition");
    plainLoc_.texCoord = glGetAttribLocation(plainProgram_, "aTexCoor");
    plainLoc_.projection = glGetUniformLocation(plainProgram_, "projection");
    plainLoc_.modelView = glGetUniformLocation(plainProgram_, "modelView");
    plainLoc_.aspect = glGetUniformLocation(plainProgram_, "aAspect");
    if (plainLoc_.position < 0 || plainLoc_.texCoord < 0) {
        if (!plainShared_) {
            glDeleteProgram(plainProgram_);
        }
        plainProgram_ = 0;
        plainShared_ = false;
    }
    // The main program stays the one in use, as callers of Build expect.
    if (program_) {
        glUseProgram(program_);
    }
}

bool DewarpSurface::DrawsPlain(int type, bool morph) const
{
    // The main program draws a flat type as it is exactly when nothing turns or morphs
    // it; its test of the y coordinate never fails there (the flat mesh's coordinates
    // stay within 0..1).
    return plainProgram_ && IsFlatType(type) && !morph && !meshGrid_ && !yuvMode_ && translate2_.x == 0.0f &&
           flatMeshes_[type].count > 0;
}

void DewarpSurface::DrawPlain(int type)
{
    glUseProgram(plainProgram_);
    BuildMatrices(cameraDistance_, translate_, scale_, rotate_, type, projection_, modelView_, model_,
                  plainLoc_.projection, plainLoc_.modelView);
    glUniform1f(plainLoc_.aspect, aspect_);
    const Mesh& mesh = flatMeshes_[type];
    glBindBuffer(GL_ARRAY_BUFFER, mesh.positions);
    glVertexAttribPointer(static_cast<GLuint>(plainLoc_.position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(plainLoc_.position));
    glBindBuffer(GL_ARRAY_BUFFER, mesh.texCoords);
    glVertexAttribPointer(static_cast<GLuint>(plainLoc_.texCoord), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(plainLoc_.texCoord));
    BindPictureTextures();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The flat mesh's z (VertexObject's flat positions).
    constexpr float kFlatZ = 1.265f;
    const bool exact = videoTexture_ && TexelsMeetPixels(projection_, modelView_, aspect_, kFlatZ, viewport[2],
                                                         viewport[3], pictureWidth_, pictureHeight_);
    if (exact) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glDrawArrays(GL_TRIANGLES, 0, mesh.count);
    if (exact) {
        // Picture textures are made with linear filters (PictureUpload) and keep them
        // for every other reader.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisableVertexAttribArray(static_cast<GLuint>(plainLoc_.position));
    glDisableVertexAttribArray(static_cast<GLuint>(plainLoc_.texCoord));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void DewarpSurface::ResetProjection()
{
    const float f = FieldOfView();
    MatrixLoadIdentity(projection_);
    if (IsBentType(vertexType_)) {
        cameraDistance_ = 1.0f;
        MatrixOrtho(projection_, -aspect_, aspect_, -1.0f, 1.0f, 0.0001f, 1200.0f);
    } else {
        cameraDistance_ = -3.0f;
        MatrixPerspective(projection_, f, aspect_, 0.0001f, 1200.0f);
    }
    if (program_) {
        glUseProgram(program_);
        UploadMatrix(projectionLoc_, projection_);
    }
    MatrixLoadIdentity(model_);
}

void DewarpSurface::BuildMatrices(float camera, vec3 t, vec3 s, vec3 r, int type, mat4& projection,
                                  mat4& modelView, mat4& model, GLint projectionLoc, GLint modelViewLoc)
{
    MatrixLoadIdentity(modelView);
    MatrixTranslate(modelView, 0.0f, 0.0f, camera);
    MatrixLoadIdentity(model);
    if (r.x != 0.0f) {
        MatrixRotate(model, r.x, 1.0f, 0.0f, 0.0f);
    }
    if (r.y != 0.0f) {
        MatrixRotate(model, r.y, 0.0f, 1.0f, 0.0f);
    }
    if (r.z != 0.0f) {
        MatrixRotate(model, r.z, 0.0f, 0.0f, 1.0f);
    }
    MatrixTranslate(modelView, t.x, t.y, t.z);
    MatrixLoadIdentity(projection);
    if (type == VERTEX_TYPE_HEMISPHERE || type == VERTEX_TYPE_SPHERE) {
        // The zoom is s.x; a zero or negative one would make the projection non-finite.
        MatrixPerspective(projection, FieldOfView() / (s.x > 0.0f ? s.x : 1.0f), aspect_, 0.0001f, 1200.0f);
    } else {
        MatrixOrtho(projection, -aspect_, aspect_, -1.0f, 1.0f, 0.0001f, 1200.0f);
        MatrixScale(model, s.x, s.y, IsBentType(type) ? s.z : 1.0f);
    }
    MatrixMultiply(modelView, model, modelView);
    UploadMatrix(projectionLoc, projection);
    UploadMatrix(modelViewLoc, modelView);
}

void DewarpSurface::UpdateModelView()
{
    // The cylinder and cone are orthographic and scaled; every other type zooms the
    // perspective by scale.x. (DrawSelf builds its matrices per type instead.)
    BuildMatrices(cameraDistance_, translate_, scale_, rotate_,
                  IsBentType(vertexType_) ? vertexType_ : VERTEX_TYPE_HEMISPHERE, projection_, modelView_, model_,
                  projectionLoc_, modelViewLoc_);
}

void DewarpSurface::DrawSelf(int scnindex)
{
    dirty_ = false;
    if (!visible_ || program_ == 0 || positionLoc_ < 0 || !ReadyToDraw()) {
        return;
    }
    const int type = vertexType_;
    const bool morph = changeFlag_ && changeStepCount_ >= 1 && changeType_ >= 0 && changeType_ < kVertexTypeCount &&
                       loc_.changePosition >= 0;
    if (DrawsPlain(type, morph)) {
        DrawPlain(type);
        if (scnindex == kSelectedScreen && selectionBox_) {
            selectionBox_->DrawSelf(0);
        }
        return;
    }
    glUseProgram(program_);
    const int w = manager_ ? manager_->VideoWidth() : 0;
    const int h = manager_ ? manager_->VideoHeight() : 0;
    glUniform1f(loc_.texWidth, static_cast<float>(w));
    glUniform1f(loc_.texHeight, static_cast<float>(h));

    if (type == VERTEX_TYPE_HEMISPHERE || type == VERTEX_TYPE_SPHERE) {
        // Keep the apparent size of the hemisphere when the field of view changes.
        const float k = static_cast<float>(std::tan(0.5235988) /
                                           std::tan(static_cast<double>(FieldOfView() / 2.0f * kRenderPi / 180.0f)));
        BuildMatrices(cameraDistance_ * k, vec3(translate_.x, translate_.y, translate_.z * k), scale_, rotate_, type,
                      projection_, modelView_, model_, projectionLoc_, modelViewLoc_);
    } else {
        BuildMatrices(cameraDistance_, translate_, scale_, rotate_, type, projection_, modelView_, model_,
                      projectionLoc_, modelViewLoc_);
    }
    glUniform1i(loc_.mode, type);
    glUniform1f(loc_.rotate, translate2_.x);
    glUniform1f(loc_.diameter, scale2_.x);
    glUniform1f(loc_.aspect, aspect_);
    glUniform1f(loc_.viewportAspect, viewAspect_);
    UploadClassUniforms(w, h);

    glUniform1i(loc_.changeAnimation, morph ? 1 : 0);
    if (morph) {
        glUniform1f(loc_.changeRotate, changeTranslate2_.x);
        glUniform1f(loc_.changeDiameter, changeScale2_.x);
        glUniform1f(loc_.changeStepCount, static_cast<float>(changeStepCount_));
        glUniform1f(loc_.changeStep, static_cast<float>(changeStep_));
        glUniform1i(loc_.changeMode, changeType_);
        BuildMatrices(IsBentType(changeType_) ? 1.0f : -3.0f, changeTranslate_, changeScale_, changeRotate_,
                      changeType_, changeProjection_, changeModelView_, changeModel_, loc_.changeProjection,
                      loc_.changeModelView);
        glBindBuffer(GL_ARRAY_BUFFER, meshes_[changeType_].positions);
        glVertexAttribPointer(static_cast<GLuint>(loc_.changePosition), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(static_cast<GLuint>(loc_.changePosition));
    }

    // A flat type draws the same picture from its coarse grid (IsFlatType) with a
    // hundredth of the vertices, which a wall of de-warped windows feels; a morph pairs
    // vertices with the fine mesh of the other type, and the mesh lines show the fine one.
    const bool coarse = !morph && !meshGrid_ && flatMeshes_[type].count > 0;
    const Mesh& mesh = coarse ? flatMeshes_[type] : meshes_[type];
    glBindBuffer(GL_ARRAY_BUFFER, mesh.positions);
    glVertexAttribPointer(static_cast<GLuint>(positionLoc_), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(positionLoc_));
    if (texCoordLoc_ >= 0) {
        glBindBuffer(GL_ARRAY_BUFFER, mesh.texCoords);
        glVertexAttribPointer(static_cast<GLuint>(texCoordLoc_), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(static_cast<GLuint>(texCoordLoc_));
    }
    BindPictureTextures();
    DrawTriangleRuns(mesh.count);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (meshGrid_) {
        glDrawArrays(GL_LINES, 0, mesh.count);
    }
    glDisableVertexAttribArray(static_cast<GLuint>(positionLoc_));
    if (texCoordLoc_ >= 0) {
        glDisableVertexAttribArray(static_cast<GLuint>(texCoordLoc_));
    }
    if (morph) {
        // Left enabled, the second array would feed whatever program draws next.
        glDisableVertexAttribArray(static_cast<GLuint>(loc_.changePosition));
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    if (scnindex == kSelectedScreen && selectionBox_) {
        selectionBox_->DrawSelf(0);
    }
    dirty_ = false;
}
