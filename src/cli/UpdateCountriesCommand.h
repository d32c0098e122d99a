#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CheckCommand.h"

// "vantor update-countries [--url URL]": downloads the country data from
// CountryDataUrl (or URL), checks it and replaces the data folder's copy as
// the window's "Update country data" does; then, when no window holds the
// list file, looks the saved list up again.  Progress and the outcome go to
// err.  Exit status: 0 updated or already the newest, 1 not updated, 2 wrong
// usage.
int RunUpdateCountriesCommand(const std::vector<std::string>& args, FILE* err,
                              const ListFileClaim& claimListFile = {});
