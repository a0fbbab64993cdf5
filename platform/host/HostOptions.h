#pragma once
// The command line of wallhost:
//   wallhost [--plugin PATH] [--size WxH] [--script FILE|-] [--events FILE]
//            [--console FILE] [--fps N] [--page-color RRGGBB|none] [--window]
//            [--deny-interface NAME]... [--help]
// ParseHostOptions throws HostError with a one-line reason for anything it does not
// take as it stands (unknown or repeated option, missing or malformed value).
#include "PageColor.h"

#include <set>
#include <string>
#include <vector>

struct HostOptions {
    std::string pluginPath;      // absolute; default ../lib/libvideowall.so beside the program
    int width = 640;             // element size of a "view" action that names none
    int height = 480;
    std::string scriptPath;      // "-" is standard input; empty runs no actions
    std::string eventsPath;      // empty: standard output
    std::string consolePath;     // empty: standard error
    int fps = 60;                // swap completions per second at most
    std::set<std::string> deniedInterfaces;  // PPB names served as null
    PageColor pageColor;         // behind the plug-in in screenshots and the window
    bool window = false;         // show the wall live in an X window
    bool help = false;
};

// Strict "WxH": decimal digits only, both sides 1..limits::kMaxSurfaceSide.
bool ParseSize(const std::string& text, int* width, int* height);

// programDir is the folder of the running program (default plug-in lookup).
HostOptions ParseHostOptions(const std::vector<std::string>& args, const std::string& programDir);

// The folder of the running program, from /proc/self/exe; throws HostError.
std::string ProgramDirectory();

// One line: the options, for a bad command line.
const char* HostUsage();
// What --help prints: every option and every script action.
const char* HostHelp();
