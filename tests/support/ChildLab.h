#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/LabServer.h"

// A lab server in a child process, so that a benchmark's memory,
// descriptor and CPU figures are the client's alone.  addListeners runs in
// the child on the started server and returns the ports the benchmark needs
// (0 for one that failed).  The child serves until the parent closes
// keepAlive or ends.  Returns the child's id, or -1 (ports then empty).
pid_t StartLabInChild(const std::string& address, const std::function<std::vector<int>(LabServer&)>& addListeners,
                      std::vector<int>& ports, int& keepAlive);

// Closes keepAlive and waits for the child.
void StopLabInChild(pid_t child, int keepAlive);
