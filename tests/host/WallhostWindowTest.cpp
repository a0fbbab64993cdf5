// wallhost --window on an X server of the test's own (Xvfb): the window shows what the
// host's screenshot shows, and its pointer buttons, moves and wheel reach the plug-in as
// the script's mouse actions do. Skipped where Xvfb is not installed.
#include "support/WallhostRun.h"

#include <nlohmann/json.hpp>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using nlohmann::ordered_json;

namespace {

using Clock = std::chrono::steady_clock;

// Calls the condition on this thread about every 20 ms until it holds or the time is up. It is
// called at least once, even with a timeout of 0, and not again after it returned true, so
// conditions here may have effects such as reading a pipe or reaping a process.
bool Eventually(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The full path of the first executable with this name in PATH, or an empty string when there is
// none; execv does not search PATH itself.
std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        // The last folder has no colon after it, so find gives npos and min cuts that to the
        // length. For "/usr/bin:/bin" (13 characters) end is 8, then 13, and start becomes 14,
        // which ends the loop.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

// A process of the test's own, killed by the destructor when it is still running.
class Child {
public:
    // Forks and runs args[0] with the given variables added to the inherited environment. Of
    // keepFd only the sign counts: below 0 standard error goes to /dev/null like standard output,
    // otherwise the child keeps it. Failures in the child show up only as exit codes, 126 for the
    // folder and 127 for the exec.
    Child(std::vector<std::string> args, const std::vector<std::string>& environment, int keepFd = -1,
          const std::string& workDir = "")
    {
        pid_ = fork();
        if (pid_ == 0) {
            if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
                _exit(126);
            }
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            if (keepFd < 0) {
                dup2(null, 2);
            }
            for (const std::string& e : environment) {
                // putenv keeps the pointer instead of copying, so the strings must live until
                // execv; they do, since the child does not leave this constructor.
                putenv(const_cast<char*>(e.c_str()));
            }
            std::vector<char*> argv;
            for (std::string& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Child()
    {
        // Once Wait has reaped the process its number may belong to another one, so an ended child
        // must not be killed here.
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Its exit code, -1 when it did not end in time.
    int Wait(int timeoutMs)
    {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child runs, which keeps the polling going. On a
        // timeout ended_ stays false and the destructor still kills the child.
        if (!Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs)) {
            return -1;
        }
        ended_ = true;
        // A child ended by a signal gives 128 plus its number, as shells do: SIGKILL (9) gives
        // 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// The top-level window named "wallhost"; 0 while there is none.
Window FindWindow(Display* x)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    // Looks only at direct children of the root. That is enough on a server without a window
    // manager, which could put a frame window in between.
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(x, children[i], &name) && name) {
                if (std::string(name) == "wallhost") {
                    found = children[i];
                }
                XFree(name);
            }
        }
        XFree(children);
    }
    return found;
}

// What the X server shows of the window, as RGBA with alpha 255, top row first.
bool Capture(Display* x, Window w, int width, int height, Picture* picture)
{
    XImage* image = XGetImage(x, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                              ZPixmap);
    if (!image) {
        return false;
    }
    picture->width = width;
    picture->height = height;
    picture->rgba.assign(static_cast<size_t>(width) * height * 4, 255);
    // Moves the mask down to bit 0 and scales the channel to 0..255. With mask 0xff0000 the shift
    // is 16 and pixel 0x981818 gives 0x98 = 152; a 5-bit channel at its full 31 gives 255. A mask
    // of 0 gives 0 without dividing by zero.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<uint8_t>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    for (int y = 0; y < height; ++y) {
        for (int xx = 0; xx < width; ++xx) {
            const unsigned long p = XGetPixel(image, xx, y);
            uint8_t* out = &picture->rgba[(static_cast<size_t>(y) * width + xx) * 4];
            out[0] = channel(p, image->red_mask);
            out[1] = channel(p, image->green_mask);
            out[2] = channel(p, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return true;
}

// The largest difference of any one channel, alpha included. Pictures of different sizes count as
// 255, so they cannot pass a small tolerance.
int LargestDifference(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height) {
        return 255;
    }
    int largest = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        largest = std::max(largest, std::abs(a.rgba[i] - b.rgba[i]));
    }
    return largest;
}

void SendButton(Display* x, Window w, int type, unsigned button, int px, int py)
{
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.display = x;
    e.xbutton.window = w;
    e.xbutton.button = button;
    e.xbutton.x = px;
    e.xbutton.y = py;
    e.xbutton.same_screen = True;
    // The server hands the event to clients that selected this mask on the window, so the mask has
    // to match the event's type.
    XSendEvent(x, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
}

void SendMotion(Display* x, Window w, unsigned state, int px, int py)
{
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.display = x;
    e.xmotion.window = w;
    e.xmotion.state = state;
    e.xmotion.x = px;
    e.xmotion.y = py;
    e.xmotion.same_screen = True;
    XSendEvent(x, w, False, PointerMotionMask, &e);
}

}  // namespace

TEST_F(WallhostTest, WindowShowsTheWallAndTakesThePointer)
{
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) {
        GTEST_SKIP() << "no Xvfb here (scripts/setup installs it)";
    }
    // Xvfb picks a free display and writes its number to the pipe.
    int numberPipe[2];
    ASSERT_EQ(pipe(numberPipe), 0);
    // Xvfb inherits the pipe's write end across fork and exec, so its number is valid on the
    // command line.
    Child server({xvfb, "-displayfd", std::to_string(numberPipe[1]), "-screen", "0", "320x240x24", "-nolisten",
                  "tcp", "-noreset"},
                 {});
    close(numberPipe[1]);
    std::string number;
    ASSERT_TRUE(Eventually(
        [&] {
            pollfd p{numberPipe[0], POLLIN, 0};
            char c;
            // poll with a timeout of 0 keeps read from blocking past the deadline. Digits collect
            // in number over several calls, and only the line break ends the wait: "99" and a line
            // break become display ":99".
            while (poll(&p, 1, 0) > 0 && read(numberPipe[0], &c, 1) == 1) {
                if (c == '\n') {
                    return true;
                }
                number += c;
            }
            return false;
        },
        30000))
        << "Xvfb did not start";
    close(numberPipe[0]);
    const std::string display = ":" + number;
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr) << display;

    {
        std::ofstream script(Path("window.jsonl"));
        script << R"({"host":"view","w":96,"h":64})" << "\n"
               << R"({"command":"color","r":255,"g":0,"b":0,"a":128,"br":0,"bg":200,"bb":0,"ba":255})" << "\n"
               << R"({"host":"wait_event","cmd":"drawn","timeout_ms":30000})" << "\n"
               << R"({"host":"screenshot","file":"host.png"})" << "\n";
        // One wait for each of the four pointer events sent below. They keep the window open while
        // it is compared, and a lost event ends in a timeout and a non-zero exit code.
        for (int i = 0; i < 4; ++i) {
            script << R"({"host":"wait_event","cmd":"input","timeout_ms":60000})" << "\n";
        }
        script << R"({"host":"quit"})" << "\n";
    }
    // Declared after the server, so it is destroyed first: on an early return the host is killed
    // before its display goes away.
    Child host({WallhostPath(), "--plugin", TestPluginPath(), "--window", "--script", Path("window.jsonl"),
                "--events", Path("events.txt"), "--console", Path("console.txt")},
               {"DISPLAY=" + display, "ALSOFT_DRIVERS=null"}, 2, dir_);

    Window w = 0;
    ASSERT_TRUE(Eventually([&] { return (w = FindWindow(x)) != 0; }, 30000)) << "no window named wallhost";
    Picture shot;
    ASSERT_TRUE(Eventually([&] { return ReadPicture(Path("host.png"), &shot); }, 30000)) << "no screenshot";
    ASSERT_EQ(shot.width, 96);
    ASSERT_EQ(shot.height, 64);
    Picture shown;
    int difference = 255;
    // The window may not show the drawn frame yet, so it is captured again until it matches. One
    // step per channel is allowed for rounding.
    EXPECT_TRUE(Eventually(
        [&] {
            difference = Capture(x, w, 96, 64, &shown) ? LargestDifference(shown, shot) : 255;
            return difference <= 1;
        },
        30000))
        << "the window differs from the screenshot by " << difference;
    // The half-transparent top over the page, the opaque bottom: what the screenshot holds.
    EXPECT_NEAR(shown.At(5, 5)[0], 152, 1);
    // Row 60 is in the lower half, whose alpha of 255 leaves the green at 200. The 152 above is
    // 128 from the half-transparent red plus 24 from the page.
    EXPECT_NEAR(shown.At(5, 60)[1], 200, 1);

    SendButton(x, w, ButtonPress, Button1, 10, 20);
    SendMotion(x, w, Button1Mask, 15, 26);
    SendButton(x, w, ButtonRelease, Button1, 15, 26);
    // X reports the wheel as button presses, Button4 being one notch up; it is expected as a wheel
    // event with dy 40, not as a button.
    SendButton(x, w, ButtonPress, Button4, 15, 26);
    // Xlib buffers requests, and waiting for the host does not send them; without the flush the
    // host might never see the events.
    XFlush(x);
    // The host has ended before events.txt is read, so the file is complete.
    EXPECT_EQ(host.Wait(60000), 0) << "its reason is on the test's standard error";
    XCloseDisplay(x);

    // Filled by hand only to use its Events filter, as this host was not started through Run.
    HostRun run;
    run.events = [&] {
        std::vector<std::string> lines;
        std::ifstream in(Path("events.txt"));
        for (std::string l; std::getline(in, l);) {
            lines.push_back(l);
        }
        return lines;
    }();
    // Movement is counted from the previous position: 15 - 10 = 5 and 26 - 20 = 6, then 0 for the
    // release on the same spot. The first event counts from 0,0.
    const std::vector<ordered_json> expected = {
        {{"cmd", "input"}, {"type", 0}, {"button", 0}, {"x", 10}, {"y", 20}, {"movement_x", 10}, {"movement_y", 20}},
        {{"cmd", "input"}, {"type", 2}, {"button", 0}, {"x", 15}, {"y", 26}, {"movement_x", 5}, {"movement_y", 6}},
        {{"cmd", "input"}, {"type", 1}, {"button", 0}, {"x", 15}, {"y", 26}, {"movement_x", 0}, {"movement_y", 0}},
        {{"cmd", "input"}, {"type", 5}, {"dx", 0}, {"dy", 40}},
    };
    EXPECT_EQ(run.Events("input"), expected);
}
