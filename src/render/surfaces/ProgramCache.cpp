/*
 * Searches its list for a matching source pair and links on a miss, keeping successful links only.
 */
#include "render/surfaces/ProgramCache.h"

#include "render/surfaces/ParametricSurface.h"

ProgramCache::~ProgramCache()
{
    Clear();
}

GLuint ProgramCache::Get(const char* vertexSource, const char* fragmentSource)
{
    // Comparing or building a std::string from null is undefined, so null stops here.
    if (!vertexSource || !fragmentSource) {
        return 0;
    }
    for (const Entry& entry : programs_) {
        if (entry.vertexSource == vertexSource && entry.fragmentSource == fragmentSource) {
            return entry.program;
        }
    }
    const GLuint program = ParametricSurface::LinkProgram(vertexSource, fragmentSource);
    if (program != 0) {
        programs_.push_back(Entry{vertexSource, fragmentSource, program});
    }
    return program;
}

void ProgramCache::Clear()
{
    for (const Entry& entry : programs_) {
        glDeleteProgram(entry.program);
    }
    // Emptied so that the destructor's Clear does not delete the same names again.
    programs_.clear();
}
