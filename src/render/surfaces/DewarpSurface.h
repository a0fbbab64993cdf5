#pragma once
// The common part of the fisheye de-warping surfaces (the fisheye VertexObject and its
// twin for unrolled pictures, sphere): one parameter mesh per vertex type on the same
// (u, v) grid of directions in degrees (u azimuth 0..360, v elevation 180..270), kept in
// static GPU buffers; the projection and transforms of the current type; and the morph
// of every vertex towards its position in a second type over a number of steps.
//
// Threading: render thread only. The owner writes the vertex type, the morph values and
// the transforms just before each draw.
// Ownership: the surface owns its selection box, and its fourteen mesh buffers and two
// programs unless it was made with caches (SurfaceCaches): then the meshes come from
// the caches' set for the surface's inputs (DewarpMeshCache.h) and the programs from
// their program cache, both the caches' and never rewritten or deleted here, and the
// caches must outlive the surface. Every draw sets every uniform its program reads
// there, which is what lets surfaces share a program. The manager (SurfaceOwner) is not
// owned and must outlive the draws it is set for.
// Failures: none reported. A vertex type outside 0..6 is refused (the type is kept); a
// morph with a step count below 1 or a second type outside 0..6 is drawn without the
// morph; a field of view outside (0, 180) degrees counts as 60.
#include "render/window/BaseScreen.h"
#include "render/shaders/DewarpShaders.h"
#include "render/surfaces/DewarpMeshCache.h"

#include <memory>

class SelectedBox;
struct SurfaceCaches;

class DewarpSurface : public BaseScreen {
public:
    ~DewarpSurface() override;

    void DrawSelf(int scnindex) override;
    void ResetTransform() override;
    void SetLabelTexture(GLuint, int) override {}
    void SetBuffer() override;
    // The same vertices as ParametricSurface::GenerateGrid, bit for bit, with PositionAt
    // and TexCoordAt worked out once per grid point instead of once per vertex (a point
    // is a corner of up to four cells, six vertices): the classes' positions and texture
    // coordinates depend on the vertex type, the (u, v) and the radius only. A grid whose
    // step is not a whole number goes through ParametricSurface::GenerateGrid.
    int GenerateGrid(vec3* positions, vec2* uvs, int capacity) override;
    void LoadProgram(const char* vertexSource, const char* fragmentSource) override;
    void ResetProjection() override;
    void UpdateModelView() override;
    virtual int GetTransitionState() { return 0; }

    // Stores a type 0..6 and resets the projection when it changes.
    void SetVertexType(int type);
    int vertexType() const { return vertexType_; }
    void SetViewAspect(float aspect) { viewAspect_ = aspect; }
    float viewAspect() const { return viewAspect_; }
    void SetChangeState(bool flag, int step, int stepCount, int changeType);
    void SetChangeTransforms(vec3 translate, vec3 scale, vec3 rotate, vec3 translate2, vec3 scale2, vec3 rotate2);
    // Draws the mesh a second time as lines over the picture.
    void SetMeshGrid(bool on) { meshGrid_ = on; }
    // The size of the picture texture the next draws read, 0 x 0 when it is not known
    // (a texture handed in, the logo). A flat picture drawn texel on pixel at a known
    // size is sampled without filtering, which gives the same pixels for less work.
    void SetPictureSize(int width, int height)
    {
        pictureWidth_ = width;
        pictureHeight_ = height;
    }
    // The program of flat types drawn without a turn, a morph or the mesh lines (0 when
    // the class has no flat type or it failed to build: the main program draws them).
    GLuint plainProgram() const { return plainProgram_; }
    SelectedBox* selectionBox() const { return selectionBox_.get(); }
    float meshRadius() const { return meshRadius_; }
    // The manager's field of view, 60 without a manager or for a value outside (0, 180).
    float FieldOfView() const;
    int meshVertexCount(int type) const { return type >= 0 && type < kVertexTypeCount ? meshes_[type].count : 0; }
    // The buffers of a type's fine mesh and of its coarse grid (0 where there is none, and
    // for a type outside 0..6); whose they are, the surface's or its caches', says
    // meshesShared.
    struct MeshBuffers {
        GLuint positions = 0, texCoords = 0, flatPositions = 0, flatTexCoords = 0;
    };
    MeshBuffers meshBuffers(int type) const;
    bool meshesShared() const { return meshesShared_; }
    // Vertices a plain draw of the type uses: the coarse grid of a flat type, else the mesh.
    int drawVertexCount(int type) const
    {
        return type >= 0 && type < kVertexTypeCount && flatMeshes_[type].count ? flatMeshes_[type].count
                                                                                : meshVertexCount(type);
    }

    // Named uniform and attribute locations of the de-warp programs.
    struct Locations {
        GLint mode = -1, rotate = -1, diameter = -1, texWidth = -1, texHeight = -1, aspect = -1;
        GLint changeAnimation = -1, changeStep = -1, changePosition = -1, changeStepCount = -1;
        GLint changeMode = -1, changeProjection = -1, changeModelView = -1, changeDiameter = -1;
        GLint changeRotate = -1, viewportAspect = -1, centerX = -1, centerY = -1, radius = -1;
        GLint texture = -1, textTexture = -1;
    };
    const Locations& locations() const { return loc_; }

protected:
    // caches: where the meshes and programs come from, null for the surface's own.
    DewarpSurface(float meshRadius, float aspect, SurfaceOwner* manager, int typeAfterBuild, bool logMeshes,
                  SurfaceCaches* caches);
    // Loads the program, resets the projection, builds the meshes and the border; each
    // class's constructor calls it so that its own overrides run.
    void Build(const char* vertexSource, const char* fragmentSource);
    // Looks up the named locations in the current program (all -1 without one); the two
    // samplers "sTexture" and "sTexText" only when samplers is set.
    void LookUpLocations(bool samplers);
    // Whether DrawSelf draws at all (the surface is visible and has a program).
    virtual bool ReadyToDraw() const = 0;
    // Uniforms the class adds for a draw; W and H are the video size (0 when unknown).
    virtual void UploadClassUniforms(int videoWidth, int videoHeight) {}
    // Whether the type's positions and texture coordinates are affine in (u, v) all the
    // way through its program: then a coarse grid over the same range rasterises to the
    // same picture as the fine mesh, for a hundredth of the vertices.
    virtual bool IsFlatType(int type) const { return false; }

    // Positions and texture coordinates shared by the classes (degrees in, float math).
    vec3 HemispherePosition(float u, float v) const;
    static vec3 RawAnglePosition(float u, float v);
    static vec3 SpherePosition(float u, float v);
    vec2 FisheyeTexCoord(float u, float v) const;

    using Mesh = DewarpMesh;

    float meshRadius_;
    int typeAfterBuild_;
    bool logMeshes_;
    mat4 changeProjection_{}, changeModelView_{}, changeModel_{};
    Mesh meshes_[kVertexTypeCount];
    // Coarse grids of the flat types (count 0 for the others). Plain draws use them; a
    // morph pairs vertices by index with the other type's fine mesh, and the mesh-grid
    // lines show the fine mesh, so both keep the fine one.
    Mesh flatMeshes_[kVertexTypeCount];
    Locations loc_;
    // The plain program (kFlatPictureVertexShader, kFlatPictureFragmentShader), owned
    // unless shared; and its attribute and uniform locations.
    GLuint plainProgram_ = 0;
    bool plainShared_ = false;
    struct PlainLocations {
        GLint position = -1, texCoord = -1, projection = -1, modelView = -1, aspect = -1;
    };
    PlainLocations plainLoc_;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    vec3 changeTranslate_{0, 0, 0}, changeScale_{1, 1, 1}, changeRotate_{0, 0, 0};
    vec3 changeTranslate2_{0, 0, 0}, changeScale2_{1, 1, 1}, changeRotate2_{0, 0, 0};
    float viewAspect_ = 1.0f;
    bool changeFlag_ = false;
    int changeType_ = 0;
    int changeStep_ = 0;
    int changeStepCount_ = 100;
    int vertexType_ = 0;
    bool meshGrid_ = false;
    std::unique_ptr<SelectedBox> selectionBox_;
    SurfaceCaches* caches_;       // not owned; null: own meshes and programs
    bool meshesShared_ = false;   // meshes_ and flatMeshes_ are caches_'s

private:
    // Generates the type's mesh on the current grid into the scratch arrays (capacity
    // vertices, at least GridVertexCount) and uploads it.
    void UploadMesh(Mesh& mesh, int type, vec3* positions, vec2* uvs, int capacity);
    // Generates and uploads every mesh of the surface's class on its grid (the caller
    // owns the buffers).
    DewarpMeshCache::Set GenerateMeshes();
    // Drops the meshes in use: deletes them when they are the surface's own.
    void ReleaseMeshes();
    void BuildPlainProgram();
    // Whether this draw of the type can go through the plain program.
    bool DrawsPlain(int type, bool morph) const;
    void DrawPlain(int type);
    void BuildMatrices(float camera, vec3 t, vec3 s, vec3 r, int type, mat4& projection, mat4& modelView,
                       mat4& model, GLint projectionLoc, GLint modelViewLoc);
};
