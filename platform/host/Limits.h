#pragma once
// Bounds on every size that enters the host from outside (command line, script lines,
// the plug-in's attribute lists and var calls). Each is checked once, where it enters,
// by one of these functions; code behind them may trust the value.
#include <cstddef>
#include <cstdint>

namespace limits {

constexpr int32_t kMaxSurfaceSide = 16384;       // larger than any pbuffer Mesa offers
constexpr size_t kMaxScriptLineBytes = 1 << 20;  // one action or page message
constexpr int kMaxJsonDepth = 64;                // nesting of a page message or posted var
constexpr uint32_t kMaxArrayLength = 1u << 24;   // elements of one array var
constexpr int kMaxAttribPairs = 64;              // (attribute, value) pairs before NONE
constexpr int32_t kMaxPointerCoordinate = 1 << 16;  // |x|, |y| of a scripted mouse event
constexpr int64_t kMaxWaitMs = 3600 * 1000;      // one wait or wait_event time-out
constexpr size_t kMaxBurstEvents = 64;           // events of one mouse_burst
constexpr int64_t kMaxWaitSwaps = 1000000;          // swaps one wait_swaps waits for
constexpr int64_t kMaxWaitFileBytes = int64_t(1) << 40;  // size a wait_file waits for

// A view may be empty (the plug-in ignores such views), a surface may not.
inline bool IsValidViewSize(int64_t width, int64_t height)
{
    return width >= 0 && height >= 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

inline bool IsValidSurfaceSize(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

inline bool IsValidScriptLineLength(size_t bytes) { return bytes <= kMaxScriptLineBytes; }

inline bool IsValidArrayLength(uint64_t length) { return length <= kMaxArrayLength; }

}  // namespace limits
