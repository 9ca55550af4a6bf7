/*
 * Writes test classes under HKEY_CLASSES_ROOT and undoes them on destruction. The constructor
 * notes whether ".htm" exists and its default value, so it must run before the first write. The
 * Register methods go through SetDefault and SetDefaultBytes, which note each top-level key for
 * the destructor to delete; ".htm" is restored separately from the saved state.
 */
#include "ClassesRegistry.h"

#include <algorithm>

namespace controltests {

const char* const ClassesRegistry::kHtmClass = "TolvaneTests.LinkFallback";

ClassesRegistry::ClassesRegistry()
{
    HKEY hKey = nullptr;
    m_bHtmExisted = RegOpenKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, KEY_QUERY_VALUE, &hKey) == ERROR_SUCCESS;
    if (m_bHtmExisted)
    {
        char szValue[1024] = {};
        // One byte is held back so that the text stays terminated even if the stored value is not.
        DWORD cbValue = sizeof(szValue) - 1;
        m_bHtmHadValue = RegQueryValueExA(hKey, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(szValue), &cbValue) == ERROR_SUCCESS;
        m_htmValue = szValue;
        RegCloseKey(hKey);
    }
}

ClassesRegistry::~ClassesRegistry()
{
    for (const std::string& key : m_createdKeys)
        RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    if (!m_bHtmExisted)
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ".htm");
    else
    {
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, KEY_SET_VALUE, &hKey) == ERROR_SUCCESS)
        {
            if (m_bHtmHadValue)
                RegSetValueExA(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(m_htmValue.c_str()),
                               static_cast<DWORD>(m_htmValue.size() + 1));
            else
                RegDeleteValueA(hKey, nullptr);
            RegCloseKey(hKey);
        }
    }
}

// Notes the top-level key for deletion by the destructor, once only: "a\\shell\\open" is noted as
// "a", and a key without a backslash as itself.
void ClassesRegistry::Forget(const std::string& subKey)
{
    std::string top = subKey.substr(0, subKey.find('\\'));
    if (top != ".htm" && std::find(m_createdKeys.begin(), m_createdKeys.end(), top) == m_createdKeys.end())
        m_createdKeys.push_back(top);
}

void ClassesRegistry::SetDefaultBytes(const std::string& subKey, const std::string& bytes)
{
    Forget(subKey);
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    RegCloseKey(hKey);
}

void ClassesRegistry::SetDefault(const std::string& subKey, const std::string& value)
{
    // The terminator is counted in, as REG_SZ data should include it; SetDefaultBytes itself adds
    // nothing.
    SetDefaultBytes(subKey, std::string(value.c_str(), value.size() + 1));
}

void ClassesRegistry::RegisterHtmClassWithoutCommand()
{
    SetDefault(".htm", kHtmClass);
    SetDefault(kHtmClass, "Link fallback of the control tests");
    // Removes a command left by an earlier RegisterHtmCommand on the same object.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string(kHtmClass) + "\\shell").c_str());
}

void ClassesRegistry::RegisterHtmCommand(const std::string& command)
{
    // Has to come first, because it deletes the shell subtree that the next line writes into.
    RegisterHtmClassWithoutCommand();
    SetDefault(std::string(kHtmClass) + "\\shell\\open\\command", command);
}

void ClassesRegistry::RegisterUrlScheme(const std::string& scheme, const std::string& command)
{
    SetDefault(scheme, "URL:" + scheme);
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, scheme.c_str(), 0, KEY_SET_VALUE, &hKey) == ERROR_SUCCESS)
    {
        // The presence of this value marks the key as a URL scheme for the shell.
        RegSetValueExA(hKey, "URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
        RegCloseKey(hKey);
    }
    SetDefault(scheme + "\\shell\\open\\command", command);
}

}  // namespace controltests
