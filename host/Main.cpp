#include "ModuleLoader.h"

#include <cstdio>

// The velmora program: everything the user sees lives in the application module beside it.
int main(int argc, char** argv) {
    const std::string file = moduleFileBesideProgram();
    const LoadedModule module = loadModule(file);
    if (!module.entryPoint) {
        std::fprintf(stderr, "velmora: cannot load the application module %s: %s\n",
                     file.empty() ? "data/app.so" : file.c_str(), module.reason.c_str());
        return 1;
    }
    return module.entryPoint(argc, argv);
}
