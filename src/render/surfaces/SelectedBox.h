#pragma once
// A rectangle outline on the edges of a view (corners (+-aspect, +-1) at z = 1, seen
// from -2.74) in the selection colour. Built once. GL thread only.
#include "render/surfaces/LineOverlay.h"

class SelectedBox : public LineOverlay {
public:
    explicit SelectedBox(float aspect);

    void SetBuffer() override;
};
