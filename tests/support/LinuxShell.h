// Linux programs started from inside Wine: Wine starts one for CreateProcess but can
// neither wait for it nor end it, so callers learn of its end through files it leaves
// (Z: is the Linux root).
#pragma once

#include <string>

namespace testsupport {

// Starts /bin/sh -c "command" and returns at once; false when it could not be started.
// The command is put between double quotes as it stands.
bool StartLinuxShell(const std::string& command);

}  // namespace testsupport
