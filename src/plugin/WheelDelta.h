#pragma once
// The wheel step the wall takes from the host's vertical wheel delta (a float in
// pixels): truncated toward zero, so -2.7 gives -2 and 0.9 gives 0. A value that is not
// a number gives 0, and one beyond the int range gives the nearest int.
int WheelDeltaToInt(float delta);
