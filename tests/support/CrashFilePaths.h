// Where a program run with a given temporary folder leaves its crash files, from the
// crash library's own names: "<temp>\Pendrel\Crash", its ErrorLog.txt and Crash.dmp.
#pragma once

#include "CrashFolder.h"

#include <string>

namespace testsupport {

inline std::string CrashFolderBelow(const std::string& tempFolder)
{
    return tempFolder + "\\" + kCrashFolderName + "\\" + kCrashSubfolderName;
}

inline std::string ReportPathBelow(const std::string& tempFolder)
{
    return CrashFolderBelow(tempFolder) + "\\" + kReportFileName;
}

inline std::string DumpPathBelow(const std::string& tempFolder)
{
    return CrashFolderBelow(tempFolder) + "\\" + kDumpFileName;
}

}  // namespace testsupport
