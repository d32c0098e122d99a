#pragma once

#include <string>

#include "probes/connect/ProxyPath.h"
#include "settings/ProbeTargets.h"

// Asks the proxy for a tunnel to the mail server and reads
// the server's greeting.  Returns the record's `email` code: 1 when the
// greeting begins with "220", else 0.  A time-out is stored as 0 too: the
// field knows no time-out code, and a proxy that cannot reach a mail server
// in time does not carry mail.
Task<int> RunEmailProbe(ProbeSocket& socket, ProxyEndpoint& proxy, const MailTarget& target, int timeoutSeconds);
