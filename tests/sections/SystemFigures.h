// Checks of the system section's platform figures against what the test itself reads.
#pragma once

#include <string>
#include <vector>

// lines: the section's eleven lines. The processor line must equal GetSystemInfo's
// figures and the totals GlobalMemoryStatus's; loads and free figures may differ by the
// tolerances (percent, MiB) since memory moves between two queries.
void ExpectPlatformFigures(const std::vector<std::string>& lines, long nLoadTolerance, long nFreeTolerance,
                           long nAddressTolerance);
