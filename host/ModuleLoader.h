#pragma once

#include <string>

// The application module's entry point: runs the whole application and answers its exit code.
using ModuleEntryPoint = int (*)(int argc, char** argv);

inline constexpr const char* moduleEntryPointName = "velmora_run";

// Where the module lies: "data/app.so" in the folder of this program's own file, as an absolute path.
// Empty when the program's own file cannot be found.
std::string moduleFileBesideProgram();

// The loaded entry point, or none with reason saying why not (the module is missing, cannot be
// loaded, or lacks the entry point).
struct LoadedModule {
    ModuleEntryPoint entryPoint = nullptr;
    std::string reason;
};
LoadedModule loadModule(const std::string& file);
