/*
 * Builds the two loading children behind ISurface, so callers need neither class's header; the
 * band receives its texture and geometry before it is handed out.
 */
#include "render/LoadingSurfaces.h"

#include "render/ImageLoading.h"
#include "render/ToursLoading.h"

ISurface* CreateToursLoading(float outerRadius, float innerRadius, float aspect)
{
    return new ToursLoading(outerRadius, innerRadius, aspect);
}

ISurface* CreateImageLoading(float aspect, SurfaceOwner* owner, GLuint picture, int pictureWidth, int leftOffset)
{
    auto* band = new ImageLoading(aspect, owner);
    band->SetTexture(picture, 0);
    band->SetPictureGeometry(pictureWidth, leftOffset);
    return band;
}
