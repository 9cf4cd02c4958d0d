// velmora.exe as a user starts it, with the stub module: the arguments it hands over, where it looks
// for the module, and its exit codes.

#include "WindowsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>

namespace {

using wintest::Finished;

// Uses the same conversion as the stub module applies to its own path, so expected and recorded
// paths can be compared byte for byte.
std::string utf8(const std::wstring& text) {
    return win32::Utf16ToUtf8(text.c_str());
}

// What the stub module wrote: its own file, the program path, then the arguments.
struct Record {
    // Tells apart several copies of the same stub, which otherwise behave alike.
    std::string module;
    std::string program;
    std::vector<std::string> arguments;
};

// Gives nothing when the file is absent or holds fewer than two complete texts, so callers have to
// check the result before they use it.
std::optional<Record> readRecord(const std::wstring& file) {
    // The stub creates the file only once its entry point is called, so a missing file is the sign
    // that the module did not run.
    if (!wintest::exists(file))
        return std::nullopt;
    const std::string bytes = wintest::readFile(file);
    std::vector<std::string> texts;
    std::size_t start = 0;
    // Each text ends at its own NUL, so two NULs in a row are an empty argument: "m\0p\0\0" gives
    // "m", "p" and "". Bytes after the last NUL are not taken as a text.
    for (std::size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
        texts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    // The module and program paths come first in a record; with fewer texts, begin() + 2 below
    // would point past the end.
    if (texts.size() < 2)
        return std::nullopt;
    return Record{texts[0], texts[1], std::vector<std::string>(texts.begin() + 2, texts.end())};
}

// velmora.exe alone in a folder with a non-ASCII name; the stub records into a file of the test's own.
class HostProgramTest : public ::testing::Test {
protected:
    // Leaves the data folder empty on purpose: each test puts its own module there, or none at
    // all. The folders come first because the program is copied into one of them.
    void SetUp() override {
        bin_ = temp_.file(L"Velmora Zo\u00EB \u5317\u4EAC");
        wintest::makeFolders(bin_ + L"\\data");
        wintest::copyFile(wintest::buildFolder() + L"\\velmora.exe", program());
    }

    std::wstring program() const { return bin_ + L"\\velmora.exe"; }
    std::wstring module() const { return bin_ + L"\\data\\app.so"; }
    // Lies outside the program's folder and the other working folder, so it can be checked no
    // matter where the program was started.
    std::wstring record() const { return temp_.file(L"record"); }
    std::wstring elsewhere() const { return temp_.file(L"elsewhere"); }

    // Takes the target path, so that a test can place the stub beside the program, in another
    // folder, or both. The target's folder has to exist already.
    void installStub(const std::wstring& module) {
        wintest::copyFile(wintest::buildFolder() + L"\\data\\app.so", module);
    }

    // Runs the copied program to its end and returns its exit code and output. The environment is
    // taken by value because the record's path is added to it for each run.
    Finished start(const std::wstring& arguments, const std::wstring& workingFolder,
                   std::vector<std::pair<std::wstring, std::wstring>> environment = {}) {
        environment.emplace_back(L"VELMORA_STUB_RECORD", record());
        // The program's folder has spaces in its name, so the path needs quotes to stay one
        // argument. The caller's text follows untouched, as its quoting is part of what the tests
        // check.
        std::wstring line = L"\"" + program() + L"\"";
        if (!arguments.empty())
            line += L" " + arguments;
        return wintest::run(program(), line, workingFolder, environment);
    }

    wintest::TempFolder temp_;
    std::wstring bin_;
};

// The raw text put after the program path, and the UTF-8 arguments the module should get from it.
struct Arguments {
    const char* name;
    std::wstring commandLine;
    std::vector<std::string> received;
};

void PrintTo(const Arguments& arguments, std::ostream* out) {
    *out << arguments.name;
}

// Takes the parameter through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class HostArgumentsTest : public HostProgramTest, public ::testing::WithParamInterface<Arguments> {};

TEST_P(HostArgumentsTest, ReachTheModuleInOrderAsUtf8WithoutTheProgramPath) {
    installStub(module());
    const Finished finished = start(GetParam().commandLine, bin_);
    ASSERT_EQ(finished.exitCode, 0u) << finished.standardError;

    const std::optional<Record> received = readRecord(record());
    // Stops here when there is no record, since the lines below read through the optional.
    ASSERT_TRUE(received);
    EXPECT_EQ(received->arguments, GetParam().received);
    EXPECT_EQ(received->program, utf8(program()));
    EXPECT_EQ(received->module, utf8(module()));
    EXPECT_EQ(finished.standardError, "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, HostArgumentsTest,
    ::testing::Values(
        Arguments{"None", L"", {}}, Arguments{"Two", L"first second", {"first", "second"}},
        Arguments{"QuotedAndEmpty", L"\"two words\" \"\" last", {"two words", "", "last"}},
        Arguments{"NonAscii",
                  L"Zo\u00EB \u5317\u4EAC \xD83D\xDE00",
                  {"Zo\xC3\xAB", "\xE5\x8C\x97\xE4\xBA\xAC", "\xF0\x9F\x98\x80"}},
        Arguments{"Backslashes", L"C:\\data\\ \"say \\\"hi\\\"\"", {"C:\\data\\", "say \"hi\""}},
        // The program does not read the toolkit's options: they reach the module like any other text.
        Arguments{"ToolkitOptions",
                  L"-platform offscreen -platformpluginpath C:\\plugins -style fusion",
                  {"-platform", "offscreen", "-platformpluginpath", "C:\\plugins", "-style", "fusion"}}),
    [](const ::testing::TestParamInfo<Arguments>& info) { return std::string(info.param.name); });

TEST_F(HostProgramTest, LoadsTheModuleBesideItselfFromAnyWorkingFolder) {
    installStub(module());
    wintest::makeFolders(elsewhere() + L"\\data");
    // A second copy of the same stub: it would also answer 0, so only the module path in the
    // record shows which one was loaded.
    installStub(elsewhere() + L"\\data\\app.so");

    const Finished finished = start(L"", elsewhere());

    ASSERT_EQ(finished.exitCode, 0u) << finished.standardError;
    const std::optional<Record> received = readRecord(record());
    ASSERT_TRUE(received);
    EXPECT_EQ(received->module, utf8(module()));
}

// No module lies beside the program here, so any fallback to the working folder would succeed,
// leave a record and exit with 0.
TEST_F(HostProgramTest, NeverLoadsAModulePlantedInTheWorkingFolder) {
    wintest::makeFolders(elsewhere() + L"\\data");
    installStub(elsewhere() + L"\\data\\app.so");

    const Finished finished = start(L"", elsewhere());

    EXPECT_EQ(finished.exitCode, 1u);
    EXPECT_FALSE(wintest::exists(record())) << "the planted module ran";
    // A match at position 0 means the message starts with this text and names the path beside the
    // program. The reason after the colon is left open.
    EXPECT_EQ(
        finished.standardError.find("velmora: cannot load the application module " + utf8(module()) + ": "),
        0u)
        << finished.standardError;
}

TEST_F(HostProgramTest, CallsTheModuleInASingleThreadedApartment) {
    installStub(module());
    const DWORD answer = start(L"", bin_, {{L"VELMORA_STUB_ANSWER", L"apartment"}}).exitCode;
    // The stub answers 100 plus the apartment type. Windows reports the first single-threaded
    // apartment of a process as the main one, so both types count; a multithreaded one, or the
    // stub's 99 for no COM, fails.
    EXPECT_TRUE(answer == 100 + APTTYPE_MAINSTA || answer == 100 + APTTYPE_STA) << answer;
}

TEST_F(HostProgramTest, EndsWithTheModulesExitCode) {
    installStub(module());
    EXPECT_EQ(start(L"", bin_).exitCode, 0u);
    // 3 differs from the 1 with which the program reports its own failures, so it can only have
    // come from the module.
    EXPECT_EQ(start(L"", bin_, {{L"VELMORA_STUB_ANSWER", L"3"}}).exitCode, 3u);
}

// One way for the module to fail, with what the error line should say about it.
struct BrokenModule {
    const char* name;
    // Puts (or leaves out) the module at its path.
    std::function<void(const std::wstring& module)> prepare;
    // Part of the reason the line gives; empty when any reason will do.
    std::string reason = "";
    // The module loads and reports that its window could not be made.
    bool windowFailed = false;
};

void PrintTo(const BrokenModule& module, std::ostream* out) {
    *out << module.name;
}

std::string stubBytes() {
    return wintest::readFile(wintest::buildFolder() + L"\\data\\app.so");
}

// The stub with the machine field of its PE header set to another processor's.
std::string stubForAnotherProcessor() {
    std::string bytes = stubBytes();
    // The offset of the PE header is stored at 0x3C, low byte first; its two low bytes serve for
    // offsets below 65536. The casts matter because char may be signed: 0x80 would otherwise widen
    // to a negative number and spoil the result.
    const std::size_t header =
        static_cast<unsigned char>(bytes[0x3C]) | static_cast<unsigned char>(bytes[0x3D]) << 8;
    const unsigned short arm64 = 0xAA64;
    // The machine field follows the four-byte signature of the PE header and is stored low byte
    // first: 0x64, then 0xAA. The rest of the file stays as built, so the processor is the only
    // thing wrong with it.
    bytes[header + 4] = static_cast<char>(arm64 & 0xFF);
    bytes[header + 5] = static_cast<char>(arm64 >> 8);
    return bytes;
}

class HostRefusalTest : public HostProgramTest, public ::testing::WithParamInterface<BrokenModule> {};

TEST_P(HostRefusalTest, SaysSoInOneLineAndEndsWithCodeOne) {
    GetParam().prepare(module());
    std::vector<std::pair<std::wstring, std::wstring>> environment;
    // Makes the stub return moduleCouldNotOpenWindow, which the program has to turn into exit code
    // 1, the same code as for a module that does not load.
    if (GetParam().windowFailed)
        environment.emplace_back(L"VELMORA_STUB_ANSWER", L"window-failed");

    const Finished finished = start(L"", bin_, environment);

    EXPECT_EQ(finished.exitCode, 1u);
    const std::string& error = finished.standardError;
    // Together with the next check this means a single complete line: a line break inside the
    // reason would raise the count to 2.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_TRUE(error.ends_with("\n")) << error;
    const std::string told =
        GetParam().windowFailed
            ? "velmora: the application module " + utf8(module()) + " could not open its window"
            : "velmora: cannot load the application module " + utf8(module()) + ": ";
    EXPECT_EQ(error.find(told), 0u) << error;
    // An empty reason is found in any text, so the rows without one pass here.
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    EXPECT_EQ(finished.standardOutput, "");
}

// "Missing" does nothing because SetUp leaves the data folder empty, and "Folder" puts a directory
// where the file should be. "WindowNotMade" installs the intact stub: its failure comes from the
// environment variable, not from the file.
INSTANTIATE_TEST_SUITE_P(
    Modules, HostRefusalTest,
    ::testing::Values(
        BrokenModule{"Missing", [](const std::wstring&) {}},
        BrokenModule{"NotAModule",
                     [](const std::wstring& module) { wintest::writeFile(module, "not a module\r\n"); }},
        BrokenModule{
            "Truncated",
            [](const std::wstring& module) { wintest::writeFile(module, stubBytes().substr(0, 1024)); }},
        BrokenModule{
            "ForAnotherProcessor",
            [](const std::wstring& module) { wintest::writeFile(module, stubForAnotherProcessor()); }},
        BrokenModule{"Folder", [](const std::wstring& module) { wintest::makeFolders(module); },
                     "not a regular file"},
        BrokenModule{"WithoutEntryPoint",
                     [](const std::wstring& module) {
                         wintest::copyFile(wintest::buildFolder() + L"\\module_without_entry.dll", module);
                     },
                     "the entry point velmora_run is missing"},
        BrokenModule{"WindowNotMade",
                     [](const std::wstring& module) {
                         wintest::copyFile(wintest::buildFolder() + L"\\data\\app.so", module);
                     },
                     "", true}),
    [](const ::testing::TestParamInfo<BrokenModule>& info) { return std::string(info.param.name); });

} // namespace
