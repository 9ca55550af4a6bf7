// Where the dialogs open: the main dialog centred on the work area, the About box centred
// over the main dialog.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "AppSession.h"
#include "XdoTool.h"

using apptest::AppSession;

namespace {

std::string RectText(const RECT& rc)
{
    return "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + ")-(" + std::to_string(rc.right) + "," +
           std::to_string(rc.bottom) + ")";
}

// Centred up to the pixel that an odd difference in size leaves over.
void ExpectCentredIn(const RECT& rcInner, const RECT& rcOuter)
{
    SCOPED_TRACE(RectText(rcInner) + " in " + RectText(rcOuter));
    EXPECT_LE(abs((rcInner.left - rcOuter.left) - (rcOuter.right - rcInner.right)), 1);
    EXPECT_LE(abs((rcInner.top - rcOuter.top) - (rcOuter.bottom - rcInner.bottom)), 1);
}

}  // namespace

TEST(DialogPlacement, MainDialogOpensCentredOnTheWorkAreaAndAboutOverIt)
{
    AppSession session;
    ASSERT_TRUE(session.Start());
    RECT rcWork = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcWork, 0);
    RECT rcMain = {};
    GetWindowRect(session.MainWindow(), &rcMain);
    ExpectCentredIn(rcMain, rcWork);

    PostMessageA(session.MainWindow(), WM_SYSCOMMAND, 16, 0);
    HWND hAbout = session.WaitForWindow("About TolvaneTest", 10000);
    ASSERT_TRUE(hAbout != NULL);
    RECT rcAbout = {};
    GetWindowRect(hAbout, &rcAbout);
    // Wider than the main dialog, it overhangs it on both sides.
    EXPECT_LT(rcAbout.left, rcMain.left);
    ExpectCentredIn(rcAbout, rcMain);

    ASSERT_TRUE(testsupport::PressKeys(hAbout, "Return"));
    for (int i = 0; i < 100 && IsWindow(hAbout); ++i)
        Sleep(50);
    ASSERT_FALSE(IsWindow(hAbout));
    ASSERT_TRUE(testsupport::PressKeys(session.MainWindow(), "Escape"));
    ASSERT_TRUE(session.WaitForExit(20000));
    EXPECT_EQ(0u, session.ExitCode());
}
