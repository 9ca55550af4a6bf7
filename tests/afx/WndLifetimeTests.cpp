// A window object's lifetime: DestroyWindow and the destructor destroy the window they
// own, and a NULL object has no window.
#include "AfxTestSupport.h"

#include <gtest/gtest.h>

TEST(AfxWnd, DestroyWindowDestroysAndDetaches)
{
    CWnd wnd;
    EXPECT_FALSE(wnd.DestroyWindow());
    HWND hWnd = CreatePlainWindow();
    wnd.m_hWnd = hWnd;
    EXPECT_EQ(wnd.GetSafeHwnd(), hWnd);
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_FALSE(wnd.DestroyWindow());
}

TEST(AfxWnd, DestructorDestroysAnAttachedWindow)
{
    HWND hWnd = CreatePlainWindow();
    {
        CWnd wnd;
        wnd.m_hWnd = hWnd;
    }
    EXPECT_FALSE(::IsWindow(hWnd));
}

TEST(AfxWnd, GetSafeHwndOfNullObjectIsNull)
{
    CWnd* volatile pWnd = NULL;
    EXPECT_EQ(pWnd->GetSafeHwnd(), nullptr);
}
