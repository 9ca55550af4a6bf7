/*
 * Points this program's MessageBeep import at a function that stores each uType in one shared
 * list, emptied whenever a recorder is constructed.
 */
#include "BeepRecorder.h"

namespace controltests {

namespace {

std::vector<UINT> g_beeps;

BOOL WINAPI RecordBeep(UINT uType)
{
    g_beeps.push_back(uType);
    return TRUE;
}

}  // namespace

BeepRecorder::BeepRecorder()
    : m_hook("user32.dll", "MessageBeep", reinterpret_cast<void*>(&RecordBeep))
{
    g_beeps.clear();
}

const std::vector<UINT>& BeepRecorder::Beeps() const
{
    return g_beeps;
}

}  // namespace controltests
