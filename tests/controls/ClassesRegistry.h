// Test registrations in the class store that the link fallback reads: a ".htm" file
// class with its open command, and a URL scheme that the shell opens. Everything written
// is put back as it was when the object goes.
//
// Written through HKEY_CLASSES_ROOT: Wine's view of it does not include the per-user
// classes under HKCU\Software\Classes, and the tests run in the build's own Wine prefix.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace controltests {

class ClassesRegistry
{
public:
    ClassesRegistry();
    ~ClassesRegistry();
    ClassesRegistry(const ClassesRegistry&) = delete;
    ClassesRegistry& operator=(const ClassesRegistry&) = delete;

    // ".htm" names the class, whose shell\open\command default value is the command.
    void RegisterHtmCommand(const std::string& command);
    // ".htm" names the class, which has no open command.
    void RegisterHtmClassWithoutCommand();
    // The raw bytes of the default value of a test key below the class store.
    void SetDefaultBytes(const std::string& subKey, const std::string& bytes);
    // "scheme:..." URLs open with the command.
    void RegisterUrlScheme(const std::string& scheme, const std::string& command);

    static const char* const kHtmClass;

private:
    void SetDefault(const std::string& subKey, const std::string& value);
    void Forget(const std::string& subKey);

    bool m_bHtmExisted = false;
    bool m_bHtmHadValue = false;
    std::string m_htmValue;
    std::vector<std::string> m_createdKeys;
};

}  // namespace controltests
