#include "XdoTool.h"

#include "LinuxShell.h"
#include "TestFiles.h"

namespace testsupport {
namespace {

// Wine keeps the X window of every top-level window in this property.
unsigned long XWindowOf(HWND hWnd)
{
    return static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(GetPropA(hWnd, "__wine_x11_whole_window")));
}

// The shell leaves a file behind once xdotool is done.
bool RunShell(const std::string& command)
{
    static LONG s_nCounter;
    std::string name = "tolvane-xdo-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(InterlockedIncrement(&s_nCounter));
    std::string unixDone = "/tmp/" + name;
    std::string windowsDone = "Z:\\tmp\\" + name;
    if (!StartLinuxShell(command + "; echo done > " + unixDone))
        return false;
    bool bDone = testsupport::WaitForFile(windowsDone, "done\n", 20000);
    DeleteFileA(windowsDone.c_str());
    return bDone;
}

}  // namespace

bool MoveMouse(int x, int y)
{
    return RunShell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
}

bool ClickInDesktop(const std::string& desktopName, int x, int y)
{
    return RunShell("d=$(xdotool search --name '^" + desktopName + " - Wine desktop$' | head -n 1) && "
                    "xdotool windowfocus $d && sleep 0.2 && xdotool mousemove --window $d " +
                    std::to_string(x) + " " + std::to_string(y) + " click 1 && sleep 0.3");
}

bool PressKeys(HWND hWnd, const std::string& keys)
{
    unsigned long xWindow = XWindowOf(hWnd);
    if (xWindow == 0)
        return false;
    std::string id = std::to_string(xWindow);
    return RunShell("xdotool windowfocus " + id + " && sleep 0.2 && xdotool key --delay 50 " + keys +
                    " && sleep 0.3");
}

}  // namespace testsupport
