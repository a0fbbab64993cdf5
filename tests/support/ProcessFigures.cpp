/*
 * Samples a process through its /proc entries. Threads and descriptors are counted as folder
 * entries, and memory comes from a page count. A figure whose source cannot be read keeps its -1,
 * independently of the others.
 */
#include "support/ProcessFigures.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int CountFolderEntries(const std::string& path)
{
    DIR* folder = opendir(path.c_str());
    if (!folder) {
        return -1;
    }
    int count = 0;
    while (dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        count += name != "." && name != "..";
    }
    closedir(folder);
    return count;
}

ProcessFigures ReadProcessFigures(pid_t pid)
{
    const std::string base = "/proc/" + std::to_string(pid);
    ProcessFigures figures;
    figures.threads = CountFolderEntries(base + "/task");
    figures.fds = CountFolderEntries(base + "/fd");
    if (FILE* statm = std::fopen((base + "/statm").c_str(), "r")) {
        long pages = 0, resident = 0;
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) == 2) {
            // The second field counts resident pages: with 4096-byte pages, 1000 of them give 1000
            // * 4 = 4000 kB.
            figures.rssKb = resident * (sysconf(_SC_PAGESIZE) / 1024);
        }
        std::fclose(statm);
    }
    return figures;
}

bool IsRunning(pid_t pid)
{
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) {
        return false;
    }
    // "pid (name) state ...": the state follows the last ')'.
    char buffer[512] = {};
    const size_t length = std::fread(buffer, 1, sizeof buffer - 1, stat);
    std::fclose(stat);
    const std::string text(buffer, length);
    const size_t close = text.rfind(')');
    // The name may itself hold brackets or spaces, hence the search from the end: in "7 (a) b) S
    // 1" the state is two characters past the last ')'. Z is a zombie and X a dead process.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

std::string Describe(const ProcessFigures& figures)
{
    return "rss " + std::to_string(figures.rssKb) + " kB, " + std::to_string(figures.threads) + " threads, " +
           std::to_string(figures.fds) + " descriptors";
}
