#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// "vantor check": finds proxies in files or standard input as the import
// does, tests them with the window's test run, and prints the export text
// or JSON lines to out; progress and messages go to err.  Returns the exit
// status: 0 when at least one proxy works, 1 when none does, 2 for wrong
// usage or unreadable input, 3 when the results could not be written or
// saved, 4 when nothing was tested because a page the run needs failed.  SIGINT and SIGTERM stop the run as the
// window's Stop does; the results so far are printed.
//
// claimListFile is asked before a run with --save: the window keeps its own
// copy of the list and writes it at exit, so a save from here is only safe
// while no window and no other save runs; the claim keeps them from
// starting until the end.  It answers "" when claimed, else who holds the
// list file, as a message.
using ListFileClaim = std::function<std::string()>;
int RunCheckCommand(const std::vector<std::string>& args, FILE* in, FILE* out, FILE* err,
                    const ListFileClaim& claimListFile = {});

// What plain "vantor ARG..." does before any window exists: true with the
// exit status in status when the arguments are for the command line (help,
// version, check, update-countries); false when the window is to open.
bool HandleCommandLine(int argc, char* argv[], int& status, const ListFileClaim& claimListFile = {});
