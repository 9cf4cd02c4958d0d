// velmora.exe opened as a data file: its icon group, version block and manifest, and its PE header.

#include "WindowsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>

namespace {

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = wintest::buildFolder() + L"\\velmora.exe";
        // Opened as data, the program's resources can be read without running any of its code.
        module_ =
            LoadLibraryExW(file_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_TRUE(module_) << win32::systemErrorText(GetLastError());
    }
    // GoogleTest calls this even after the assertion in SetUp has failed, when there is no handle
    // to free.
    void TearDown() override {
        if (module_)
            FreeLibrary(module_);
    }

    // The bytes of one resource, empty when there is none.
    std::string_view resource(LPCWSTR type, LPCWSTR name) const {
        // FindResourceW takes the name before the type, the reverse of this method's own order.
        const HRSRC found = FindResourceW(module_, name, type);
        if (!found)
            return {};
        const HGLOBAL loaded = LoadResource(module_, found);
        // The view points into the mapped file and is not copied: it is valid until TearDown frees
        // the module, and no NUL has to follow it.
        return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found)};
    }

    std::wstring file_;
    HMODULE module_ = nullptr;
};

#pragma pack(push, 2)
// The icon group's header and its entries, as the resource compiler lays them out.
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
// Takes 14 bytes. With default alignment the DWORD would pad it to 16, and every entry after the
// first would be read from the wrong place.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitsPerPixel;
    DWORD bytes;
    // Identifier of the RT_ICON resource that holds this entry's image.
    WORD id;
};
#pragma pack(pop)

TEST_F(ResourcesTest, IconGroup101HoldsTheSevenSizesAt32BitsPerPixel) {
    const std::string_view group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    // The size is checked before the bytes are read as a header, and again below before they are
    // read as entries.
    ASSERT_GE(group.size(), sizeof(IconGroupHeader));
    const auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
    EXPECT_EQ(header->type, 1);
    ASSERT_EQ(header->count, 7);
    // The header takes 6 bytes and the entries 7 * 14, so the group has to be exactly 104 bytes.
    ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + 7 * sizeof(IconGroupEntry));

    std::set<int> sizes;
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(group.data() + sizeof(IconGroupHeader));
    for (int i = 0; i < 7; ++i) {
        const IconGroupEntry& entry = entries[i];
        // 0 stands for 256.
        const int size = entry.width == 0 ? 256 : entry.width;
        // The set ignores the order of the entries, but a size that occurs twice leaves it with
        // fewer than seven members, and the comparison after the loop fails.
        sizes.insert(size);
        EXPECT_EQ(entry.height, entry.width);
        EXPECT_EQ(entry.bitsPerPixel, 32) << size;
        // Each image is there, whole.
        EXPECT_EQ(resource(RT_ICON, MAKEINTRESOURCEW(entry.id)).size(), entry.bytes) << size;
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
}

TEST_F(ResourcesTest, VersionBlockNamesTheProgramAndItsVersion) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file_.c_str(), &ignored);
    ASSERT_GT(size, 0u) << win32::systemErrorText(GetLastError());
    // VerQueryValueW hands out pointers into this buffer, so it has to outlive both the fixed
    // block and the strings read below.
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(file_.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    ASSERT_EQ(fixedSize, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00020003u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00020003u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::pair<const wchar_t*, const char*> strings[] = {
        {L"ProductName", "Velmora"},   {L"FileDescription", "Velmora"},      {L"CompanyName", "Velmora"},
        {L"InternalName", "velmora"},  {L"OriginalFilename", "velmora.exe"}, {L"FileVersion", "1.0.2+3"},
        {L"ProductVersion", "1.0.2+3"}};
    for (const auto& [name, expected] : strings) {
        wchar_t* value = nullptr;
        UINT length = 0;
        // The strings are looked up in this one language and code page table; the same names under
        // another table would not be found.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        ASSERT_TRUE(VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            << win32::Utf16ToUtf8(name);
        EXPECT_EQ(win32::Utf16ToUtf8(value), expected) << win32::Utf16ToUtf8(name);
    }
}

BOOL CALLBACK countLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR count) {
    // The enumeration functions pass one integer through to their callbacks, so it carries the
    // address of the test's counter.
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BOOL CALLBACK countManifests(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR count) {
    // Two manifests may share a name in different languages: each language is one manifest.
    EnumResourceLanguagesW(module, type, name, countLanguage, count);
    // TRUE keeps the enumeration going; stopping at the first name would hide a second manifest.
    return TRUE;
}

TEST_F(ResourcesTest, HoldsExactlyOneManifestAskingForTheInvokersRightsAndPerMonitorDpi) {
    int manifests = 0;
    EnumResourceNamesW(module_, RT_MANIFEST, countManifests, reinterpret_cast<LONG_PTR>(&manifests));
    ASSERT_EQ(manifests, 1);

    // The count alone does not settle the identifier: a single manifest under another number would
    // come back empty here.
    const std::string_view manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "the manifest is not the one the loader reads (identifier 1)";
    // The parts are compared as plain text, so another order of attributes or other spacing in the
    // manifest fails the test even if the meaning is the same.
    for (const char* part :
         {"<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>", ">PerMonitorV2</dpiAwareness>",
          "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"})
        EXPECT_NE(manifest.find(part), std::string_view::npos) << part;
}

TEST_F(ResourcesTest, IsASixtyFourBitWindowsGuiProgram) {
    const std::string bytes = wintest::readFile(file_);
    // The DOS header takes 0x40 bytes and has to be there in full before its fields are read; the
    // offset it holds is then checked against the file's size before the PE headers are.
    ASSERT_GT(bytes.size(), 0x40u);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    ASSERT_LT(static_cast<std::size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64), bytes.size());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
    EXPECT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    // With this subsystem Windows opens no console window for the program.
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

} // namespace
