#pragma once

#include "ModuleEntryPoint.h"

#include <string>
#include <string_view>

// How a system writes a file path: its separators and what makes a path absolute.
enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle nativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle nativePathStyle = PathStyle::Posix;
#endif

// Where the module lies: "data/app.so" (on Windows "data\app.so") in the folder of programFile. Empty
// when programFile is not an absolute path, so that nothing is ever looked up from the current folder.
std::string moduleFileBesideProgram(std::string_view programFile, PathStyle style = nativePathStyle);

// This program's own file as an absolute UTF-8 path; empty when it cannot be found.
std::string programFile();

// The loaded entry point, or none with reason saying why not (the module is missing, cannot be
// loaded, or lacks the entry point). A loaded module stays for the life of the process.
struct LoadedModule {
    ModuleEntryPoint entryPoint = nullptr;
    std::string reason;
};
LoadedModule loadModule(const std::string& file);
