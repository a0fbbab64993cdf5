#pragma once
// The loading children a screen makes for itself: a turning ring (ToursLoading), or a
// picture with a sweeping band (ImageLoading) when its manager asks for the loading
// picture. Render thread. Never null; the caller owns what is returned. The band's
// picture texture stays the caller's; pictureWidth is its width in pixels and
// leftOffset the picture's left edge in window pixels.
#include <GLES2/gl2.h>

class ISurface;
class SurfaceOwner;

ISurface* CreateToursLoading(float outerRadius, float innerRadius, float aspect);
ISurface* CreateImageLoading(float aspect, SurfaceOwner* owner, GLuint picture, int pictureWidth, int leftOffset);
