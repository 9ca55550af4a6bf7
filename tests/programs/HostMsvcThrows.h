// The crash host's throws as MSVC-built code raises them (MsvcThrowLayout.h), nothing
// catching them: a whole one of std::runtime_error, and descriptions a wild program could
// hand over: its ThrowInfo unreadable, the type's name running into an unreadable page,
// every address of it pointing back at the ThrowInfo.
#pragma once

void ThrowAsMsvcDoes();
void ThrowAsMsvcWithThrowInfoUnreadable();
void ThrowAsMsvcWithNameUnterminated();
void ThrowAsMsvcWithAddressesInACircle();
