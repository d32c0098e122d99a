#pragma once

#include <string>

class CProxyRecord;

// One JSON object on one line (with its "\n") for a tested record: address,
// port, status, anonymity as a word, latency in ms, country code and name,
// https and email (null where not tested; https "intercepts" for a proxy
// whose tunnel showed a forged certificate).  The command line's JSON output.
std::string ProxyJsonLine(const CProxyRecord& record);
