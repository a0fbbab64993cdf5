// The page's command messages: a dictionary whose "command" names one of 50 commands.
#include "engine/GLES_V2_IdleFrame.h"
#include "plugin/DemoInstance.h"

#include <cstdio>
#include <cstring>

// Dispatches the page's messages to member functions through one table of names and handlers.
// HandleMessage takes the "command" string from the dictionary, walks the table from the top and
// runs the first handler whose name is equal, passing the whole dictionary so that the handler can
// read its own arguments. CommandNames lists the same table, so a new row is enough to make a
// command both known and listed. Names must match exactly, capitals included, as in "SearchDevice"
// and "getcuriseselectIndex".
const DemoInstance::CommandEntry DemoInstance::kCommands[] = {
    {"connect", &DemoInstance::CmdConnect},
    {"changewindows", &DemoInstance::CmdChangeWindows},
    {"connectvideo", &DemoInstance::CmdConnectVideo},
    {"disconnectvideo", &DemoInstance::CmdDisconnectVideo},
    {"openvideo", &DemoInstance::CmdOpenVideo},
    {"closevideo", &DemoInstance::CmdCloseVideo},
    {"disconnect", &DemoInstance::CmdDisconnect},
    {"splitscreen", &DemoInstance::CmdSplitScreen},
    {"switchmode", &DemoInstance::CmdSwitchMode},
    {"searchrecord", &DemoInstance::CmdSearchRecord},
    {"connectandsearchrecord", &DemoInstance::CmdConnectAndSearchRecord},
    {"startplayback", &DemoInstance::CmdStartPlayback},
    {"startdownloadplayback", &DemoInstance::CmdStartDownloadPlayback},
    {"stopdownloadplayback", &DemoInstance::CmdStopDownloadPlayback},
    {"continuedownloadplayback", &DemoInstance::CmdContinueDownloadPlayback},
    {"pausedownloadplayback", &DemoInstance::CmdPauseDownloadPlayback},
    {"connectandplayback", &DemoInstance::CmdConnectAndPlayback},
    {"stopplayback", &DemoInstance::CmdStopPlayback},
    {"pauseplayback", &DemoInstance::CmdPausePlayback},
    {"continueplayback", &DemoInstance::CmdContinuePlayback},
    {"capturepicture", &DemoInstance::CmdCapturePicture},
    {"startrecord", &DemoInstance::CmdStartRecord},
    {"stoprecord", &DemoInstance::CmdStopRecord},
    {"senddata", &DemoInstance::CmdSendData},
    {"setscreencount", &DemoInstance::CmdSetScreenCount},
    {"changestreammode", &DemoInstance::CmdChangeStreamMode},
    {"stoploadinganimation", &DemoInstance::CmdStopLoadingAnimation},
    {"startloadinganimation", &DemoInstance::CmdStartLoadingAnimation},
    {"startmotiontracking", &DemoInstance::CmdStartMotionTracking},
    {"stopmotiontracking", &DemoInstance::CmdStopMotionTracking},
    {"startanimation", &DemoInstance::CmdStartAnimation},
    {"stopanimation", &DemoInstance::CmdStopAnimation},
    {"updateviewangle", &DemoInstance::CmdUpdateViewAngle},
    {"setinstallmode", &DemoInstance::CmdSetInstallMode},
    {"enablegrid", &DemoInstance::CmdEnableGrid},
    {"disablegrid", &DemoInstance::CmdDisableGrid},
    {"ptzctrl", &DemoInstance::CmdPtzCtrl},
    {"stopptz", &DemoInstance::CmdStopPtz},
    {"getcurrentposition", &DemoInstance::CmdGetCurrentPosition},
    {"startpresetcurise", &DemoInstance::CmdStartPresetCurise},
    {"getcuriseselectIndex", &DemoInstance::CmdGetCuriseSelectIndex},
    {"stoppresetcurise", &DemoInstance::CmdStopPresetCurise},
    {"startcurise", &DemoInstance::CmdStartCurise},
    {"stopcurise", &DemoInstance::CmdStopCurise},
    {"SearchDevice", &DemoInstance::CmdSearchDevice},
    {"tutk_get_channel_number", &DemoInstance::CmdTutkGetChannelNumber},
    {"openaudio", &DemoInstance::CmdOpenAudio},
    {"closeaudio", &DemoInstance::CmdCloseAudio},
    {"switchbmax", &DemoInstance::CmdSwitchBMax},
    {"disconnectall", &DemoInstance::CmdDisconnectAll},
};

std::vector<std::string> DemoInstance::CommandNames()
{
    // Built afresh on each call, in table order; the strings are copies, so the caller may change
    // them.
    std::vector<std::string> names;
    for (const CommandEntry& entry : kCommands) {
        names.push_back(entry.name);
    }
    return names;
}

void DemoInstance::HandleMessage(const pp::Var& message)
{
    // What the page or the user does may change any cell: the next frame draws them all.
    GLES_V2_MarkFullRedraw(m_mgn);
    // Tested before the conversion below, which needs a real dictionary. The redraw mark above is
    // set even for a message refused here.
    if (!message.is_dictionary()) {
        LogToConsole(PP_LOGLEVEL_ERROR, pp::Var("Invalid argv!"));
        return;
    }
    const pp::VarDictionary dictionary(message);
    const pp::Var nameVar = dictionary.Get(pp::Var("command"));
    // A missing or non-string command becomes an empty name. No row has an empty name, so such a
    // message falls through to the error at the end.
    const std::string name = nameVar.is_string() ? nameVar.AsString() : std::string();
    // Logged before the lookup, so an unknown name shows up just ahead of its error line.
    LogToConsole(PP_LOGLEVEL_LOG, pp::Var(name));
    printf("HandleMessage : %s\n", name.c_str());
    for (const CommandEntry& entry : kCommands) {
        // Compares the contents of the strings, not the pointers: "searchdevice" does not match
        // "SearchDevice".
        if (name == entry.name) {
            (this->*entry.handler)(dictionary);
            // Ends the search after one handler and keeps a handled command from reaching the
            // error below.
            return;
        }
    }
    // Reached when no row matched. The error goes to the console; no event is posted to the page.
    LogToConsole(PP_LOGLEVEL_ERROR, pp::Var("Invaild Command!"));
}

void DemoInstance::CmdNotAvailable(const pp::VarDictionary& message)
{
    // Handlers are given just the dictionary, so the name is read from it again for the printed
    // line.
    const pp::Var name = message.Get(pp::Var("command"));
    printf("command %s: not available in this build\n", name.AsString().c_str());
}
