#pragma once

// A server program ends on SIGINT or SIGTERM, seen by its main thread only.

// Blocks both in the calling thread and every thread started after it, and
// ignores SIGPIPE (a client gone mid-reply is not an error); call it before
// any other thread starts.
void BlockStopSignals();

// Waits until SIGINT or SIGTERM arrives.
void WaitForStopSignal();
