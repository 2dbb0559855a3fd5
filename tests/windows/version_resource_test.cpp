// What Windows shows in each program's properties (Explorer's Details tab),
// read as Explorer reads it: from the version resource of the built .exe.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// A value of the resource's one string table (US English, Unicode), empty
// when the program has none.
std::string VersionValue(const std::string& strProgram, const std::string& strName)
{
    DWORD nHandle = 0;
    const DWORD nSize = ::GetFileVersionInfoSizeA(strProgram.c_str(), &nHandle);
    if (nSize == 0)
        return {};
    std::vector<char> data(nSize);
    if (!::GetFileVersionInfoA(strProgram.c_str(), 0, nSize, data.data()))
        return {};
    char* pszValue = nullptr;
    UINT nLength = 0;
    const std::string strPath = "\\StringFileInfo\\040904b0\\" + strName;
    if (!::VerQueryValueA(data.data(), strPath.c_str(), reinterpret_cast<void**>(&pszValue), &nLength) || nLength == 0)
        return {};
    return pszValue;
}

}  // namespace

TEST(WindowsPrograms, EachNamesItsMakerCopyrightProductAndVersionInItsProperties)
{
    for (const char* szProgram : {ZVK_UPDATE, ZVK_UPDATER}) {
        SCOPED_TRACE(szProgram);
        for (const char* szName : {"CompanyName", "LegalCopyright", "ProductName", "ProductVersion", "FileDescription",
                                   "FileVersion", "OriginalFilename"})
            EXPECT_NE(VersionValue(szProgram, szName), "") << szName;
        EXPECT_NE(VersionValue(szProgram, "LegalCopyright").find(VersionValue(szProgram, "CompanyName")),
                  std::string::npos);
    }
}
