// What a click on a CSarnel opens and tells: the shell, the ".htm" fallback with its
// command line, the two buffer bounds, the visited state, the beep path and the parent's
// message. The fallback's program is a recording stub that writes its command line.
#include "BeepRecorder.h"
#include "ClassesRegistry.h"
#include "ControlTestWindows.h"
#include "SarnelProbe.h"

#include "ChildProcess.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace controltests;

namespace {

// Opens URLs through CSarnel, by direct calls of OpenUrl or by mouse clicks on a bound link, and
// judges the outcome by what really started. Registry entries made through ClassesRegistry name a
// copy of a recording stub as the program, and that copy leaves its command line in a file beside
// itself, where Recorder looks for it. The usual order is registry object, stub copy, registered
// command and then the URL. The click tests also read the visited flag, the recorded beeps and the
// messages that reached the parent.
const UINT kLinkId = 1008;
const DWORD kLinkStyle = 0x50020200;
// A scheme that nothing registers: the shell cannot open it, so the fallback runs.
const char* const kUnopenable = "tolvanenone:page";

// A copy of the recording stub in a folder of its own: what started it, if anything.
struct Recorder {
    std::string exe;
    explicit Recorder(const std::string& name = "Recorder.exe")
    {
        exe = testsupport::CopyProgram(testsupport::ProgramPath("RecordingStub.exe"),
                                       testsupport::MakeFreshFolder("link"), name);
    }
    // The quotes keep a path with spaces together as one argument, and they belong to the command
    // lines that the tests compare character by character.
    std::string Quoted() const { return "\"" + exe + "\""; }
    // The command line of its first start ("" when it did not start within the time).
    std::string CommandLine(DWORD timeoutMs = 10000) const
    {
        if (!testsupport::WaitForFile(exe + ".cmdline", "\r\n", timeoutMs))
            return "";
        std::string text = testsupport::ReadWholeFile(exe + ".cmdline");
        // Without a line end find gives npos, and substr then returns the whole text.
        return text.substr(0, text.find("\r\n"));
    }
    // A false answer costs the full wait and covers that time alone. The file is not removed here,
    // so after one start the answer stays true for this copy; a test must check for "not started"
    // before it starts the stub.
    bool Started(DWORD waitMs = 700) const { return testsupport::WaitForFile(exe + ".cmdline", "\r\n", waitMs); }
};

// Tests compare OpenUrl with this live answer because the error code is the shell's choice; values
// up to 32 mean failure.
int ShellResultFor(const char* pszUrl)
{
    return static_cast<int>(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", pszUrl, nullptr, nullptr, SW_SHOW)));
}

// A link under a dialog parent, ready to be clicked with the real mouse.
struct ClickableLink {
    // Declared before the link, so the parent is destroyed after it.
    CTestParent parent;
    CSarnelProbe link;
    explicit ClickableLink(const char* pszText = "Send mail to the team")
    {
        parent.AddStatic(kLinkId, kLinkStyle, pszText, {60, 100, 200, 113});
        parent.Bind(kLinkId, link);
        PaintNow(parent.m_hWnd);
    }
    // The cursor leaves first, so that the next link made at the same place does not begin under
    // it; the link's window then goes while its parent still exists.
    ~ClickableLink()
    {
        MoveMouseToClientPoint(parent.m_hWnd, 5, 5);
        link.DestroyWindow();
    }
    // A second click soon after the first would be a double click (STN_DBLCLK).
    void Click()
    {
        // The first click needs no wait. With a double-click time of 500 ms, a later one waits 550
        // ms.
        if (bClicked)
            PumpMessages(GetDoubleClickTime() + 50);
        ClickClientCentre(link.m_hWnd);
        bClicked = true;
    }
    bool bClicked = false;
    // Asks for the colour as a static does when it paints: the parent reflects the message to the
    // link, which sets the text colour of the memory DC. A new DC starts with black, which is none
    // of the link's colours, so a message left unanswered would show.
    COLORREF TextColour()
    {
        HDC hDC = CreateCompatibleDC(nullptr);
        SendMessageA(parent.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hDC), reinterpret_cast<LPARAM>(link.m_hWnd));
        COLORREF crText = GetTextColor(hDC);
        DeleteDC(hDC);
        return crText;
    }
};

// A clickable link whose URL the shell cannot open, with the ".htm" fallback registered
// to run a recording stub.
class LinkClick : public testing::Test
{
protected:
    LinkClick()
    {
        // The body runs after the members below are built, so the registry object and the stub's
        // path exist by now. The link was bound with its text as URL, and SetLinkURL then replaces
        // the URL but not the text that is clicked.
        registry.RegisterHtmCommand(fallback.Quoted() + " \"%1\"");
        t.link.SetLinkURL(kUnopenable);
    }
    ClassesRegistry registry;
    Recorder fallback;
    ClickableLink t;
    BeepRecorder beeps;
};

}  // namespace

TEST(LinkOpen, EmptyUrlReturns36AndOpensNothing)
{
    ClassesRegistry registry;
    Recorder fallback;
    registry.RegisterHtmCommand(fallback.Quoted() + " \"%1\"");
    // 36 lies above 32, so callers that test for success the shell's way take an empty URL as
    // opened. Null and empty text give the same answer, with and without a new window.
    EXPECT_EQ(36, CSarnel::OpenUrl("", SW_SHOW, FALSE));
    EXPECT_EQ(36, CSarnel::OpenUrl(nullptr, SW_SHOW, TRUE));
    EXPECT_FALSE(fallback.Started()) << "neither the shell nor the fallback ran";
}

TEST(LinkOpen, ShellOpensAUrlOfARegisteredScheme)
{
    ClassesRegistry registry;
    Recorder handler("SchemeHandler.exe");
    Recorder fallback;
    registry.RegisterUrlScheme("tolvane-link-test", handler.Quoted() + " \"%1\"");
    registry.RegisterHtmCommand(fallback.Quoted() + " \"%1\"");

    // The shell keeps the quotes of the registered command around the URL, which tells its start
    // from one by the fallback, where they are gone.
    EXPECT_GT(CSarnel::OpenUrl("tolvane-link-test:hello", SW_SHOW, FALSE), 32);
    EXPECT_EQ(handler.Quoted() + " \"tolvane-link-test:hello\"", handler.CommandLine());
    EXPECT_FALSE(fallback.Started());
}

TEST(LinkOpen, NewWindowAsksTheShellForTheNewVerb)
{
    ClassesRegistry registry;
    Recorder handler("SchemeHandler.exe");
    Recorder fallback;
    registry.RegisterUrlScheme("tolvane-link-test", handler.Quoted() + " \"%1\"");   // "open" only
    registry.RegisterHtmCommand(fallback.Quoted() + " \"%1\"");

    // The handler's scheme has no "new" verb, so the shell fails although it could have opened the
    // URL with "open", and the success reported here is the fallback's.
    EXPECT_GT(CSarnel::OpenUrl("tolvane-link-test:hello", SW_SHOW, TRUE), 32);
    EXPECT_EQ(fallback.Quoted() + "  tolvane-link-test:hello", fallback.CommandLine());
    EXPECT_FALSE(handler.Started());
}

TEST(LinkFallback, HtmOpenCommandGetsTheUrlInPlaceOfThePlaceholder)
{
    struct Case {
        const char* name;
        const char* pszArguments;   // of the registered command, after the quoted program
        const char* pszExpected;    // of the command line that ran, after the quoted program
    } cases[] = {
        {"quoted placeholder: its leading space and the appended one", " \"%1\"", "  tolvanenone:page"},
        {"bare placeholder inside an argument", " -page=%1", " -page= tolvanenone:page"},
        {"everything after the placeholder is dropped", " \"%1\" --after %2", "  tolvanenone:page"},
        {"the quoted placeholder is searched for first", " %1 \"%1\"", " %1  tolvanenone:page"},
        {"no placeholder: one space and the URL", " -flag", " -flag tolvanenone:page"},
        {"the program alone", "", " tolvanenone:page"},
    };
    // The fallback cuts the command at the placeholder, then appends a space and the URL. For "
    // -page=%1" the cut leaves " -page=", which gives " -page= tolvanenone:page". A new stub copy
    // for each case keeps an earlier case's file from being read.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClassesRegistry registry;
        Recorder fallback;
        registry.RegisterHtmCommand(fallback.Quoted() + c.pszArguments);
        EXPECT_GT(CSarnel::OpenUrl(kUnopenable, SW_SHOW, FALSE), 32);
        EXPECT_EQ(fallback.Quoted() + c.pszExpected, fallback.CommandLine());
    }
}

TEST(LinkFallback, EmptyCommandRunsTheSpaceAndTheUrlAlone)
{
    // Wine starts nothing from a command line that begins with a space (Windows skips it),
    // so what shows here is that the result is WinExec's for " <url>", unchanged.
    ClassesRegistry registry;
    // An empty command still reads successfully, unlike a missing one, so the fallback goes on to
    // run it.
    registry.RegisterHtmCommand("");
    int nExpected = static_cast<int>(WinExec((std::string(" ") + kUnopenable).c_str(), SW_SHOW));
    EXPECT_EQ(nExpected, CSarnel::OpenUrl(kUnopenable, SW_SHOW, FALSE));
}

TEST(LinkFallback, UnreadableClassOrCommandGivesTheShellResult)
{
    int nShell = ShellResultFor(kUnopenable);
    // If the shell could open the URL, the fallback would not be reached and the comparisons below
    // would prove nothing.
    ASSERT_LE(nShell, 32);
    {
        SCOPED_TRACE("no .htm key");
        ClassesRegistry registry;
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ".htm");
        EXPECT_EQ(nShell, CSarnel::OpenUrl(kUnopenable, SW_SHOW, FALSE));
    }
    {
        SCOPED_TRACE("a class without an open command");
        ClassesRegistry registry;
        registry.RegisterHtmClassWithoutCommand();
        EXPECT_EQ(nShell, CSarnel::OpenUrl(kUnopenable, SW_SHOW, FALSE));
    }
}

TEST(LinkBounds, RegistryValueThatDoesNotFitFailsAndTouchesNothing)
{
    const LONG kFits = ERROR_SUCCESS;
    struct Case {
        const char* name;
        std::string stored;   // raw bytes of the default value
        LONG lExpected;
        std::string value;    // on success
    } cases[] = {
        {"259 characters fit", std::string(259, 'a') + '\0', kFits, std::string(259, 'a')},
        {"260 characters leave no room for the zero", std::string(260, 'a') + '\0', ERROR_MORE_DATA, ""},
        {"400 characters", std::string(400, 'a') + '\0', ERROR_MORE_DATA, ""},
        {"stored without its zero, short", std::string(10, 'b'), kFits, std::string(10, 'b')},
        {"stored without its zero, 260 bytes", std::string(260, 'c'), ERROR_MORE_DATA, ""},
        {"empty", "", kFits, ""},
    };
    // The limit is 260 bytes with the closing zero: 259 characters and a zero fit, while 260 bytes
    // stored without a zero fail because none can be added.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClassesRegistry registry;
        registry.SetDefaultBytes("TolvaneTests.Bounds", c.stored);
        char szValue[600];
        // The filler makes stray writes visible, in a buffer well above the limit.
        memset(szValue, '#', sizeof(szValue));
        EXPECT_EQ(c.lExpected, CSarnel::QueryRegistryDefault(HKEY_CLASSES_ROOT, "TolvaneTests.Bounds", szValue));
        // Success must write the value and one zero, failure nothing. Ten stored bytes give 11
        // written ones and 589 untouched; an empty value gives one zero and 599 untouched.
        std::string expected = c.lExpected == kFits ? c.value + '\0' : "";
        EXPECT_EQ(expected, std::string(szValue, expected.size()));
        EXPECT_EQ(std::string(sizeof(szValue) - expected.size(), '#'), std::string(szValue + expected.size(), sizeof(szValue) - expected.size()))
            << "nothing written beyond";
    }
    char szValue[8] = "canary";
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, CSarnel::QueryRegistryDefault(HKEY_CLASSES_ROOT, "TolvaneTests.NoSuchKey", szValue));
    EXPECT_STREQ("canary", szValue);
}

TEST(LinkBounds, TooLongHtmCommandFailsTheFallback)
{
    ClassesRegistry registry;
    Recorder fallback;
    // The 300 letters push the command past the 259 characters that can be read, so the read fails
    // and the shell's own result comes back.
    registry.RegisterHtmCommand(fallback.Quoted() + " " + std::string(300, 'x') + " \"%1\"");
    EXPECT_EQ(ShellResultFor(kUnopenable), CSarnel::OpenUrl(kUnopenable, SW_SHOW, FALSE));
    EXPECT_FALSE(fallback.Started());
}

TEST(LinkBounds, CommandLineFillingTheBufferRunsAndOneMoreCharacterFails)
{
    ClassesRegistry registry;
    Recorder fallback;
    // The registered command is this text and the four characters of the quoted placeholder. It
    // has to stay within 259 characters, or the registry read would fail before the command line's
    // bound is reached; that leaves 132 for the quoted path.
    std::string program = fallback.Quoted() + " -" + std::string(120, 'p') + " ";
    registry.RegisterHtmCommand(program + "\"%1\"");
    // 519 characters and the zero fill the 520-byte buffer exactly.
    std::string fitting = "tolvanenone:" + std::string(519 - program.size() - 1 - 12, 'u');
    std::string tooLong = fitting + "u";

    // The failing length goes first, since the stub's file would remain after the fitting one has
    // run.
    EXPECT_EQ(ShellResultFor(tooLong.c_str()), CSarnel::OpenUrl(tooLong.c_str(), SW_SHOW, FALSE)) << "fails, not cut";
    EXPECT_FALSE(fallback.Started());

    EXPECT_GT(CSarnel::OpenUrl(fitting.c_str(), SW_SHOW, FALSE), 32);
    std::string commandLine = fallback.CommandLine();
    EXPECT_EQ(519u, commandLine.size());
    EXPECT_EQ(program + " " + fitting, commandLine);
}

TEST_F(LinkClick, OpenedLinkTurnsVisitedAndRepaints)
{
    // Without a working recorder an empty list of beeps would prove nothing.
    ASSERT_TRUE(beeps.Installed());
    t.Click();
    EXPECT_TRUE(beeps.Beeps().empty());
    EXPECT_EQ(fallback.Quoted() + "  tolvanenone:page", fallback.CommandLine());
    EXPECT_TRUE(t.link.Visited());
    // Hovering has a colour that wins over the visited one, so the mouse leaves and the pumping
    // gives the hover poll and the repaint time to run.
    MoveMouseToClientPoint(t.parent.m_hWnd, 5, 5);
    PumpMessages(300);
    EXPECT_EQ(RGB(85, 26, 139), t.TextColour());
    EXPECT_GT(CaptureClient(t.link.m_hWnd).Count(RGB(85, 26, 139)), 10) << "repainted in the visited colour";
}

TEST_F(LinkClick, FailedClickClearsVisitedWithoutRepainting)
{
    // A click that succeeds sets the flag that the failing one has to clear.
    t.Click();
    ASSERT_TRUE(t.link.Visited());
    PumpMessages(100);

    registry.RegisterHtmClassWithoutCommand();   // the next click cannot open anything
    // Empties the update region, so that an area still waiting from the first click does not pass
    // for a repaint by the second.
    ValidateRect(t.link.m_hWnd, nullptr);
    t.Click();
    // The list covers both clicks, so the single entry also shows that the successful one was
    // silent.
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, beeps.Beeps());
    EXPECT_FALSE(t.link.Visited());
    EXPECT_FALSE(t.link.Hovering()) << "the click ends hovering";
    EXPECT_FALSE(GetUpdateRect(t.link.m_hWnd, nullptr, FALSE)) << "no repaint";
    EXPECT_EQ(RGB(0, 0, 238), t.TextColour()) << "normal again at the next paint";
}

TEST_F(LinkClick, WithoutOpenOnClickTheClickCountsAsOpened)
{
    // The fallback stays registered and would run for this URL, so its silence shows that no
    // opening was tried.
    t.link.SetOpenOnClick(FALSE);
    t.Click();
    EXPECT_TRUE(t.link.Visited());
    EXPECT_TRUE(beeps.Beeps().empty());
    EXPECT_FALSE(fallback.Started());
}

TEST_F(LinkClick, ParentIsToldOnlyWhenAskedFor)
{
    t.link.SetOpenOnClick(FALSE);
    t.Click();
    EXPECT_TRUE(t.parent.Received(WM_SARNEL_CLICKED).empty()) << "not asked for";

    t.link.SetSendClickMsg(TRUE);
    t.parent.ClearReceived();
    t.Click();
    std::vector<ReceivedMessage> received = t.parent.Received(WM_SARNEL_CLICKED);
    // One click gives exactly one message, with the control's id in wParam so that a parent with
    // several links can tell them apart.
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(static_cast<WPARAM>(kLinkId), received[0].wParam);
    EXPECT_EQ(0, received[0].lParam);
}

TEST(LinkClickEmpty, EmptyUrlCountsAsOpenedAndTellsTheParent)
{
    // With an empty text and no URL set, attachment has nothing to copy from one to the other.
    ClickableLink t("");
    ASSERT_EQ("", t.link.Url());
    t.link.SetLinkText("Nothing behind this");   // something to click; the URL stays empty
    ASSERT_EQ("", t.link.Url());
    t.link.SetSendClickMsg(TRUE);
    BeepRecorder beeps;
    t.Click();
    // OpenUrl answers 36 for the empty URL, which is above 32 and so counts as opened.
    EXPECT_TRUE(t.link.Visited());
    EXPECT_TRUE(beeps.Beeps().empty());
    EXPECT_EQ(1u, t.parent.Received(WM_SARNEL_CLICKED).size());
}

TEST(LinkMessage, AnotherProcessGetsTheSameMessageId)
{
    // Registered messages get ids from 0xC000 up. The number can differ between sessions but is
    // the same for one name within a session, so the other process is asked for it instead of
    // comparing with a constant.
    EXPECT_GE(WM_SARNEL_CLICKED, 0xC000u) << "registered during static initialisation";
    testsupport::RunResult result = testsupport::RunProgram(testsupport::ProgramPath("SarnelMessageId.exe"), "");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(WM_SARNEL_CLICKED, result.exitCode);
}
