// Real key presses for Wine windows: xdotool, a Linux program, started from inside Wine.
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

// Gives the window the X input focus and types the keys (xdotool's names, e.g. "alt+w",
// "Return", "alt+space Up Return"). Waits until xdotool has finished; false when it did not.
bool PressKeys(HWND hWnd, const std::string& keys);

// Moves the mouse pointer to the screen position (Wine's screen is the X screen).
bool MoveMouse(int x, int y);

// Clicks the left button at x, y of the Wine virtual desktop of that name.
bool ClickInDesktop(const std::string& desktopName, int x, int y);

}  // namespace testsupport
