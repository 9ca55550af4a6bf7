#include "HostMsvcThrows.h"

#include "MsvcThrowLayout.h"

#include <windows.h>

using namespace testsupport;

namespace {

void Raise(MsvcThrowFlaw flaw)
{
    MsvcThrowParameters parameters = LayOutMsvcThrow(".?AVruntime_error@std@@", flaw);
    RaiseException(kMsvcThrowCode, EXCEPTION_NONCONTINUABLE, kMsvcThrowParameters, parameters.values);
}

}  // namespace

void ThrowAsMsvcDoes() { Raise(kWholeThrow); }

void ThrowAsMsvcWithThrowInfoUnreadable() { Raise(kThrowInfoUnreadable); }

void ThrowAsMsvcWithNameUnterminated() { Raise(kNameRunsIntoUnreadable); }

void ThrowAsMsvcWithAddressesInACircle() { Raise(kEveryAddressToThrowInfo); }
