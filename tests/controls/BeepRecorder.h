// Catches this program's calls of MessageBeep while the object lives: a test cannot hear
// a beep, so the import table entry is pointed at a recorder for that time.
#pragma once

#include <windows.h>

#include <vector>

namespace controltests {

class BeepRecorder
{
public:
    BeepRecorder();
    ~BeepRecorder();
    BeepRecorder(const BeepRecorder&) = delete;
    BeepRecorder& operator=(const BeepRecorder&) = delete;

    bool Installed() const { return m_pSlot != nullptr; }
    // The uType of each call, oldest first.
    const std::vector<UINT>& Beeps() const;

private:
    void** m_pSlot;
    void* m_pOriginal;
};

}  // namespace controltests
