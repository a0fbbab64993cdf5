/*
 * Both functions cast an untyped user pointer back to its type, build the event text from the
 * remaining arguments and pass it to PostEvent.
 */
#include "plugin/AnimationEndEvents.h"

#include "plugin/DemoInstance.h"
#include "plugin/EventText.h"

void OnAniEnd(void* /*wall*/, void* pair, int /*window*/)
{
    const auto* target = static_cast<const AniEndCtx*>(pair);
    if (target && target->instance) {
        target->instance->PostEvent(EventText::AniEnd(target->ctx));
    }
}

void OnPresetEnd(int winIndex, int usrdata, void* instance)
{
    if (auto* self = static_cast<DemoInstance*>(instance)) {
        self->PostEvent(EventText::PresetEnd(winIndex, usrdata));
    }
}
