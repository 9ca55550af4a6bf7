// Resource ids of the framework tests.
#pragma once

// Numbers the test dialogs, their controls and the string resources that the framework tests refer
// to.
#define IDD_TEST_DIALOG 200
#define IDD_TEST_HIDDEN_DIALOG 201
#define IDD_TEST_ABSALIGN_DIALOG 202
#define IDC_TEST_EDIT1 1001
#define IDC_TEST_EDIT2 1002
#define IDC_TEST_LABEL 1003

#define IDS_TEST_SHORT 101
#define IDS_TEST_LONG 102
#define IDS_TEST_NEXT_BLOCK 130
#define IDS_TEST_MISSING 103
