#pragma once
// The clocks of the test client: the system tick counter in milliseconds (monotonic,
// never 0, so that 0 can mean "no event yet"), the wall clock in seconds, and sleeps.
#include <cstdint>

namespace sdkprobe {

int64_t tickMs();
uint64_t nowSeconds();
void sleepMs(int64_t ms);  // ms <= 0 returns at once

}  // namespace sdkprobe
