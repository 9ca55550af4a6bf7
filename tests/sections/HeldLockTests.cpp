// The module list while another thread holds a lock of the process: the heap's (every
// allocation waits) or the environment block's. The writing thread may use nothing that
// waits for them; the test gives up after 30 s instead of hanging.
#include "ImageVersion.h"
#include "LoadedImages.h"
#include "ModuleList.h"
#include "ModuleReport.h"
#include "ReportCapture.h"
#include "ReportOutput.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
void NTAPI RtlAcquirePebLock(void);
void NTAPI RtlReleasePebLock(void);
}

namespace {

const DWORD kGiveUpMs = 30000;
const int kMaxImages = 256;

// What the writing thread does and finds, in fixed storage: it must not allocate.
struct Work {
    HANDLE hRunning;
    HANDLE hGo;
    HANDLE hDone;
    HANDLE hReportFile;
    int nImages;
    const void* pBases[kMaxImages];
    char szPaths[kMaxImages][520];
    WCHAR szNtPaths[kMaxImages][530];
    ImageVersion versions[kMaxImages];
};

DWORD WINAPI WriteWhileHeld(void* pContext)
{
    Work* pWork = static_cast<Work*>(pContext);
    SetEvent(pWork->hRunning);
    WaitForSingleObject(pWork->hGo, INFINITE);
    for (int i = 0; i < pWork->nImages; ++i) {
        GetLoadedImagePath(pWork->pBases[i], pWork->szPaths[i], 520);
        GetLoadedImageNtPath(pWork->pBases[i], pWork->szNtPaths[i], 530);
        ReadImageVersion(pWork->pBases[i], &pWork->versions[i]);
    }
    WriteModuleList(pWork->hReportFile);
    ReportFlush(pWork->hReportFile);
    SetEvent(pWork->hDone);
    return 0;
}

struct Lock {
    void (*pfnTake)();
    void (*pfnLetGo)();
};

struct Holder {
    Lock lock;
    HANDLE hHeld;
    HANDLE hLetGo;
};

DWORD WINAPI HoldLock(void* pContext)
{
    Holder* pHolder = static_cast<Holder*>(pContext);
    pHolder->lock.pfnTake();
    SetEvent(pHolder->hHeld);
    WaitForSingleObject(pHolder->hLetGo, INFINITE);
    pHolder->lock.pfnLetGo();
    return 0;
}

// Runs the work on a thread that is running before the lock is taken (a new thread's
// start-up allocates, and Wine's ends only after CreateThread returned), while the holder
// keeps it. TRUE when the work ended within the bound.
BOOL RunWhileHeld(const Lock& lock, Work* pWork)
{
    Holder holder = {lock, CreateEventA(NULL, TRUE, FALSE, NULL), CreateEventA(NULL, TRUE, FALSE, NULL)};
    HANDLE hWriter = CreateThread(NULL, 0, WriteWhileHeld, pWork, 0, NULL);
    BOOL bRunning = WaitForSingleObject(pWork->hRunning, kGiveUpMs) == WAIT_OBJECT_0;
    HANDLE hHolder = CreateThread(NULL, 0, HoldLock, &holder, 0, NULL);
    // From here to the let-go, this thread only waits: the test framework allocates.
    BOOL bHeld = bRunning && WaitForSingleObject(holder.hHeld, kGiveUpMs) == WAIT_OBJECT_0;
    SetEvent(pWork->hGo);
    BOOL bDone = bHeld && WaitForSingleObject(pWork->hDone, kGiveUpMs) == WAIT_OBJECT_0;
    SetEvent(holder.hLetGo);
    WaitForSingleObject(hHolder, INFINITE);
    WaitForSingleObject(hWriter, INFINITE);
    CloseHandle(hHolder);
    CloseHandle(hWriter);
    CloseHandle(holder.hHeld);
    CloseHandle(holder.hLetGo);
    return bDone;
}

void CheckModuleListWhileHeld(const Lock& lock)
{
    static Work s_work;
    Work* pWork = &s_work;
    ZeroMemory(pWork, sizeof(*pWork));
    std::vector<LoadedImage> images = EnumerateImages();
    ASSERT_GE(images.size(), 5u);
    ASSERT_LE(images.size(), static_cast<size_t>(kMaxImages));
    pWork->nImages = static_cast<int>(images.size());
    for (size_t i = 0; i < images.size(); ++i)
        pWork->pBases[i] = reinterpret_cast<const void*>(images[i].dwBase);
    std::string path = testsupport::MakeFreshFolder("heldlock") + "\\report.txt";
    pWork->hReportFile =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, pWork->hReportFile);
    pWork->hRunning = CreateEventA(NULL, TRUE, FALSE, NULL);
    pWork->hGo = CreateEventA(NULL, TRUE, FALSE, NULL);
    pWork->hDone = CreateEventA(NULL, TRUE, FALSE, NULL);

    BOOL bDone = RunWhileHeld(lock, pWork);
    CloseHandle(pWork->hReportFile);
    CloseHandle(pWork->hRunning);
    CloseHandle(pWork->hGo);
    CloseHandle(pWork->hDone);
    ASSERT_TRUE(bDone) << "the module list did not end within 30 s with the lock held";

    for (int i = 0; i < pWork->nImages; ++i) {
        SCOPED_TRACE(images[i].path);
        EXPECT_EQ(images[i].path, pWork->szPaths[i]);
        EXPECT_EQ(images[i].path.size() + 4, lstrlenW(pWork->szNtPaths[i]));
    }
    // The same list as written with no lock held.
    std::string text = testsupport::ReadWholeFile(path);
    EXPECT_EQ(CaptureReport([](HANDLE hFile) { WriteModuleList(hFile); }), text);
    EXPECT_EQ(images.size(), ParseModuleEntries(text).size());
}

}  // namespace

TEST(HeldLock, ModuleListRunsToItsEndWhileAnotherThreadHoldsTheHeapLock)
{
    CheckModuleListWhileHeld({[] { HeapLock(GetProcessHeap()); }, [] { HeapUnlock(GetProcessHeap()); }});
}

TEST(HeldLock, ModuleListRunsToItsEndWhileAnotherThreadHoldsThePebLock)
{
    CheckModuleListWhileHeld({[] { RtlAcquirePebLock(); }, [] { RtlReleasePebLock(); }});
}
