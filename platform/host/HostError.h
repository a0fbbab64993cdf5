#pragma once
// The one failure type of wallhost: a clear, one-line reason. main() prints it as
// "wallhost: <what>" and exits non-zero. Never thrown across the plug-in boundary: the
// interface functions the plug-in calls report failures through their return values.
#include <stdexcept>
#include <string>

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& what) : std::runtime_error(what) {}
};
