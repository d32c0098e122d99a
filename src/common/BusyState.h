#pragma once

// Busy states of the main window, which the test run, the list download and
// switching read and set.  State 2 covers a test run that is stopping and a
// list download: in both the list must not change under a worker thread.
enum BusyState : int { kBusyIdle = 0, kBusyTesting = 1, kBusyStopping = 2, kBusyAutoRefresh = 3 };
