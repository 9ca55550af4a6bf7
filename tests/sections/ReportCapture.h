// Runs a report writer against a real file and gives back the text it wrote, as the
// crash report would hold it (the report buffer flushed at the end).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

std::string CaptureReport(const std::function<void(HANDLE)>& write);

// The text cut into lines at "\r\n" (the line ends dropped; a text ending in "\r\n"
// gives no empty last line).
std::vector<std::string> SplitLines(const std::string& text);
