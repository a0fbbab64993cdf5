#pragma once
// A view change: the element's rectangle and clip, valid during the call that gave it.
#include "pepper/cpp/rect.h"

namespace pp {

class View {
public:
    View() = default;
    explicit View(PP_Resource view) : view_(view) {}
    Rect GetRect() const;
    Rect GetClipRect() const;
    bool IsVisible() const;
    PP_Resource pp_resource() const { return view_; }

private:
    PP_Resource view_ = 0;
};

}  // namespace pp
