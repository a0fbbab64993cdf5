#pragma once
// The exit codes of sdkprobe, so that a script or CI job can tell what went wrong.
namespace sdkprobe {

constexpr int kExitOk = 0;             // the test ran (or -h printed the usage)
constexpr int kExitDeviceFailed = 1;   // single test: the connect or the login failed
constexpr int kExitBadCommandLine = 2; // an option lacks its argument or has a bad one: nothing ran
constexpr int kExitNoDeviceList = 3;   // batch: the INI file cannot be read or lists no device
constexpr int kExitNoReport = 4;       // batch: the report file cannot be created

}  // namespace sdkprobe
