#pragma once
// The loading children a screen makes for itself: a turning ring, or a picture with a
// sweeping band when its manager asks for the loading picture. The ring and the band
// surfaces are built with the loading animations; until then both factories return
// null, and a screen without a loading child shows no loading animation at all.
// Render thread. The caller owns what is returned.
#include <GLES2/gl2.h>

class ISurface;
class SurfaceOwner;

ISurface* CreateToursLoading(float outerRadius, float innerRadius, float aspect);
ISurface* CreateImageLoading(float aspect, SurfaceOwner* owner, GLuint picture, int pictureWidth, int leftOffset);
