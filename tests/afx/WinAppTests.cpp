// The application object: profile strings in the registry, icons, and the Help command.
#include "afxwin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ReadUserValue(const char* pszKey, const char* pszValue)
{
    char szData[256] = "";
    DWORD cbData = sizeof(szData) - 1;
    DWORD dwType = 0;
    HKEY hKey = NULL;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, pszKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return "<no key>";
    LONG lResult = ::RegQueryValueExA(hKey, pszValue, NULL, &dwType, (BYTE*)szData, &cbData);
    ::RegCloseKey(hKey);
    if (lResult != ERROR_SUCCESS)
        return "<no value>";
    return dwType == REG_SZ ? std::string(szData) : "<not a string>";
}

}  // namespace

TEST(AfxWinApp, ProfileStringsGoUnderTheRegistryKeyAndAppName)
{
    const char* pszSection = "Software\\AfxTestCompany\\afx_lifecycle_tests\\Program";
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\AfxTestCompany");
    CWinApp app;
    // Without a registry key there is nowhere to write: the program has no profile file.
    EXPECT_FALSE(app.WriteProfileString("Program", "StartTime", "early"));
    app.SetRegistryKey("AfxTestCompany");
    EXPECT_STREQ(app.m_pszRegistryKey, "AfxTestCompany");
    EXPECT_STREQ(app.m_pszProfileName, "afx_lifecycle_tests");
    EXPECT_EQ(ReadUserValue(pszSection, "StartTime"), "<no key>");

    EXPECT_TRUE(app.WriteProfileString("Program", "StartTime", "Wed Mar 05 14:07:09 2008"));
    EXPECT_EQ(ReadUserValue(pszSection, "StartTime"), "Wed Mar 05 14:07:09 2008");
    EXPECT_TRUE(app.WriteProfileString("Program", "StartTime", "again"));
    EXPECT_EQ(ReadUserValue(pszSection, "StartTime"), "again");
    EXPECT_TRUE(app.WriteProfileString("Program", "Other", ""));
    EXPECT_EQ(ReadUserValue(pszSection, "Other"), "");

    // Nothing is deleted: a missing entry or value is refused and the profile stays.
    EXPECT_FALSE(app.WriteProfileString("Program", "StartTime", NULL));
    EXPECT_FALSE(app.WriteProfileString("Program", NULL, "value"));
    EXPECT_FALSE(app.WriteProfileString(NULL, "StartTime", "value"));
    EXPECT_EQ(ReadUserValue(pszSection, "StartTime"), "again");
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\AfxTestCompany");
}

TEST(AfxWinApp, LoadIconOfAMissingResourceIsNull)
{
    CWinApp app;
    EXPECT_EQ(app.LoadIcon(128), nullptr);
}

namespace {

// An application map as programs write it: Help handled by the framework's OnHelp.
class HelpApp : public CWinApp
{
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HelpApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

}  // namespace

TEST(AfxWinApp, HelpCommandReachesTheFrameworksOnHelp)
{
    EXPECT_EQ(ID_HELP, 57670);
    HelpApp app;
    EXPECT_TRUE(app.OnCmdMsg(ID_HELP, 0));
    CWinApp plain;
    EXPECT_FALSE(plain.OnCmdMsg(ID_HELP, 0));
}
