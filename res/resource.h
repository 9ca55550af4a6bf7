// Resource identifiers of TolvaneTest.exe, shared by the resource script and the code.
#pragma once

#define IDD_ABOUTBOX             100
#define IDS_ABOUTBOX             101
#define IDD_TOLVANETEST_DIALOG   102
#define IDR_MAINFRAME            128

// System-menu command of the About entry; the low four bits belong to the system.
#define IDM_ABOUTBOX             0x0010

// Crash buttons: the fault code is the ID minus IDC_CRASH_FIRST.
#define IDC_CRASH_FIRST          1000
#define IDC_ILLEGAL_WRITE        1000
#define IDC_ILLEGAL_READ         1001
#define IDC_ILLEGAL_READ_CRT     1002
#define IDC_ILLEGAL_INSTRUCTION  1003
#define IDC_DIVIDE_BY_ZERO       1004
#define IDC_CRASH_LAST           1004

#define IDC_INSTRUCTION_BANNER   1006
#define IDC_LOGFILE_BANNER       1007
#define IDC_EMAIL_LINK           1008
