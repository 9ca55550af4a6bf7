// An application on the framework subset: no entry point of its own, a division by zero
// in InitInstance.
#include "afxwin.h"

class CMyApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        // Both volatile: GCC computes 1 / x without a division.
        volatile int nOne = 1;
        volatile int nZero = 0;
        return nOne / nZero;
    }
};

CMyApp theApp;
