// What Explorer shows of the two programs: the version information under
// Properties > Details and the icon. Read back from the built executables
// with the same calls Explorer uses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

namespace fs = std::filesystem;

namespace {

// The programs are found through TALVIRON_PROGRAM_DIR, else beside the test.
fs::path programFolder() {
    if (const wchar_t* dir = _wgetenv(L"TALVIRON_PROGRAM_DIR"); dir && *dir)
        return dir;
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return fs::path(self).parent_path();
}

std::wstring versionString(const fs::path& program, const wchar_t* name) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0)
        return L"<no version information>";
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(program.c_str(), 0, size, data.data()))
        return L"<unreadable version information>";
    const std::wstring key = std::wstring(L"\\StringFileInfo\\042204B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), key.c_str(), &value, &length) || length == 0)
        return L"<missing>";
    return std::wstring(static_cast<const wchar_t*>(value));
}

std::wstring wide(const std::string& utf8) {
    std::wstring out(utf8.size(), L'\0');
    out.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                       out.data(), static_cast<int>(out.size()))));
    return out;
}

struct Program {
    const char* file;
    const wchar_t* description;
};

class ProgramResources : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramResources, NameVersionDescriptionAndIcon) {
    const fs::path program = programFolder() / GetParam().file;
    ASSERT_TRUE(fs::exists(program)) << program.string();

    EXPECT_EQ(versionString(program, L"ProductName"), L"TALVIRON");
    EXPECT_EQ(versionString(program, L"ProductVersion"), wide(TALVIRON_VERSION));
    EXPECT_EQ(versionString(program, L"FileVersion"), wide(TALVIRON_VERSION));
    EXPECT_EQ(versionString(program, L"OriginalFilename"), wide(GetParam().file));
    EXPECT_EQ(versionString(program, L"FileDescription"), GetParam().description);

    // The first icon of the file is what Explorer and the taskbar show.
    EXPECT_EQ(ExtractIconExW(program.c_str(), -1, nullptr, nullptr, 0), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramResources,
    ::testing::Values(
        Program{TALVIRON_WINDOW_EXE, L"Експорт учнів з ВЕЛІНОР для сервісу документів про освіту"},
        Program{TALVIRON_EXPORT_EXE, L"Експорт учнів з ВЕЛІНОР без вікна, для сценаріїв і планувальника"}));

}  // namespace
