#pragma once
// The page events for the end of a view animation ("OnAniEnd") and of a preset move
// ("OnPresetEnd"). Like every sender they write the event to the browser console, then
// post it, on the calling thread. Nothing in the plug-in sends them yet: the page's
// animation and preset commands start their moves without an end function, so a page
// must not wait for either event.
class DemoInstance;

// The user value OnAniEnd reports to: the instance and the page's context value that
// the event carries. Owned by whoever starts the animation, and kept alive until the
// animation has ended or been stopped (a stopped animation calls no end function).
struct AniEndCtx {
    DemoInstance* instance;
    int ctx;
};

// Shaped as an animation end function (GLES_V2_AnimationEnd), so that an animation
// started with it and an AniEndCtx as its user value reports its own end: runs on the
// window's animation thread with no lock held. Posts "OnAniEnd" with the pair's ctx;
// the wall and the window are not reported. A null pair or instance posts nothing.
void OnAniEnd(void* wall, void* pair, int window);

// Posts "OnPresetEnd" for a window: winIndex and usrdata as given (the instance comes
// last, as for the connection senders). Any thread; a null instance posts nothing.
void OnPresetEnd(int winIndex, int usrdata, void* instance);
