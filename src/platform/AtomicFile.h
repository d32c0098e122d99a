#pragma once

#include <string>
#include <string_view>

// Replaces path with contents so that a crash, a kill or a full disk at any
// moment leaves either the old file or the new one, never a truncated one:
// the bytes go to a temporary file in the same folder, are flushed to disk,
// and the temporary file is renamed over path.  Returns false (and leaves
// path untouched) when any step fails.
bool ReplaceFileAtomically(const std::string& path, std::string_view contents);

// Removes the temporary files that replacements of path killed part-way
// left in its folder ("name.XXXXXX" as mkstemp makes them): regular files
// of this user only, never a link or anyone else's file.  Returns how many
// were removed.
int RemoveLeftoverTemporaries(const std::string& path);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& contents);
