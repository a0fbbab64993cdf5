#pragma once
// The Enter key between the steps of a test, read from standard input (main thread
// only). At a terminal each wait first asks for the key; from a pipe or a file it asks
// nothing. At the end of the input every wait returns at once, so that a scenario fed
// by a pipe runs to its end and closes cleanly.
namespace sdkprobe {

// The prompt written before a wait when standard input is a terminal.
extern const char* const kEnterPrompt;

// Reads up to and including the next line end. False at the end of the input.
bool waitForEnter();

}  // namespace sdkprobe
