#pragma once
// The standard ISurface: a triangle mesh generated from a rectangular (u, v) parameter
// grid by two operations each subclass supplies (PositionAt, TexCoordAt), one GL program,
// up to three picture textures (RGB(A), or Y plus CbCr), two transform sets and the
// model-view and projection matrices it uploads before drawing.
//
// Threading: render thread only (see ISurface.h); no locks.
// Ownership: the surface owns its program (unless a class takes it from a ProgramCache,
// see ShareProgramsFrom), its two vertex buffers and the textures it
// creates itself (UpdateTexture, UpdateYUVTexture). Textures handed in (SetTexture,
// SetLogoTexture, SetYUVTextures, SetPlaneTextures) stay the caller's and are never
// deleted here; a texture of the surface's own handed back to it (SetTexture of its
// video texture, SetYUVTextures naming its planes) stays its own and is deleted once.
// Failures: a shader that does not compile or a program that does not link prints its
// log and leaves the surface without a program (program() == 0); such a surface draws
// nothing. An upload with a size or format that cannot be a picture returns false and
// changes nothing.
#include "render/surfaces/ISurface.h"
#include "render/geometry/Matrix.h"

class ProgramCache;

class ParametricSurface : public ISurface {
public:
    ParametricSurface();
    ~ParametricSurface() override;
    ParametricSurface(const ParametricSurface&) = delete;
    ParametricSurface& operator=(const ParametricSurface&) = delete;

    // ISurface
    void DrawSelf(int scnindex) override;
    void ResetTransform() override;
    int GetViewCount() override { return viewCount_; }
    int GetMode() override { return kind_; }
    void SetPosition(vec3 v, bool second, int view) override;
    void SetScale(vec3 v, bool second, int view) override;
    void SetRotate(vec3 v, bool second, int view) override;
    vec3 GetPosition(bool second, int view) override { return second ? translate2_ : translate_; }
    vec3 GetScale(bool second, int view) override { return second ? scale2_ : scale_; }
    vec3 GetRotate(bool second, int view) override { return second ? rotate2_ : rotate_; }
    bool UpdateYUVTexture(int width, int height, const uint8_t* y, const uint8_t* cbcr, int tag) override;
    bool UpdateTexture(int width, int height, int format, const void* pixels, int tag) override;
    void SetYUVTextures(GLuint y, GLuint cbcr, int tag) override;
    void SetTexture(GLuint texture, int view) override;
    GLuint GetPlaneTexture(int view, int index) override;
    GLuint GetTexture(int view) override { return videoTexture_; }
    bool NeedsRedraw() override { return visible_ && dirty_; }
    void StartLoadingAnimation(int view) override {}
    void StopLoadingAnimation(int view) override {}
    void SetPlaneTextures(GLuint a, GLuint b, GLuint c) override;
    void SetLogoTexture(GLuint texture) override { logoTexture_ = texture; }
    void ShowOverlayYUV(int width, int height, const uint8_t* y, const uint8_t* cbcr) override {}
    void ShowOverlayImage(int width, int height, int format, const void* pixels) override {}
    void SetTextTexture(GLuint texture, int view) override {}
    void SetOverlayVisible(bool visible) override {}
    void AddSubSurface(IFrameDraw* outline) override {}
    void RequestViewAngle(float a, float b, float c, float d, int view, bool apply, bool animate) override {}
    void SetSubSurfacesVisible(bool visible) override {}
    void SetFrameTextures(GLuint selected, GLuint unselected) override {}
    void SetSelected(bool selected, int view) override {}
    int GetSelectedView(int view) override { return 0; }
    void SetTextVisible(bool visible) override {}
    void SetAuxiliaryFlag(int a, int b) override {}
    void SetLabelTexture(GLuint texture, int view) override {}
    ISurface* GetLoadingSurface(int view) override { return nullptr; }
    void SetAnimating(int view, bool animating) override {}

    // Added operations.
    // Rebuilds the two vertex buffers from the grid.
    virtual void SetBuffer();
    virtual bool HasTexture(int, int, int, int) { return videoTexture_ != 0; }
    // Fills at most `capacity` vertices (six per grid cell) and returns how many it wrote.
    virtual int GenerateGrid(vec3* positions, vec2* uvs, int capacity);
    virtual void SetYUVMode(const char* vertexSource, const char* fragmentSource, bool yuv);
    virtual void LoadProgram(const char* vertexSource, const char* fragmentSource);
    virtual bool GetExtraFlag(int) { return false; }
    virtual void ResetProjection();
    virtual void UpdateModelView();
    virtual vec3 PositionAt(vec2 uv) = 0;
    virtual vec2 TexCoordAt(vec2 uv) = 0;

    void SetGridRange(float step, float uMin, float vMin, float uMax, float vMax);
    // The number of vertices the grid yields (six per cell).
    int GridVertexCount() const;
    void SetCameraDistance(float distance) { cameraDistance_ = distance; }
    float CameraDistance() const { return cameraDistance_; }
    // 0 or the shader name; prints the compiler log on failure.
    static GLuint CompileShader(GLenum type, const char* source);
    // 0 or the linked program of the two sources; prints the compiler or linker log on
    // failure. The caller owns the program.
    static GLuint LinkProgram(const char* vertexSource, const char* fragmentSource);

    GLuint program() const { return program_; }
    int vertexCount() const { return vertexCount_; }
    bool visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool dirty() const { return dirty_; }
    float aspect() const { return aspect_; }
    // Stores the aspect only; the matrices take it at their next rebuild.
    void SetAspectValue(float aspect) { aspect_ = aspect; }
    int tag() const { return tag_; }
    int textureWidth() const { return textureWidth_; }
    int textureHeight() const { return textureHeight_; }
    const mat4& projection() const { return projection_; }
    const mat4& modelView() const { return modelView_; }
    const mat4& model() const { return model_; }

protected:
    // Every program this surface loads from now on comes from the cache, which keeps
    // it; the surface never deletes it. Only for a class whose every draw sets every
    // uniform its programs read (ProgramCache.h): the program's uniforms hold whatever
    // the last surface to draw through it set. Null: the surface links its own.
    void ShareProgramsFrom(ProgramCache* cache) { programCache_ = cache; }
    // The program of the two sources: the cache's, or one linked for this surface
    // (owned by the caller); 0 on failure. *shared tells which.
    GLuint ObtainProgram(const char* vertexSource, const char* fragmentSource, bool* shared) const;
    // Forget the stored texture size so that the next UpdateTexture creates a fresh
    // texture (the old one is deleted only when this surface made it).
    void ForgetTextureSize() { textureWidth_ = textureHeight_ = 0; }
    void DeleteOwnedVideoTexture();
    void DeleteOwnedPlaneTextures();
    // Without a video texture: an empty RGBA texture of that size, the surface's own,
    // becomes the video texture; a size that cannot be a picture makes nothing.
    void MakeEmptyVideoTexture(int width, int height);
    // Binds the picture textures for a draw (unit 0, or units 0 and 1 in YUV mode).
    void BindPictureTextures();
    void UploadMatrix(GLint location, const mat4& m) const;
    // The two vertex buffers as the program's attributes, for a draw (program in use,
    // positionLoc_ valid); DisableGeometry undoes it and unbinds the buffer.
    void EnableGeometry();
    void DisableGeometry();

    bool visible_ = true;
    int tag_ = -1;
    float step_ = 1.0f, uMin_ = 0.0f, vMin_ = 0.0f, uMax_ = 0.0f, vMax_ = 0.0f;
    GLuint program_ = 0;
    bool programShared_ = false;           // program_ is programCache_'s, not deleted here
    ProgramCache* programCache_ = nullptr;  // not owned (ShareProgramsFrom)
    GLint positionLoc_ = -1, texCoordLoc_ = -1, modelViewLoc_ = -1, projectionLoc_ = -1;
    mat4 modelView_{}, projection_{}, model_{};
    int vertexCount_ = 0;
    // Set by GenerateGrid for the cell being generated, for subclasses' seam cells.
    int firstColumn_ = 0, lastColumn_ = 0;
    GLuint positionBuffer_ = 0;
    int positionComponents_ = 3;
    GLuint texCoordBuffer_ = 0;
    int texCoordComponents_ = 2;
    int viewCount_ = 1;
    int kind_ = 0;
    vec3 translate_{0, 0, 0}, scale_{1, 1, 1}, rotate_{0, 0, 0};
    vec3 translate2_{0, 0, 0}, scale2_{1, 1, 1}, rotate2_{0, 0, 0};
    bool dirty_ = false;
    bool yuvMode_ = false;
    float aspect_ = 1.0f;
    float cameraDistance_ = -3.0f;
    GLint samplerLoc_[3] = {-1, -1, -1};
    GLuint planeTextures_[3] = {0, 0, 0};
    // Per plane: made by UpdateYUVTexture, so deleted here.
    bool planeOwned_[2] = {false, false};
    GLuint logoTexture_ = 0;
    GLuint externalPlaneTextures_[3] = {0, 0, 0};
    int textureWidth_ = 0, textureHeight_ = 0;
    GLenum textureFormat_ = 0;
    GLuint videoTexture_ = 0;
    bool videoTextureOwned_ = false;
};
