#pragma once

#include <string>

#include <QString>

// Settings hold bytes; their edits show them as UTF-8.  A value that is not
// valid UTF-8 comes back byte for byte as long as the user left it alone,
// so opening a dialog and pressing OK never changes what was stored.
QString ToEdit(const std::string& stored);
std::string FromEdit(const QString& text, const std::string& stored);
