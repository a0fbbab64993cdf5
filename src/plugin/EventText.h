#pragma once
// The JSON texts of the page events. Each builder returns the complete text as the page
// receives it, already cut to the event's buffer size the way the senders cut it.
//
// Texts that come from outside (device names, UIDs, messages, data-channel replies) can
// never change an event's shape: quoted fields are JSON-escaped, and a data-channel reply
// is inserted as it stands only when it is one complete JSON value, otherwise as an
// escaped JSON string. A text that does not fit its buffer is shortened before it is
// inserted, on a character boundary and never inside an escape, so the event stays valid.
// Numbers are never cut: an event whose numbers make it too long loses its last fields
// instead (FitEvent). A float that is not finite is written as null.
#include <cstdint>
#include <string>

namespace EventText {

// Buffer sizes of the events (the text may use size - 1 bytes).
constexpr size_t kSmall = 100;
constexpr size_t kMedium = 255;
constexpr size_t kSearchRecord = 512;
constexpr size_t kVconData = 327680;

// An event text fitted to its buffer of bufferSize bytes (text and zero): a text that
// fits is kept; a longer one is cut after its last whole top-level field that fits and
// closed, so a cut event is still one JSON object (never cut inside a number or string).
std::string FitEvent(const std::string& text, size_t bufferSize);
// JSON string contents for a text (no quotes added).
std::string EscapeJson(const std::string& text);
// True when text is exactly one JSON value (object, array, string, number, literal),
// with optional surrounding white space.
bool IsCompleteJsonValue(const std::string& text);
// The "time" rule of OnPlaybackUpdateTime.
int PlaybackTimeValue(uint32_t msLow, uint32_t msHigh, int sztime, bool* usedSztimeFallback);
// The "progressnum" rule of OnDownLoadProgressUpdate.
int ProgressValue(uint32_t valueLow, uint32_t valueHigh, int progress);

std::string SearchRecData(uint32_t handle, int starttime, int endtime, int type, uint32_t conn, int theend,
                          int usrdata);
std::string Connected(uint32_t handle, uint32_t conn, int usrdata);
std::string Disconnected(int error, uint32_t handle, uint32_t conn, int usrdata);
std::string DisconnectAll(int error, uint32_t handle, uint32_t conn, int usrdata);
std::string PlaybackUpdateTime(uint32_t handle, int time, uint32_t conn, int usrdata);
std::string DownLoadProgressUpdate(uint32_t handle, int progressnum, uint32_t conn, int usrdata);
std::string RecordEvent(uint32_t handle, int event, int value, uint32_t conn, int usrdata);
std::string FirstFrame(uint32_t handle, uint8_t wallmode, uint32_t conn, int usrdata, int width, int height);
// data: the reply's bytes up to the first zero byte or length, whichever comes first.
std::string VconData(uint32_t handle, const char* data, int length, uint32_t conn, int usrdata);
// The same event for the console: secret values in the reply masked (ConsoleMask.h).
std::string VconDataForConsole(uint32_t handle, const char* data, int length, uint32_t conn, int usrdata);
std::string BeforeConnect(uint32_t conn, int winIndex, int usrdata);
std::string Error(uint32_t code, const std::string& message);
std::string MaxEvent(uint32_t handle, int eventNumber);
std::string GetAnmationHandle(int phandle);
std::string GetCurrentPosition(int winIndex, int type, float x, float y, float z);
std::string GetcuriseselectIndex(int srcindex);
std::string SelectWin(int index);
std::string MouseDBClick(int max, int winIndex);
std::string SearchDevice(const std::string& uid, int port, const std::string& ip, const std::string& name);
std::string TutkGetChannelNumber(int count, const std::string& id);
std::string InitCompleted(uint32_t handle);
std::string AniEnd(int ctx);
std::string PresetEnd(int winIndex, int usrdata);

}  // namespace EventText
