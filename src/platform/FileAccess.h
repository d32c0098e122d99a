#pragma once

#include <string>

// Lets the owner of a shared work file (the list file, its check file, the
// download work files) read and replace it later, whatever rights the
// process had when it wrote the file.  The data folder belongs to one user,
// so access for other users is never widened.  Returns 1 when the owner now
// has read and write access, else 0; callers go on either way.
int GrantFullAccess(const std::string& path);
