// Checks of the system section's platform figures against what the test itself reads,
// against each other, and against the machine's memory as Linux reports it.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The lowest and highest memory figures seen while a report was being made: other
// programs on the machine move them, so a report's figure is checked against what was
// seen around the moment it was read, not against one later query.
struct MemoryRange {
    DWORDLONG nLowAvailPhys = ~0ull, nHighAvailPhys = 0;
    DWORDLONG nLowAvailPageFile = ~0ull, nHighAvailPageFile = 0;
    long nLowLoad = 100, nHighLoad = 0;
    void Add(const MEMORYSTATUSEX& memory);
};

// Samples GlobalMemoryStatusEx every few milliseconds from construction to Stop().
class MemorySampler {
public:
    MemorySampler();
    ~MemorySampler();
    MemorySampler(const MemorySampler&) = delete;
    MemorySampler& operator=(const MemorySampler&) = delete;

    const MemoryRange& Stop();

private:
    MemoryRange m_range;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

// lines: the section's eleven lines. The processor line must equal GetSystemInfo's
// figures and the totals GlobalMemoryStatusEx's; loads and free figures must lie within
// the range seen, widened by the tolerances (percent, MiB) for what moved between two
// samples. The memory lines of one report must agree with each other, and the physical
// memory with /proc/meminfo's MemTotal, read through Wine's drive Z:.
void ExpectPlatformFigures(const std::vector<std::string>& lines, const MemoryRange& seen, long nLoadTolerance,
                           long nFreeTolerance, long nAddressTolerance);
