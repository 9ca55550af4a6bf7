// Resource and control ids of the reporter's window, and its window class name. The
// tests include this header to find the window and read its texts back by id.
#pragma once

// The window as it is without a collector.
#define IDD_REPORTER        100
// The same with the sending part below, when Tolvane.ini names a collector.
#define IDD_REPORTER_SENDING 101

// Which program crashed, or why that is not known.
#define IDC_PROGRAM         1001
// The two header lines of ErrorLog.txt, as the report holds them.
#define IDC_CAUSE_LINE      1002
#define IDC_MODULE_LINE     1003
// What is wrong with the report, empty when it reads as expected.
#define IDC_REPORT_NOTE     1004
#define IDC_REPORT_PATH     1005
#define IDC_DUMP_PATH       1006
// What is wrong with the dump, empty when it is there.
#define IDC_DUMP_NOTE       1007
#define IDC_OPEN_REPORT     1008
#define IDC_OPEN_FOLDER     1009
// Why a button's action did not work, empty until one fails.
#define IDC_ACTION_NOTE     1010
// The report's line on an uncaught C++ exception, in the note's place; hidden when the
// report has none.
#define IDC_EXCEPTION_LINE  1011

// The sending part: what Send report sends and where (or why nothing can be sent), the
// button (Send report, Cancel while sending), the bytes sent, and how the last send ended.
#define IDC_SEND_LINE       1012
#define IDC_SEND            1013
#define IDC_SEND_PROGRESS   1014
#define IDC_SEND_OUTCOME    1015
// What the tester may add: what they were doing, their e-mail address.
#define IDC_COMMENTS_LABEL  1016
#define IDC_COMMENTS        1017
#define IDC_EMAIL_LABEL     1018
#define IDC_EMAIL           1019

// The dialog templates name this class, so that the window can be told from every
// other dialog (whose class is "#32770").
#define TOLVANE_WINDOW_CLASS "TolvaneReporter"
