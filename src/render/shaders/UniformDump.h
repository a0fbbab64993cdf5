#pragma once
// Diagnostic print of a linked program's active uniforms (index, location, type, name),
// one line each, then an empty line. Render thread; the program must be linked.
#include <GLES2/gl2.h>

void PrintActiveUniforms(GLuint program);
