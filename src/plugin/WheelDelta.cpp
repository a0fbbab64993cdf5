#include "plugin/WheelDelta.h"

#include <climits>
#include <cmath>

int WheelDeltaToInt(float delta)
{
    if (std::isnan(delta)) {
        return 0;
    }
    // Compared as doubles: INT_MAX is not a float.
    const double d = std::trunc(static_cast<double>(delta));
    if (d >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (d <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(d);
}
