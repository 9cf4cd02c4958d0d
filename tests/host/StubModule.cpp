// A stand-in for the application module, for the tests of the velmora program: it records what the
// program handed it and answers as it is told.
//   VELMORA_STUB_RECORD  the file to write: this module's own path, the program path, then every
//                        argument, each followed by a NUL byte.
//   VELMORA_STUB_ANSWER  "window-failed": report that the window could not be made; on Windows
//                        "apartment": 100 plus the COM apartment type of the calling thread (99
//                        without COM); a number: that exit code; unset: 0.

#include "host/ModuleEntryPoint.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include "host/Win32Host.h"

#include <objbase.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32

std::string ownFile() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ownFile), &self);
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(self, path, 32768);
    return length > 0 && length < 32768 ? win32::Utf16ToUtf8(path) : std::string();
}

std::string setting(const char* name) {
    const wchar_t* value = _wgetenv(win32::Utf8ToUtf16(name).c_str());
    return value ? win32::Utf16ToUtf8(value) : std::string();
}

FILE* openRecord(const std::string& file) {
    return _wfopen(win32::Utf8ToUtf16(file).c_str(), L"wb");
}

int apartmentAnswer() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) ? 100 + static_cast<int>(type) : 99;
}

#else

std::string ownFile() {
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(&ownFile), &info) && info.dli_fname ? info.dli_fname : "";
}

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

FILE* openRecord(const std::string& file) {
    return std::fopen(file.c_str(), "wb");
}

#endif

void writeText(FILE* file, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputc('\0', file);
}

} // namespace

VELMORA_MODULE_EXPORT int velmora_run(const char* programFile, int argumentCount,
                                      const char* const* arguments) {
    const std::string record = setting("VELMORA_STUB_RECORD");
    if (!record.empty()) {
        FILE* file = openRecord(record);
        if (!file)
            return 99;
        writeText(file, ownFile());
        writeText(file, programFile ? programFile : "");
        for (int i = 0; i < argumentCount; ++i)
            writeText(file, arguments[i]);
        std::fclose(file);
    }
    const std::string answer = setting("VELMORA_STUB_ANSWER");
    if (answer == "window-failed")
        return moduleCouldNotOpenWindow;
#ifdef _WIN32
    if (answer == "apartment")
        return apartmentAnswer();
#endif
    return answer.empty() ? 0 : std::atoi(answer.c_str());
}
