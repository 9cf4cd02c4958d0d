#include "ModuleLoader.h"

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include "Win32Host.h"

#include <windows.h>
#endif

namespace {

// Loads the module beside the program and runs it with the user's arguments; what goes wrong before
// the window is up is told in one line and ends the process with exit code 1.
int runModule(const std::vector<std::string>& arguments) {
    const std::string program = programFile();
    const std::string file = moduleFileBesideProgram(program);
    const LoadedModule module = loadModule(file);
    if (!module.entryPoint) {
        std::fprintf(stderr, "velmora: cannot load the application module %s: %s\n",
                     file.empty() ? "data/app.so" : file.c_str(), module.reason.c_str());
        return 1;
    }
    std::vector<const char*> texts;
    texts.reserve(arguments.size());
    for (const std::string& argument : arguments)
        texts.push_back(argument.c_str());
    const int code = module.entryPoint(program.c_str(), static_cast<int>(texts.size()), texts.data());
    if (code == moduleCouldNotOpenWindow) {
        std::fprintf(stderr, "velmora: the application module %s could not open its window\n", file.c_str());
        return 1;
    }
    return code;
}

} // namespace

#ifdef _WIN32

// The program's parameters are read again from the system: the command line as UTF-16 text.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before the module is loaded: its toolkit decides once whether its output goes to a console.
    win32::AttachParentConsole();
    const win32::ComApartment apartment;
    return runModule(win32::CommandLineArgumentsUtf8(GetCommandLineW()));
}

#else

int main(int argc, char** argv) {
    return runModule(std::vector<std::string>(argv + 1, argv + argc));
}

#endif
