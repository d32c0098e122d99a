#pragma once

#include <string>
#include <string_view>

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "vantor");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path of a file inside the folder.
    std::string File(std::string_view name) const;

private:
    std::string path_;
};

// The whole contents of a file, or empty text when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Replaces a file's contents; false on failure.
bool WriteWholeFile(const std::string& path, std::string_view contents);
