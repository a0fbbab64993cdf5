#pragma once
// The page-turn effect: the captured wall drawn on a quad that turns about its vertical
// axis by the y angle (degrees); from 90 degrees on the back of the page shows the
// picture mirrored. Direction 1 turns the other way. Render thread only.
#include "render/surfaces/FlatPictureSurface.h"

class RotatePage : public FlatPictureSurface {
public:
    RotatePage(float size, float aspect);

    void DrawSelf(int scnindex) override;
    void LoadProgram(const char* vertexSource, const char* fragmentSource) override;

    void SetAngle(float xAngle, float yAngle);
    void SetDirection(int direction) { direction_ = direction; }
    float xAngle() const { return xAngle_; }
    float yAngle() const { return yAngle_; }
    int direction() const { return direction_; }

private:
    GLint yAngleLoc_ = -1;
    GLint xAngleLoc_ = -1;
    GLint directLoc_ = -1;
    float yAngle_ = 0.0f;
    float xAngle_ = 0.0f;
    int direction_ = 0;
};
