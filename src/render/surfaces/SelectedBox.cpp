/*
 * Gives the line overlay four corners, anticlockwise from the bottom left; GL_LINE_LOOP draws the
 * closing edge.
 */
#include "render/surfaces/SelectedBox.h"

#include "render/shaders/FlatShaders.h"

SelectedBox::SelectedBox(float aspect) : LineOverlay(aspect, Style{GL_LINE_LOOP, 1.0f, -2.74f, false})
{
    Build(kSelectionColourFragmentShader);
}

void SelectedBox::SetBuffer()
{
    const float a = aspect_;
    vertices_ = {-a, -1, 1, a, -1, 1, a, 1, 1, -a, 1, 1};
    UploadLines();
}
