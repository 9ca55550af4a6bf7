// The event by which LoaderLockFixture.dll tells its loader that it is inside its
// initialisation: named after the process, so that nothing has to be handed to the DLL
// and its DllMain needs no heap to find it.
#pragma once

// wsprintfA format with the process id.
#define LOADER_LOCK_EVENT_FORMAT "LoaderLockFixture-%lu"
