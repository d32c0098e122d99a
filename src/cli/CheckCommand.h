#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// "vantor check": finds proxies in files or standard input as the import
// does, tests them with the window's test run, and prints the export text
// or JSON lines to out; progress and messages go to err.  Returns the exit
// status: 0 when at least one proxy works, 1 when none does, 2 for wrong
// usage or unreadable input.  SIGINT and SIGTERM stop the run as the
// window's Stop does; the results so far are printed.
//
// claimListFile is asked before a run with --save: the window keeps its own
// copy of the list and writes it at exit, so a save from here is only safe
// while no window runs; the claim keeps one from starting until the end.
using ListFileClaim = std::function<bool()>;
int RunCheckCommand(const std::vector<std::string>& args, FILE* in, FILE* out, FILE* err,
                    const ListFileClaim& claimListFile = {});

// What plain "vantor ARG..." does before any window exists: true with the
// exit status in status when the arguments are for the command line (help,
// version, check, update-countries); false when the window is to open.
bool HandleCommandLine(int argc, char* argv[], int& status, const ListFileClaim& claimListFile = {});
