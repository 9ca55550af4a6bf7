#include "CauseCrash.h"

#include <malloc.h>
#include <stddef.h>

// Every access goes through volatile objects: the compiler can neither prove the pointers
// null (it would plant a trap instruction instead of the access) nor drop an operation
// whose result nobody uses.
CRASH_CHAIN_FRAME void CauseCrash(int nCode)
{
    PlaceStackMarker(static_cast<volatile char*>(_alloca(8)), "0001AAAA");

    volatile char* volatile pNull = NULL;
    volatile char cZero = 0;
    volatile int nZero = 0;

    switch (nCode)
    {
    case 1:
        cZero = *pNull;
        break;
    case 2:
    {
        volatile char* volatile pSource = NULL;
        volatile char* volatile pDestination = NULL;
        char c;
        do
        {
            c = *pSource;
            *pDestination = c;
            pSource = pSource + 1;
            pDestination = pDestination + 1;
        } while (c != 0);
        break;
    }
    case 3:
    {
        void (*volatile pfnNull)() = NULL;
        pfnNull();
        break;
    }
    case 4:
        nZero = nZero / nZero;
        break;
    default:
        *pNull = cZero;
        break;
    }
}
