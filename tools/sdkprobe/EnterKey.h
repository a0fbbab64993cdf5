#pragma once
// The Enter key between the steps of a test, read from standard input (main thread
// only). At the end of the input every wait returns at once, so that a scenario fed by
// a pipe runs to its end and closes cleanly.
namespace sdkprobe {

// Reads up to and including the next line end. False at the end of the input.
bool waitForEnter();

}  // namespace sdkprobe
