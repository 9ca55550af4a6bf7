#include "Profile.h"

#include "AppSession.h"

#include <windows.h>

namespace apptest {
namespace {
// The framework names the program's key after its executable: TolvaneTest64 for the x64 one.
std::string KeyOf(const std::string& section)
{
    return "Software\\Quennel\\" + kProgramName + "\\" + section;
}
}  // namespace

std::string ReadProfileString(const std::string& section, const std::string& entry, bool* pFound)
{
    char szValue[1024] = {};
    // One byte is held back, so the zeroed last byte ends a value stored without its terminator;
    // data over 1023 bytes fails the query and counts as not found.
    DWORD cbValue = sizeof(szValue) - 1;
    DWORD dwType = 0;
    HKEY hKey = NULL;
    bool bFound = RegOpenKeyExA(HKEY_CURRENT_USER, KeyOf(section).c_str(), 0, KEY_READ, &hKey) == ERROR_SUCCESS;
    if (bFound) {
        bFound = RegQueryValueExA(hKey, entry.c_str(), NULL, &dwType, reinterpret_cast<BYTE*>(szValue), &cbValue) ==
                     ERROR_SUCCESS && dwType == REG_SZ;
        RegCloseKey(hKey);
    }
    if (pFound)
        *pFound = bFound;
    return bFound ? std::string(szValue) : std::string();
}

void WriteProfileString(const std::string& section, const std::string& entry, const std::string& value)
{
    HKEY hKey = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyOf(section).c_str(), 0, NULL, 0, KEY_WRITE, NULL, &hKey, NULL) !=
        ERROR_SUCCESS)
        return;
    // The size counts the terminator: "abc" is stored as 4 bytes.
    RegSetValueExA(hKey, entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(hKey);
}

}  // namespace apptest
