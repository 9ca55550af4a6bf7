// The program's profile values in the registry of the test's Wine prefix.
#pragma once

#include <string>

namespace apptest {

// HKCU\Software\Quennel\TolvaneTest\<section>, value <entry>; pFound tells whether it exists.
std::string ReadProfileString(const std::string& section, const std::string& entry, bool* pFound = nullptr);
void WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);

}  // namespace apptest
