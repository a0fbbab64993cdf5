#include "render/LoadingSurfaces.h"

ISurface* CreateToursLoading(float, float, float)
{
    return nullptr;
}

ISurface* CreateImageLoading(float, SurfaceOwner*, GLuint, int, int)
{
    return nullptr;
}
