#include "ModuleLoader.h"

#ifdef _WIN32
#include "Win32Host.h"

#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#endif

namespace {

bool isSeparator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

bool isAbsolute(std::string_view path, PathStyle style) {
    if (style == PathStyle::Posix)
        return path.starts_with('/');
    // A drive and its root ("C:\"), or a network or device path ("\\server\share", "\\?\C:\").
    const bool drive = path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') &&
                       path[1] == ':' && isSeparator(path[2], style);
    const bool network = path.size() >= 3 && isSeparator(path[0], style) && isSeparator(path[1], style);
    return drive || network;
}

} // namespace

std::string moduleFileBesideProgram(std::string_view programFile, PathStyle style) {
    if (!isAbsolute(programFile, style))
        return {};
    std::size_t end = programFile.size();
    while (end > 0 && !isSeparator(programFile[end - 1], style))
        --end;
    if (end == 0)
        return {};
    const char separator = style == PathStyle::Windows ? '\\' : '/';
    std::string file(programFile.substr(0, end));
    file += "data";
    file += separator;
    file += "app.so";
    return file;
}

#ifdef _WIN32

namespace {

// The system's sentence for a failed load; a "%1" in it stands for the module.
std::string loadFailure(DWORD error) {
    std::string text = win32::systemErrorText(error);
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at))
        text.replace(at, 2, "the module");
    return text;
}

} // namespace

std::string programFile() {
    // The path can outgrow MAX_PATH; the result is cut (and the call answers the size) until it fits.
    std::wstring path(MAX_PATH, L'\0');
    while (path.size() <= 32768) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return win32::Utf16ToUtf8(path.c_str());
        }
        path.resize(path.size() * 2);
    }
    return {};
}

LoadedModule loadModule(const std::string& file) {
    LoadedModule loaded;
    if (file.empty()) {
        loaded.reason = "the program's own folder cannot be found";
        return loaded;
    }
    const std::wstring path = win32::Utf8ToUtf16(file);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        loaded.reason = loadFailure(GetLastError());
        return loaded;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        loaded.reason = "not a regular file";
        return loaded;
    }
    // The module's own folder, the program's folder and the system folder: never the current folder
    // or PATH, for the module and for the libraries it needs.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) {
        loaded.reason = loadFailure(GetLastError());
        return loaded;
    }
    const FARPROC symbol = GetProcAddress(module, moduleEntryPointName);
    if (!symbol) {
        loaded.reason = std::string("the entry point ") + moduleEntryPointName + " is missing";
        FreeLibrary(module);
        return loaded;
    }
    loaded.entryPoint = reinterpret_cast<ModuleEntryPoint>(reinterpret_cast<void*>(symbol));
    return loaded;
}

#else

std::string programFile() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        return {};
    return program.string();
}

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

// The loader maps a module's segments where its program headers say: one that reaches past the end of
// a truncated file faults (SIGBUS) when it is first touched, so such a file is refused first. Whatever
// else is wrong with a file, dlopen tells. Answers whether every loaded segment lies inside the file.
bool segmentsFitInFile(const std::string& file, std::uint64_t size) {
    std::ifstream in(file, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof(header)) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return true;
    const auto inside = [size](std::uint64_t offset, std::uint64_t length) {
        return length <= size && offset <= size - length;
    };
    if (header.e_phentsize != sizeof(Elf64_Phdr) ||
        !inside(header.e_phoff, std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr)))
        return false;
    in.seekg(static_cast<std::streamoff>(header.e_phoff));
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!in.read(reinterpret_cast<char*>(&segment), sizeof(segment)))
            return false;
        if (segment.p_type == PT_LOAD && !inside(segment.p_offset, segment.p_filesz))
            return false;
    }
    return true;
}

} // namespace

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
    if (!segmentsFitInFile(file, static_cast<std::uint64_t>(status.st_size))) {
        loaded.reason = "the file is truncated";
        return loaded;
    }
    // An absolute path: dlopen looks nowhere else.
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

#endif
