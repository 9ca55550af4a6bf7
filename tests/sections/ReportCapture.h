// Runs a report writer against a real file and gives back the text it wrote, as the
// crash report would hold it (the report buffer flushed at the end).
#pragma once

#include "TestFiles.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

std::string CaptureReport(const std::function<void(HANDLE)>& write);

using testsupport::SplitLines;
