// AfxWinTerm alone in its file: a test program can link its own in place of it.
#include "AfxModuleState.h"
#include "AfxWnd.h"

void AFXAPI AfxWinTerm()
{
    AfxDeleteTempObjectsAtIdle();
}
