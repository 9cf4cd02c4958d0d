#pragma once

// What the velmora program and the application module agree on: one exported C function.

// Runs the whole application. programFile is the program's own path (UTF-8), the only part of the
// command line the UI toolkit is given: it reads options of its own from there, and some of them load
// plug-in code from any folder. The user's arguments, every one after the program path, arrive apart as
// UTF-8 texts. Answers the process's exit code, or moduleCouldNotOpenWindow.
using ModuleEntryPoint = int (*)(const char* programFile, int argumentCount, const char* const* arguments);

inline constexpr const char* moduleEntryPointName = "velmora_run";

// The entry point's answer when the main window or the root view could not be made.
inline constexpr int moduleCouldNotOpenWindow = -1;

// Marks the one function a module exports.
#ifdef _WIN32
#define VELMORA_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define VELMORA_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
