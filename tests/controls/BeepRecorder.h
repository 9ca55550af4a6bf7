// Catches this program's calls of MessageBeep while the object lives: a test cannot hear
// a beep, so the import table entry is pointed at a recorder for that time.
#pragma once

#include "ImportHook.h"

#include <windows.h>

#include <vector>

namespace controltests {

class BeepRecorder
{
public:
    BeepRecorder();

    bool Installed() const { return m_hook.Installed(); }
    // The uType of each call, oldest first.
    const std::vector<UINT>& Beeps() const;

private:
    testsupport::ImportHook m_hook;
};

}  // namespace controltests
