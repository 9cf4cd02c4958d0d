#include "ModuleLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// dlerror text on one line and without the file name in front (the caller names the file already).
std::string loaderReason(const std::string& file) {
    const char* error = dlerror();
    std::string reason = error ? error : "unknown loader error";
    const std::string prefix = file + ": ";
    if (reason.rfind(prefix, 0) == 0)
        reason.erase(0, prefix.size());
    for (char& c : reason)
        if (c == '\n' || c == '\r')
            c = ' ';
    return reason;
}

} // namespace

std::string moduleFileBesideProgram() {
    // The program's own file, never the current folder or a search path.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        return {};
    return (program.parent_path() / "data" / "app.so").string();
}

LoadedModule loadModule(const std::string& file) {
    LoadedModule loaded;
    if (file.empty()) {
        loaded.reason = "the program's own folder cannot be found";
        return loaded;
    }
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        loaded.reason = std::strerror(errno);
        return loaded;
    }
    if (!S_ISREG(status.st_mode)) {
        loaded.reason = "not a regular file";
        return loaded;
    }
    // An absolute path: dlopen looks nowhere else. The module is never unloaded; it runs until exit.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        loaded.reason = loaderReason(file);
        return loaded;
    }
    dlerror();
    void* symbol = dlsym(handle, moduleEntryPointName);
    if (!symbol) {
        loaded.reason = std::string("the entry point ") + moduleEntryPointName + " is missing";
        dlclose(handle);
        return loaded;
    }
    loaded.entryPoint = reinterpret_cast<ModuleEntryPoint>(symbol);
    return loaded;
}
