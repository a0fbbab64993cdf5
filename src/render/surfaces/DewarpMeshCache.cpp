/*
 * Keeps generated mesh sets in a list searched by key, and deletes their buffers on destruction.
 */
#include "render/surfaces/DewarpMeshCache.h"

DewarpMeshCache::~DewarpMeshCache()
{
    for (Entry& entry : sets_) {
        for (int t = 0; t < kVertexTypeCount; ++t) {
            Delete(entry.set.fine[t]);
            Delete(entry.set.flat[t]);
        }
    }
}

DewarpMeshCache::Set DewarpMeshCache::Get(const Key& key, const std::function<Set()>& make)
{
    for (const Entry& entry : sets_) {
        if (entry.key == key) {
            return entry.set;
        }
    }
    // The caller gets a copy of the buffer names, so growth of the vector does not disturb it.
    sets_.push_back(Entry{key, make()});
    return sets_.back().set;
}

void DewarpMeshCache::Delete(DewarpMesh& mesh)
{
    if (mesh.positions) {
        glDeleteBuffers(1, &mesh.positions);
    }
    if (mesh.texCoords) {
        glDeleteBuffers(1, &mesh.texCoords);
    }
    // Zeroed names make a second Delete harmless.
    mesh = DewarpMesh();
}
