// The crash host's fault after the platform refused, once, to make the reporter's
// process from the parameters prepared at install: the library then starts the reporter
// with its fallback call, which a fault in a folder the code page can't spell must pass.
#pragma once

void FaultWithPreparedStartRefused();
