#pragma once

#include <string>

#include "settings/ProbeTargets.h"

class TlsClientContext;

// The https page fetched directly, without a proxy, the way every https
// probe fetches it through one.  A page that fails here would make every
// proxy fail (or, with a certificate that does not verify, look as if it
// intercepted), so a run checks it first.  Returns what is wrong with it,
// as the end of a sentence, or "" when the page verifies and holds its
// keyword.
std::string HttpsPageProblem(const HttpsTarget& target, const TlsClientContext* tls, int timeoutSeconds);

// The log line of a page that failed the direct check.
std::string HttpsPageProblemText(const std::string& url, const std::string& problem);
inline constexpr char kHttpsItemLeftOutText[] = "The https test is left out of this run.\r\n";
