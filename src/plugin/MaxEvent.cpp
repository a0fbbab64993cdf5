/*
 * Builds the event text and posts it through instance, which must really point to a DemoInstance.
 */
#include "plugin/MaxEvent.h"

#include "engine/GLES_V2_Context.h"
#include "plugin/DemoInstance.h"
#include "plugin/EventText.h"

void OnMaxEvent(GLES_V2_Context* wall, int EventNumber, void* instance)
{
    if (auto* self = static_cast<DemoInstance*>(instance)) {
        self->PostEvent(EventText::MaxEvent(wall ? wall->mId : 0, EventNumber));
    }
}
