// libFuzzer entry for the SPS parsers. Built into the unit tests (driven by a bounded
// mutation loop) and, with clang, into the stand-alone sps_fuzzer.
#include "SpsFuzzTarget.h"

#include "media/H264Sps.h"
#include "media/H265Sps.h"

#include <climits>
#include <cstdlib>

namespace {

void CheckSize(bool ok, int w, int h, int maxSide)
{
    if (ok && (w <= 0 || h <= 0 || w > maxSide || h > maxSide))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int n = size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    int w = 0, h = 0;
    bool ok = H264_GetSizeFromHeader(data, n, &w, &h) != 0;  // 0 is the failure
    CheckSize(ok, w, h, 1055 * 16);
    ok = H264_ParseSps(data, n, &w, &h) == 1;
    CheckSize(ok, w, h, 1055 * 16);
    ok = H265_GetSizeFromHeader(data, n, &w, &h) == 0;
    CheckSize(ok, w, h, 16888);
    ok = H265_ParseSps(data, n, &w, &h);
    CheckSize(ok, w, h, 16888);
    return 0;
}
