#pragma once

#include <string>

// The folder of the running executable, without a trailing "/".
std::string ProgramFolder();

// $XDG_DATA_HOME/VNT/ (default ~/.local/share/VNT/), always ending in "/".
std::string DataFolder();

// The user's home folder: $HOME when it is an absolute path, else the
// password database's entry for this user ("/" when even that is missing).
std::string HomeFolder();

// The user's documents folder without a trailing "/": XDG_DOCUMENTS_DIR of
// the user's folder settings (user-dirs.dirs), else ~/Documents.
std::string DocumentsFolder();

// Whether path names folder itself or something inside it, after symbolic
// links and "..": the program folder is never written to, whatever the
// spelling of the path.
bool PathIsWithin(const std::string& path, const std::string& folder);

// Creates folder when it is missing; then the reason the program must not
// use it (it cannot be made, or it belongs to another user), or "".
std::string DataFolderProblem(const std::string& folder);

// Creates every folder along path (existing ones are fine).  Returns false
// when the last one does not exist afterwards.
bool CreateFolderPath(const std::string& path);

// The OS version code; 110 on a current system.  Tests may override it.
int OsVersionCode();
void SetOsVersionCodeForTests(int code);
