#pragma once

// What the tests of the Windows programs share: where the cross build put them, temporary folders,
// starting a program with a command line of the test's own, and registry values set for one test.

#include "host/Win32Host.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace wintest {

// The folder of this test program, where the cross build puts velmora.exe, data\app.so and the module
// without an entry point.
std::wstring buildFolder();

// A fresh folder under the user's temporary folder, removed with its contents at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& path() const { return path_; }
    // A path below the folder; relative uses backslashes.
    std::wstring file(const std::wstring& relative) const { return path_ + L"\\" + relative; }

private:
    std::wstring path_;
};

// Makes the folder and every missing folder above it.
void makeFolders(const std::wstring& folder);
void copyFile(const std::wstring& from, const std::wstring& to);
std::string readFile(const std::wstring& file);
void writeFile(const std::wstring& file, const std::string& bytes);
bool exists(const std::wstring& path);

struct Finished {
    DWORD exitCode = 0;
    std::string standardOutput;
    std::string standardError;
};

// Runs program with commandLine as its whole command line (program path included) in workingFolder,
// its standard output and error caught in files; environment holds variables added for this run.
// Gives up after 60 s (the run fails the test).
Finished run(const std::wstring& program, const std::wstring& commandLine, const std::wstring& workingFolder,
             const std::vector<std::pair<std::wstring, std::wstring>>& environment = {});

// A value below HKEY_CURRENT_USER set (or removed) for the life of the object; what was there before
// comes back at the end.
class ScopedRegistryValue {
public:
    ScopedRegistryValue(std::wstring key, std::wstring name);
    ~ScopedRegistryValue();
    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

    void set(DWORD type, const void* data, DWORD size);
    void setDword(DWORD value) { set(REG_DWORD, &value, sizeof(value)); }
    void remove();

private:
    std::wstring key_;
    std::wstring name_;
    bool existed_ = false;
    DWORD oldType_ = 0;
    std::vector<BYTE> oldData_;
};

// The child mode of this program (its only argument "--place-window"): opens a hidden top-level
// window, places it with placeOnNearestMonitor at the main window's logical frame and prints the
// monitor's DPI and the window rectangle as "dpi x y width height".
int placeWindowAndReport();

} // namespace wintest
