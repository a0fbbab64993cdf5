#pragma once
// What the surfaces drawing with one GL context share instead of making their own: the
// linked programs and the de-warp meshes. The renderer holds one for the surfaces of
// its wall and hands it to the surfaces it makes; a surface made without one (a test's,
// a standalone one) makes its own programs and meshes.
//
// Threading: the thread the GL context is current on. Ownership: the holder owns it and
// must keep it, and the context, until every surface it was handed to is destroyed;
// destroying it deletes the programs and buffers it holds.
#include "render/surfaces/DewarpMeshCache.h"
#include "render/surfaces/ProgramCache.h"

struct SurfaceCaches {
    ProgramCache programs;
    DewarpMeshCache meshes;
};
