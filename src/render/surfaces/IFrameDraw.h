#pragma once
// An outline drawn over an overview view to show which part of the fisheye picture
// another view shows. Render thread only.
class IFrameDraw {
public:
    virtual ~IFrameDraw() = default;
    // a, b: the two radial limits (elevations); start, end: azimuths in degrees.
    // Raises a rebuild; the outline is rebuilt at its next draw.
    virtual void SetRange(float a, float b, float start, float end) = 0;
    virtual void Draw(int scnindex) = 0;
    // 0 for the unrolled-picture rectangle, 1 for the hemisphere outline.
    virtual int GetType() = 0;
    // Taken at the next rebuild; raises no rebuild itself.
    virtual void SetAspect(float aspect) = 0;
};
