#pragma once

#include <string>
#include <vector>

class CProxyRecord;

// A record counts as working when the run's working rule made it Good.
bool CheckWorks(const CProxyRecord& record);

// One JSON object on one line (with its "\n") for a tested record: address,
// port, status, anonymity as a word, latency in ms, country code and name,
// https and email (null where not tested).
std::string CheckJsonLine(const CProxyRecord& record);
