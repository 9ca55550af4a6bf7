// AfxWinTerm alone in its file: a test program can link its own in place of it.
#include "AfxModuleState.h"

void AFXAPI AfxWinTerm()
{
}
