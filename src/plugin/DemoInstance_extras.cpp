// Operations of the instance that nothing in the plug-in calls.
#include "engine/GLES_V2_DrawQueue.h"
#include "plugin/DemoInstance.h"

void DemoInstance::StopLoadingAnimation(int window)
{
    GLES_V2_StopLoadingAnimation(m_mgn, window);
}

void DemoInstance::EmptyMethodA(int, int) {}

void DemoInstance::EmptyMethodB(int, int) {}
