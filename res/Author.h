// The program's author as it appears in the profile, the version block and the About box.
#pragma once

#define TOLVANETEST_AUTHOR_NAME   "TolvaneTest Team"
#define TOLVANETEST_AUTHOR_EMAIL  "crash-team@example.com"
#define TOLVANETEST_COPYRIGHT     "Copyright (C) 2026 TolvaneTest Team"
