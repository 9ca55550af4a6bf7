#include "TestFiles.h"

#include <algorithm>

namespace testsupport {

std::string ProgramFolder()
{
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(NULL, szPath, MAX_PATH - 1);
    std::string path = szPath;
    return path.substr(0, path.find_last_of('\\'));
}

std::string ProgramPath(const std::string& fileName)
{
    return ProgramFolder() + "\\" + fileName;
}

bool CreateFolderPath(const std::string& path)
{
    for (size_t pos = path.find('\\', 3); pos != std::string::npos; pos = path.find('\\', pos + 1))
        CreateDirectoryA(path.substr(0, pos).c_str(), NULL);
    CreateDirectoryA(path.c_str(), NULL);
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string MakeFreshFolder(const std::string& tag)
{
    static LONG s_nCounter;
    char szTemp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH - 1, szTemp);
    std::string root = std::string(szTemp) + "tolvane-tests";
    for (;;) {
        std::string path = root + "\\" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(InterlockedIncrement(&s_nCounter));
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        CreateFolderPath(path);
        return path;
    }
}

void RemoveFolderTree(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE hFind = FindFirstFileA((path + "\\*").c_str(), &found);
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolderTree(child);
            } else {
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(hFind, &found));
        FindClose(hFind);
    }
    RemoveDirectoryA(path.c_str());
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE hFind = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(hFind, &found));
    FindClose(hFind);
    std::sort(names.begin(), names.end());
    return names;
}

bool FileExists(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadWholeFile(const std::string& path, bool* pFound)
{
    std::string data;
    // Wide: Wine's A forms refuse a path longer than MAX_PATH.
    std::wstring widePath(path.size() + 1, L'\0');
    widePath.resize(MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &widePath[0], static_cast<int>(widePath.size())));
    HANDLE hFile = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (pFound)
        *pFound = hFile != INVALID_HANDLE_VALUE;
    if (hFile == INVALID_HANDLE_VALUE)
        return data;
    char buffer[65536];
    DWORD dwRead = 0;
    while (ReadFile(hFile, buffer, sizeof(buffer), &dwRead, NULL) && dwRead > 0)
        data.append(buffer, dwRead);
    CloseHandle(hFile);
    return data;
}

bool WriteWholeFile(const std::string& path, const std::string& data)
{
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD dwWritten = 0;
    BOOL bWritten = WriteFile(hFile, data.data(), DWORD(data.size()), &dwWritten, NULL);
    CloseHandle(hFile);
    return bWritten && dwWritten == data.size();
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool WaitForFile(const std::string& path, const std::string& suffix, DWORD timeoutMs)
{
    for (DWORD waited = 0;; waited += 20) {
        bool bFound = false;
        std::string data = ReadWholeFile(path, &bFound);
        if (bFound && data.size() >= suffix.size() &&
            data.compare(data.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
        if (waited >= timeoutMs)
            return false;
        Sleep(20);
    }
}

std::string CopyProgram(const std::string& sourcePath, const std::string& folder, const std::string& newName)
{
    std::string target = folder + "\\" + newName;
    return CopyFileA(sourcePath.c_str(), target.c_str(), FALSE) ? target : std::string();
}

}  // namespace testsupport
