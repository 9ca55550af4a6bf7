// The pieces of the store's end-to-end tests: crash hosts in folders of their own, each
// with its Tolvane, crashed into one temporary folder, and what a collector received.
#pragma once

#include <windows.h>

#include <string>

#include "Collector.h"
#include "ReporterWindow.h"
#include "SendingScene.h"

const DWORD kSendTimeoutMs = 60000;

// Closes the reporter's window and expects its exit code 0.
void CloseWindow(ReporterWindow* pWindow);

// A crash host in a folder of its own below a root, crashing with the root's temporary folder.
struct HostFolder {
    std::string folder;
    std::string host;
};

HostFolder MakeHostFolder(const std::string& root, const std::string& name, bool bWithTolvane);

// Crashes the host; its report and dump as it left them.
bool Crash(const HostFolder& host, const std::string& temp, std::string* pReport, std::string* pDump);

bool WriteIni(const HostFolder& host, const std::string& url);

// The send line's opening for this many earlier crashes.
std::string EarlierLine(int nEarlier);

// The request carried exactly this report and this dump.
void ExpectCrashFiles(const ReceivedRequest& request, const std::string& report, const std::string& dump);

// The program's store in a scene: TolvaneTest.exe beside the scene's Tolvane.
std::string SceneStore(const SendingScene& scene);

// A store name of 2026-12-24 at that minute, and a laid-out report that tells its crash apart.
std::string EarlierName(int nMinute);
std::string EarlierReport(int i);

// Two crash hosts, "Program A" and "Program B", in folders of their own below a fresh root,
// each with its Tolvane and a collector of its own (at /ok/a and /ok/b), crashing into
// one temporary folder.
struct TwoPrograms {
    bool SetUp(const std::string& tag);

    Collector collectorA;
    Collector collectorB;
    std::string root;
    std::string temp;
    HostFolder a;
    HostFolder b;
};
