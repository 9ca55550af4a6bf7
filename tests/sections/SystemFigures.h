// Checks of the system section's platform figures against what the test itself reads,
// against each other, and against the machine's memory as Linux reports it.
#pragma once

#include <string>
#include <vector>

// lines: the section's eleven lines. The processor line must equal GetSystemInfo's
// figures and the totals GlobalMemoryStatusEx's; loads and free figures may differ by the
// tolerances (percent, MiB) since memory moves between two queries. The memory lines of
// one report must agree with each other, and the physical memory with /proc/meminfo's
// MemTotal, read through Wine's drive Z:.
void ExpectPlatformFigures(const std::vector<std::string>& lines, long nLoadTolerance, long nFreeTolerance,
                           long nAddressTolerance);
