/*
 * Draws a two-lens picture as two hemispheres, from a mesh shaped by the lens's distortion table.
 * SetDistortionTable registers a record for the table; the first DrawSelf with it fills the
 * record's vertex buffers through SetBuffer, GenerateGrid, PositionAt and TexCoordAt, and later
 * draws reuse them. DrawSelf then uploads the lens circles as uniforms, picks the pass from its
 * argument and leaves the drawing to the base class. buildPass_ links the two halves: it selects
 * which form of the mesh is computed and which buffers are drawn, and rests at 0 between builds.
 */
#include "render/surfaces/SphereStitch2.h"

#include "render/surfaces/StitchInput.h"
#include "render/shaders/StitchShaders.h"
#include "render/surfaces/SurfaceOwner.h"
#include "render/shaders/UniformDump.h"

#include <cmath>
#include <vector>

namespace {

constexpr float kDeg = 3.1415927f / 180.0f;
constexpr float kStitchPi = 3.14159265358979f;
// Must agree with the 3 degree step in GenerateGrid: SetBuffer sizes its arrays from this count,
// and a finer step there would be cut off at the capacity.
constexpr int kAzimuthCells = 120;  // 3 degrees each

}  // namespace

SphereStitch2::SphereStitch2(float radius, float aspect, SurfaceOwner* owner) : radius_(radius)
{
    aspect_ = aspect;
    manager_ = owner;
    LoadProgram(kHemisphereBlendVertexShader, kHemisphereBlendFragmentShader);
    if (program_) {
        PrintActiveUniforms(program_);
    }
    ResetProjection();
    buildPass_ = 0;
    kind_ = 27;
    cameraDistance_ = -3.0f;
}

// Needs the GL context current. The buffer names go before their record, because deleting a record
// frees only its memory.
SphereStitch2::~SphereStitch2()
{
    for (auto* node = cache_.head; node; node = node->next) {
        MeshRecord* r = node->value;
        if (!r) {
            continue;
        }
        for (auto& p : r->passes) {
            if (p.positions) {
                glDeleteBuffers(1, &p.positions);
            }
            if (p.texCoords) {
                glDeleteBuffers(1, &p.texCoords);
            }
        }
        delete r;
    }
    cache_.release();
    // The drawn buffers were the cache's, already deleted above.
    positionBuffer_ = texCoordBuffer_ = 0;
}

void SphereStitch2::SetYUVMode(const char* vertexSource, const char* fragmentSource, bool yuv)
{
    ParametricSurface::SetYUVMode(vertexSource, fragmentSource, yuv);
}

void SphereStitch2::LoadProgram(const char* vertexSource, const char* fragmentSource)
{
    ParametricSurface::LoadProgram(vertexSource, fragmentSource);
    // Without a program the earlier locations stay. A name the program does not use yields -1,
    // which glUniform ignores, so a shader pair may lack some of these.
    if (!program_) {
        return;
    }
    radius1Loc_ = glGetUniformLocation(program_, "vRadius1");
    centre1Loc_ = glGetUniformLocation(program_, "vCenter1");
    radius2Loc_ = glGetUniformLocation(program_, "vRadius2");
    centre2Loc_ = glGetUniformLocation(program_, "vCenter2");
    texAspectLoc_ = glGetUniformLocation(program_, "vTexAspect");
    blendingLoc_ = glGetUniformLocation(program_, "vBlending");
    singleLoc_ = glGetUniformLocation(program_, "vSingle");
    modeLoc_ = glGetUniformLocation(program_, "vMode");
    factoryLoc_ = glGetUniformLocation(program_, "vFactory");
}

void SphereStitch2::ResetTransform()
{
    ParametricSurface::ResetTransform();
    cameraDistance_ = -3.0f;
}

void SphereStitch2::SetLens(float cx, float cy, float r, float rx, float ry, float rz, int lens)
{
    if (lens < 0 || lens > 1 || !LensValuesUsable(cx, cy, r, rx, ry, rz)) {
        return;
    }
    centres_[lens] = vec2(cx, cy);
    radii_[lens] = r;
    // The half turn is stored rather than added at draw time, so lensRotation reports it too: rz =
    // 10 is kept as 190.
    rotations_[lens] = vec3(rx, ry, rz + 180.0f);
}

void SphereStitch2::SetDistortionTable(const float* points, int count, float halfHeight)
{
    if (!DistortionTableUsable(points, count, halfHeight)) {
        return;
    }
    points_ = points;
    pointCount_ = count;
    halfHeight_ = halfHeight;
    // How far the mesh's rim lies behind the centre on a sphere of radius 1, the last table angle
    // being the rim: 97.5 degrees gives about 0.13, 120 gives 0.5.
    blending_ = -std::cos(points[2 * (count - 1)] * kStitchPi / 180.0f);
    // Records are matched by address, not by contents, so a table with other values needs another
    // array to get a mesh of its own.
    if (!FindRecord(points)) {
        auto* r = new MeshRecord();
        r->points = points;
        r->count = count;
        r->halfHeight = halfHeight;
        r->blending = blending_;
        cache_.insert(-1, r);
    }
}

void SphereStitch2::SetSingle(bool single)
{
    single_ = single;
    kind_ = single ? 1 : 27;
}

void SphereStitch2::SetTextureAspect(float aspect)
{
    if (AspectUsable(aspect)) {
        texAspect_ = aspect;
    }
}

SphereStitch2::MeshRecord* SphereStitch2::FindRecord(const float* points)
{
    if (!points) {
        return nullptr;
    }
    for (auto* node = cache_.head; node; node = node->next) {
        if (node->value && node->value->points == points) {
            return node->value;
        }
    }
    return nullptr;
}

// uv.x is the azimuth in degrees, uv.y the index of a table point. In form 0 a field angle of 0 is
// the pole at (0, 0, -radius_), 90 degrees lies in the plane z = 0 and wider angles come out at
// positive z. Form 1 is a flat sheet at z = -1 with the azimuth in radians across.
vec3 SphereStitch2::PositionAt(vec2 uv)
{
    const int j = static_cast<int>(uv.y);
    const float a = (points_ && j >= 0 && j < pointCount_) ? points_[2 * j] : 0.0f;
    const float u = uv.x;
    if (buildPass_ == 0) {
        return vec3(radius_ * std::cos(u * kDeg) * std::sin(a * kDeg), radius_ * std::sin(u * kDeg) * std::sin(a * kDeg),
                    -radius_ * std::cos(a * kDeg));
    }
    return vec3(u * kStitchPi / 180.0f, kStitchPi / 2.0f - kStitchPi * a / halfHeight_, -1.0f);
}

// The image radius over the half height scales a circle around (0.5, 0.5). With a ratio of 1,
// azimuth 0 gives (1, 0.5) and azimuth 90 gives (0.5, 0), t being flipped because the picture's
// top row comes first.
vec2 SphereStitch2::TexCoordAt(vec2 uv)
{
    if (buildPass_ != 0) {
        return vec2(0, 0);
    }
    const int j = static_cast<int>(uv.y);
    const float q = (points_ && j >= 0 && j < pointCount_) ? points_[2 * j + 1] / halfHeight_ : 0.0f;
    const float u = uv.x * kDeg;
    return vec2(std::cos(u) / 2.0f * q + 0.5f, 1.0f - (std::sin(u) / 2.0f * q + 0.5f));
}

int SphereStitch2::GenerateGrid(vec3* positions, vec2* uvs, int capacity)
{
    int n = 0;
    // Ring i lies between table points i - 1 and i, hence the start at 1. Cells are two triangles
    // with their shared corners repeated, so 3 points make 2 * 120 * 6 = 1440 vertices. A cell
    // that would not fit whole ends the grid.
    for (int i = 1; i < pointCount_; ++i) {
        for (int u = 3; u <= 360; u += 3) {
            if (n + 6 > capacity) {
                return n;
            }
            const float fu = static_cast<float>(u);
            const float fi = static_cast<float>(i);
            const vec2 corners[6] = {vec2(fu, fi),     vec2(fu - 3, fi), vec2(fu, fi - 1),
                                     vec2(fu, fi - 1), vec2(fu - 3, fi), vec2(fu - 3, fi - 1)};
            for (const vec2& c : corners) {
                positions[n] = PositionAt(c);
                uvs[n] = TexCoordAt(c);
                ++n;
            }
        }
    }
    return n;
}

// Generates new buffer names on each call, which is why DrawSelf comes here only while the record
// has no vertices.
void SphereStitch2::SetBuffer()
{
    MeshRecord* record = FindRecord(points_);
    if (!record || pointCount_ < 2) {
        return;
    }
    const int n = (pointCount_ - 1) * 6 * kAzimuthCells;
    for (int pass = 0; pass < 2; ++pass) {
        buildPass_ = pass;
        std::vector<vec3> positions(static_cast<size_t>(n));
        std::vector<vec2> uvs(static_cast<size_t>(n));
        const int written = GenerateGrid(positions.data(), uvs.data(), n);
        MeshRecord::Pass& p = record->passes[pass];
        glGenBuffers(1, &p.positions);
        glBindBuffer(GL_ARRAY_BUFFER, p.positions);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(written) * 12, positions.data(), GL_DYNAMIC_DRAW);
        glGenBuffers(1, &p.texCoords);
        glBindBuffer(GL_ARRAY_BUFFER, p.texCoords);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(written) * 8, uvs.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        p.positionComponents = 3;
        p.texCoordComponents = 2;
        p.vertexCount = written;
    }
    // DrawSelf indexes the record's passes with this, so it has to return to the hemisphere form.
    buildPass_ = 0;
}

void SphereStitch2::UpdateModelView()
{
    MatrixLoadIdentity(modelView_);
    MatrixLoadIdentity(model_);
    // Angles are summed per axis before any rotation, with the lens chosen by the latest DrawSelf.
    const vec3 r = rotate_ + rotations_[currentLens_ & 1];
    if (r.x != 0.0f) {
        MatrixRotate(model_, r.x, 1.0f, 0.0f, 0.0f);
    }
    if (r.y != 0.0f) {
        MatrixRotate(model_, r.y, 0.0f, 1.0f, 0.0f);
    }
    if (r.z != 0.0f) {
        MatrixRotate(model_, r.z, 0.0f, 0.0f, 1.0f);
    }
    MatrixTranslate(modelView_, 0.0f, 0.0f, cameraDistance_);
    MatrixTranslate(modelView_, translate_.x, translate_.y, translate_.z);
    // The constructor and SetSingle set kinds 27 and 1, for which the scale acts only through the
    // projection below.
    if (kind_ == 2 || kind_ == 258) {
        MatrixScale(model_, scale_.x, scale_.y, scale_.z);
    }
    MatrixMultiply(modelView_, model_, modelView_);
    UploadMatrix(modelViewLoc_, modelView_);
    // A zoom of 0 or below would make the projection non-finite: the last one stays.
    if (scale_.x > 0.0f) {
        // Zoom narrows the field of view: 60 degrees at a scale of 2 becomes 30.
        const float f = manager_ ? manager_->FieldOfView() : 60.0f;
        MatrixLoadIdentity(projection_);
        MatrixPerspective(projection_, f / scale_.x, aspect_, 0.1f, 1200.0f);
        UploadMatrix(projectionLoc_, projection_);
    }
}

void SphereStitch2::DrawSelf(int scnindex)
{
    MeshRecord* record = FindRecord(points_);
    if (!record || !program_) {
        return;
    }
    // Option 1 keeps only the front pass, 2 only the back pass; other values draw both.
    if ((scnindex == 0 && factory_ == 2) || (scnindex != 0 && factory_ == 1)) {
        return;
    }
    glUseProgram(program_);
    if (record->passes[0].vertexCount == 0) {
        SetBuffer();
    }
    // Both lenses use the same hemisphere buffers; only uniforms and rotation differ. The base
    // members just borrow the names, which still belong to the record.
    const MeshRecord::Pass& p = record->passes[buildPass_];
    positionBuffer_ = p.positions;
    positionComponents_ = p.positionComponents;
    texCoordBuffer_ = p.texCoords;
    texCoordComponents_ = p.texCoordComponents;
    vertexCount_ = p.vertexCount;

    glUniform1f(radius1Loc_, radii_[0]);
    glUniform2f(centre1Loc_, centres_[0].x, centres_[0].y);
    glUniform1f(radius2Loc_, radii_[1]);
    glUniform2f(centre2Loc_, centres_[1].x, centres_[1].y);
    glUniform1f(texAspectLoc_, texAspect_);
    glUniform1f(blendingLoc_, blending_);
    glUniform1i(factoryLoc_, factory_);
    glUniform1i(singleLoc_, single_ ? 1 : 0);
    // Any draw argument other than 0 (also the selected-screen mark) is the back pass.
    const int pass = scnindex != 0 ? 1 : 0;
    // A single picture uses mode 0 and lens 0 whatever the argument. UpdateModelView reads
    // currentLens_, so it is set ahead of the base draw.
    glUniform1i(modeLoc_, single_ ? 0 : pass);
    currentLens_ = single_ ? 0 : pass;
    BaseScreen::DrawSelf(0);
}

void SphereStitch2::MoveHorizontal(float dx, float)
{
    // A drag of 0.5 turns the model by 45 degrees.
    MatrixRotate(model_, dx * 90.0f, 0.0f, 0.0f, 1.0f);
}

void SphereStitch2::MoveVertical(float dy, float)
{
    dragTotal_ += dy;
    MatrixRotate(model_, dy * 90.0f, 1.0f, 0.0f, 0.0f);
}
