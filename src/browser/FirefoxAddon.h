#pragma once

#include <string>
#include <string_view>
#include <vector>

// The add-on package that lies in the program folder.
inline constexpr std::string_view kFirefoxAddonFile = "vnt.xpi";

// "file:///" + folder + "/vnt.xpi" with "\" turned into "/" and every byte
// except letters, digits and "-/:." percent-encoded with upper-case hex.
// A folder that already starts with "/" does not get a fourth slash.
std::string FirefoxAddonUrl(std::string_view programFolder);

// The first of candidates that can be run: a name with "/" as it is, a bare
// name looked up in PATH.  Empty when none is installed.
std::string FindProgram(const std::vector<std::string>& candidates);

// Starts program (looked up in PATH) with the arguments, never through a
// shell, and does not wait for it.  The child is reaped when it ends.
// False when the program could not be started (for instance not installed).
bool LaunchDetached(const std::string& program, const std::vector<std::string>& arguments);
