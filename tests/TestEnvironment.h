// What every test starts from, whatever ran before it in the process.
#pragma once

// Puts the process back to how the program finds it at its start: the game's process-wide
// variables as they start, no window, no termination request and an empty message queue.
void ResetProcessForTest();
