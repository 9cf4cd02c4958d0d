/*
 * Does the host's process-wide work with Windows: binding the standard streams to a console,
 * holding COM for a thread, and converting text between UTF-16 and UTF-8. The command-line and
 * error-text functions build on Utf16ToUtf8, so a text that does not convert comes out empty there
 * too. A system call that fails shows as an empty result or a quiet return.
 */
#ifdef _WIN32

#include "Win32Host.h"

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>
#include <limits>

namespace win32 {

namespace {

// A GUI program's stream is bound to nothing unless the parent redirected it.
bool isBound(FILE* stream) {
    // _fileno gives a negative number for a stream without a file. It is tested first because
    // _get_osfhandle would hand such a descriptor to the runtime's invalid-parameter handler,
    // which can end the process.
    const int descriptor = _fileno(stream);
    return descriptor >= 0 && _get_osfhandle(descriptor) >= 0;
}

void reopenOnConsole(FILE* stream) {
    FILE* reopened = nullptr;
    freopen_s(&reopened, "CONOUT$", "w", stream);
}

} // namespace

void AttachParentConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Each stream is judged alone: with output redirected to a file and errors not, only
        // stderr moves to the console.
        if (!isBound(stdout))
            reopenOnConsole(stdout);
        if (!isBound(stderr))
            reopenOnConsole(stderr);
        return;
    }
    if (IsDebuggerPresent())
        AttachDebugConsole();
}

void AttachDebugConsole() {
    // Fails when the process already has a console; the streams then stay as they are.
    if (!AllocConsole())
        return;
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    // The C++ streams follow the C streams they now write to. The module, loaded later, finds the
    // console as it is.
    std::ios::sync_with_stdio();
}

// S_FALSE, for a thread already in this mode, is a success too and needs its own CoUninitialize. A
// thread in another mode fails here, and the flag then keeps the destructor from undoing an
// initialisation that is not this object's.
ComApartment::ComApartment()
    : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment() {
    if (initialised_)
        CoUninitialize();
}

std::string Utf16ToUtf8(const wchar_t* text) {
    if (!text)
        return {};
    // Measured with its terminator: 0 when it cannot be converted, 1 when there is only the terminator.
    const int measured =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (measured <= 1)
        return {};
    const std::size_t length = std::wcslen(text);
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    // The second conversion is given the length without the terminator, so the string holds the
    // text alone: "é" measures 3 bytes with its terminator and gets a buffer of 2.
    std::string utf8(static_cast<std::size_t>(measured - 1), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length),
                                            utf8.data(), measured - 1, nullptr, nullptr);
    if (written != measured - 1)
        return {};
    return utf8;
}

std::wstring Utf8ToUtf16(const std::string& text) {
    // The empty text is answered here because MultiByteToWideChar treats a length of 0 as an
    // error; the upper bound keeps the cast to int exact.
    if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    const int size = static_cast<int>(text.size());
    const int measured = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (measured <= 0)
        return {};
    std::wstring utf16(static_cast<std::size_t>(measured), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, utf16.data(), measured) !=
        measured)
        return {};
    return utf16;
}

std::vector<std::string> CommandLineArgumentsUtf8(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** split = CommandLineToArgvW(commandLine, &count);
    // The pointers and their texts lie in one block, so a single LocalFree releases them, after
    // the arguments have been copied into strings.
    std::vector<std::string> arguments = argumentsAfterProgram(split, count, Utf16ToUtf8);
    if (split)
        LocalFree(split);
    return arguments;
}

std::string systemErrorText(DWORD error) {
    wchar_t* sentence = nullptr;
    // The system allocates the sentence, hence the address of a pointer in place of a buffer and
    // the LocalFree below. Inserts are ignored because none are supplied; a "%1" stays in the text
    // for the caller to replace.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&sentence), 0, nullptr);
    std::string text = length > 0 ? Utf16ToUtf8(sentence) : std::string();
    if (sentence)
        LocalFree(sentence);
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    // System sentences end in a line break, by now spaces: "Access is denied." with code 5 becomes
    // "Access is denied. (error 5)", and a code without a sentence gives "(error 5)".
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.empty())
        text += ' ';
    return text + "(error " + std::to_string(error) + ")";
}

} // namespace win32

#endif
