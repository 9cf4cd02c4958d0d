/*
 * Gives Windows tests scratch folders, child processes with captured output, and registry values
 * that are put back afterwards. run() ties most of it together: it makes a TempFolder for the
 * child's output files, sets the caller's variables just around CreateProcessW, waits, and reads
 * the files before the folder is removed. Cleanup rests on destructors, so an object must outlive
 * the work that needs it. Several helpers check with gtest's ASSERT macros, which leave the helper
 * but not the test that called it.
 */
#include "WindowsSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace wintest {

namespace {

// Works depth first, because RemoveDirectoryW takes only an empty folder. Results are not checked:
// for a missing folder the search yields no handle and the last call simply fails, so the
// TempFolder constructor may pass a path that does not exist.
void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // These entries stand for the folder itself and its parent; following them would
            // recurse without end or climb out of the tree.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        // An open search keeps a handle on the folder, so it is closed before the folder is
        // removed.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// An inheritable handle to a new file, for a child's standard stream.
HANDLE inheritableFile(const std::wstring& file, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Environment variables set for one run and put back after it.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::wstring, std::wstring>>& variables) {
        for (const auto& [name, value] : variables) {
            // Windows limits a value to 32767 characters, so the buffer holds the longest one and
            // its terminator.
            wchar_t old[32768];
            const DWORD length = GetEnvironmentVariableW(name.c_str(), old, 32768);
            old_.emplace_back(name, length > 0 ? std::optional<std::wstring>(old) : std::nullopt);
            SetEnvironmentVariableW(name.c_str(), value.c_str());
        }
    }
    ~ScopedEnvironment() {
        // A null value deletes the variable, which undoes one that did not exist before.
        for (const auto& [name, value] : old_)
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> old_;
};

} // namespace

std::wstring buildFolder() {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    std::wstring file(path, length);
    // Drops the program name and the backslash before it: C:\out\tests.exe gives C:\out.
    return file.substr(0, file.find_last_of(L'\\'));
}

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    // Tells apart the folders of one process, while the process id tells apart test programs
    // running at the same time.
    static int serial = 0;
    path_ = std::wstring(temp) + L"velmora-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++serial);
    // Process ids are reused, so a run that ended without its destructors may have left a folder
    // of this very name.
    removeTree(path_);
    makeFolders(path_);
}

TempFolder::~TempFolder() {
    removeTree(path_);
}

void makeFolders(const std::wstring& folder) {
    // The recursion stops below the drive: in C:\a the last backslash is at index 2, so "C:" is
    // not tried, while C:\a\b has it at 4 and makes C:\a first.
    const std::size_t parent = folder.find_last_of(L'\\');
    if (parent != std::wstring::npos && parent > 2 && !exists(folder.substr(0, parent)))
        makeFolders(folder.substr(0, parent));
    // Fails when the folder is already there, which is fine; the check below therefore looks for
    // the folder and not at this result.
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(exists(folder)) << win32::Utf16ToUtf8(folder.c_str());
}

void copyFile(const std::wstring& from, const std::wstring& to) {
    ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE))
        << win32::Utf16ToUtf8(from.c_str()) << " -> " << win32::Utf16ToUtf8(to.c_str());
}

std::string readFile(const std::wstring& file) {
    // Binary mode keeps \r\n as the program wrote it. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::wstring& file, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(file), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << win32::Utf16ToUtf8(file.c_str());
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Finished run(const std::wstring& program, const std::wstring& commandLine, const std::wstring& workingFolder,
             const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
    Finished finished;
    TempFolder streams;
    // Reading from NUL ends at once, so a child that reads its standard input does not wait for a
    // keyboard.
    const HANDLE input = inheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE output = inheritableFile(streams.file(L"out"), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE error = inheritableFile(streams.file(L"err"), GENERIC_WRITE, CREATE_ALWAYS);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets a copy that can be changed.
    std::wstring line = commandLine;
    BOOL started = FALSE;
    {
        // The child receives a copy of this process's environment when it is created, so the
        // variables need to last only until the call returns.
        const ScopedEnvironment scoped(environment);
        started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 workingFolder.c_str(), &startup, &process);
    }
    // The child has inherited handles of its own; these copies are of no more use here whether it
    // started or not.
    CloseHandle(input);
    CloseHandle(output);
    CloseHandle(error);
    EXPECT_TRUE(started) << win32::systemErrorText(GetLastError());
    // There are no process handles to wait on or close. The result then shows exit code 0 and no
    // output, so only the failed expectation tells it from a quiet success.
    if (!started)
        return finished;
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the program did not end";
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 255);
    GetExitCodeProcess(process.hProcess, &finished.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    finished.standardOutput = readFile(streams.file(L"out"));
    finished.standardError = readFile(streams.file(L"err"));
    return finished;
}

ScopedRegistryValue::ScopedRegistryValue(std::wstring key, std::wstring name)
    : key_(std::move(key))
    , name_(std::move(name)) {
    // The first query, without a buffer, asks for the size, and the second fetches the data.
    // RRF_NOEXPAND keeps the %NAME% parts of an expandable string, so the destructor writes back
    // the text that was stored and not its expansion.
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &oldType_,
                     nullptr, &size) == ERROR_SUCCESS) {
        oldData_.resize(size);
        existed_ = RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                                &oldType_, oldData_.data(), &size) == ERROR_SUCCESS;
        // The size asked for first can be larger than what was then copied, so the surplus is cut
        // off.
        oldData_.resize(size);
    }
}

ScopedRegistryValue::~ScopedRegistryValue() {
    if (existed_)
        set(oldType_, oldData_.data(), static_cast<DWORD>(oldData_.size()));
    else
        remove();
}

void ScopedRegistryValue::set(DWORD type, const void* data, DWORD size) {
    const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), type, data, size);
    ASSERT_EQ(status, ERROR_SUCCESS) << win32::systemErrorText(static_cast<DWORD>(status));
}

void ScopedRegistryValue::remove() {
    // A value that is already gone counts as removed, so the destructor can call this even when
    // the test never set one.
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str());
    ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND)
        << win32::systemErrorText(static_cast<DWORD>(status));
}

} // namespace wintest
