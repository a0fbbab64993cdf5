#pragma once
// The linked GL programs that surfaces drawing with one GL context share: one program
// per pair of vertex and fragment sources, linked at its first request. A wall's
// surfaces would otherwise compile and link the same sources once each, which is most
// of what making their programs costs on a software GL.
//
// Uniforms are program state: a surface that takes a program from the cache must set,
// at every draw, every uniform that its program reads there (or leave it at a value
// that no sharer ever changes), because another surface may have drawn through the same
// program in between. ParametricSurface::ShareProgramsFrom is how a class says it does.
//
// Threading: the thread the GL context is current on; no locks.
// Ownership: the cache owns every program it linked and deletes them when it is
// destroyed or cleared, with the context current. A surface handed a program never
// deletes it, and must not draw after the cache is gone.
// Failures: Get returns 0 (and the compiler or linker log is printed, as
// ParametricSurface::LinkProgram prints it) when the sources do not compile or link; a
// pair that failed is linked again at its next request.
#include <GLES2/gl2.h>

#include <string>
#include <vector>

class ProgramCache {
public:
    ProgramCache() = default;
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // The program of the two sources (compared by their text), linked now when the cache
    // has none yet; 0 on failure. Null sources give 0.
    GLuint Get(const char* vertexSource, const char* fragmentSource);
    // Deletes every program now (the context they were made on must be current).
    void Clear();
    // The number of programs held.
    int size() const { return static_cast<int>(programs_.size()); }

private:
    struct Entry {
        std::string vertexSource;
        std::string fragmentSource;
        GLuint program;
    };
    std::vector<Entry> programs_;
};
