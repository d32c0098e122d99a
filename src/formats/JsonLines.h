#pragma once

#include <string>

class CProxyRecord;

// One JSON object on one line (with its "\n") for a tested record: address,
// port, status, anonymity as a word, latency in ms, country code and name,
// https and email (null where not tested).  The command line's JSON output.
std::string ProxyJsonLine(const CProxyRecord& record);
