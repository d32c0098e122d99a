#pragma once

#include <string>
#include <vector>

class CCheckHost;
class CProxyRecord;
struct CSettings;

// --save: merges the tested records into the window's list file, through the
// same load and atomic save as the window: a proxy already in the list takes
// the new results (keeping its switching role), a new one is appended.
// False when the list file could not be replaced (the reason is on standard
// error).
bool SaveToListFile(const std::vector<CProxyRecord*>& tested, const CSettings& settings,
                    const std::string& lastTested, CCheckHost& host);
