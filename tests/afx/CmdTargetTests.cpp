// Command targets: commands reach the most derived handler of a message-map chain.
#include "afxwin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BaseTarget : public CCmdTarget
{
public:
    std::vector<std::string> m_calls;
    void OnBaseOnly() { m_calls.push_back("base only"); }
    void OnShared() { m_calls.push_back("base shared"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseTarget, CCmdTarget)
    ON_COMMAND(100, &BaseTarget::OnBaseOnly)
    ON_COMMAND(101, &BaseTarget::OnShared)
END_MESSAGE_MAP()

class DerivedTarget : public BaseTarget
{
public:
    void OnDerivedShared() { m_calls.push_back("derived shared"); }
    void OnRange(UINT nID) { m_calls.push_back("range " + std::to_string(nID)); }
    DECLARE_MESSAGE_MAP()
};

// 101 is in both maps. The search begins here and ends at the first match, so the base handler
// stays silent; 100 has no entry here and is found in the base map.
BEGIN_MESSAGE_MAP(DerivedTarget, BaseTarget)
    ON_COMMAND(101, &DerivedTarget::OnDerivedShared)
    ON_COMMAND_RANGE(1000, 1004, &DerivedTarget::OnRange)
END_MESSAGE_MAP()

}  // namespace

TEST(AfxCmdTarget, CommandsReachTheMostDerivedHandler)
{
    struct Case { UINT nID; BOOL bHandled; const char* pszCall; };
    // The range includes both of its ends: 1000 and 1004 are taken, their neighbours 999 and 1005
    // are not.
    const Case cases[] = {
        { 100, TRUE, "base only" },
        { 101, TRUE, "derived shared" },
        { 1000, TRUE, "range 1000" },
        { 1004, TRUE, "range 1004" },
        { 999, FALSE, nullptr },
        { 1005, FALSE, nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nID);
        // A new target for each case, so m_calls holds the calls of one command.
        DerivedTarget target;
        EXPECT_EQ(target.OnCmdMsg(c.nID, 0), c.bHandled);
        if (c.pszCall != nullptr)
            EXPECT_EQ(target.m_calls, std::vector<std::string>{ c.pszCall });
        else
            EXPECT_TRUE(target.m_calls.empty());
    }
}

TEST(AfxCmdTarget, NotificationCodesAreNotCommands)
{
    DerivedTarget target;
    // 100 has a handler, but an ON_COMMAND entry matches notification code 0 only, so the
    // double-click must come back unhandled.
    EXPECT_FALSE(target.OnCmdMsg(100, BN_DOUBLECLICKED));
    EXPECT_TRUE(target.m_calls.empty());
}
