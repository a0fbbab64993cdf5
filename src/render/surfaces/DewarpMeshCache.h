#pragma once
// The de-warp surfaces' static meshes (DewarpSurface: a fine mesh per vertex type and
// the coarse grids of the flat types) for every surface that draws with one GL context,
// made and uploaded once per distinct set of inputs instead of once per surface: about
// 3 MB of buffers and a few hundred thousand sines and cosines each time.
//
// What makes a set: the class whose PositionAt, TexCoordAt and IsFlatType generated it
// (a class that shares its meshes makes them from the vertex type, the (u, v) of the
// grid and the mesh radius only), the mesh radius and the fine grid's range and step.
// Surfaces whose inputs differ get sets of their own; a set, once made, never changes.
//
// Threading: the thread the GL context is current on; no locks.
// Ownership: the cache owns the buffers of every set it holds and deletes them when it
// is destroyed, with the context current. A surface given a set only draws from it:
// it never deletes or rewrites the buffers, and must not draw after the cache is gone.
// Failures: none reported; a set whose buffers could not be made holds what the GL gave
// (as a surface's own meshes would).
#include "render/shaders/DewarpShaders.h"

#include <GLES2/gl2.h>

#include <functional>
#include <typeindex>
#include <vector>

// One mesh: its position buffer (3 floats a vertex), texture-coordinate buffer (2 floats
// a vertex) and vertex count; all 0 when there is none.
struct DewarpMesh {
    GLuint positions = 0;
    GLuint texCoords = 0;
    int count = 0;
};

class DewarpMeshCache {
public:
    struct Key {
        std::type_index generator;  // the class whose overrides made the meshes
        float meshRadius;
        float step, uMin, vMin, uMax, vMax;  // the fine grid
        bool operator==(const Key& o) const
        {
            return generator == o.generator && meshRadius == o.meshRadius && step == o.step && uMin == o.uMin &&
                   vMin == o.vMin && uMax == o.uMax && vMax == o.vMax;
        }
    };
    // The fine mesh of each vertex type and the coarse grid of each flat type (count 0
    // for the others).
    struct Set {
        DewarpMesh fine[kVertexTypeCount];
        DewarpMesh flat[kVertexTypeCount];
    };

    DewarpMeshCache() = default;
    ~DewarpMeshCache();
    DewarpMeshCache(const DewarpMeshCache&) = delete;
    DewarpMeshCache& operator=(const DewarpMeshCache&) = delete;

    // The set of the key; when the cache has none, make() generates and uploads it and
    // the cache takes its buffers.
    Set Get(const Key& key, const std::function<Set()>& make);
    // The number of sets held.
    int size() const { return static_cast<int>(sets_.size()); }

    // Deletes a mesh's buffers and zeroes it.
    static void Delete(DewarpMesh& mesh);

private:
    struct Entry {
        Key key;
        Set set;
    };
    std::vector<Entry> sets_;
};
