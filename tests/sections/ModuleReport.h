// Reading a module list back: its entries as the report shows them, the images that an
// independent enumeration finds, and header fields read from image files on disk.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct ModuleEntryText {
    int nNumber = 0;
    std::vector<std::string> lines;  // from "Module N" up to, without, the next entry
};

// The entries of a module list; text before the first "Module " line is skipped.
std::vector<ModuleEntryText> ParseModuleEntries(const std::string& text);

struct ImageHeaderFields {
    bool bRead = false;
    ULONG_PTR dwImageBase = 0;
    DWORD dwSizeOfImage = 0;
    DWORD dwCheckSum = 0;
    DWORD dwTimeDateStamp = 0;
};

// The fields, parsed from the file itself.
ImageHeaderFields ReadImageHeaderFields(const std::string& path);

// The lines 3 to 5 of an entry as they should read for the file on disk.
std::string ExpectedHeaderLine(const ImageHeaderFields& fields);
std::string ExpectedChecksumLine(const ImageHeaderFields& fields);
std::string ExpectedFileLine(const std::string& path);

// The line after "Image Base" of an image that lies away from its header's base, "" for
// one at it; and an entry's lines without that line, numbered as for an image at its base.
std::string ExpectedLoadedAtLine(ULONG_PTR dwHeaderBase, ULONG_PTR dwLoadedAt);
std::vector<std::string> WithoutLoadedAtLine(std::vector<std::string> lines);
// The entry's "Loaded At" line, "" without one; the base its "Image Base" line shows.
std::string LoadedAtLineOf(const std::vector<std::string>& lines);
ULONG_PTR ShownImageBase(const std::vector<std::string>& lines);

// An address at the machine's width, as the report writes it (8 or 16 digits).
std::string HexAddress(ULONG_PTR nAddress);

struct LoadedImage {
    ULONG_PTR dwBase;
    std::string path;
};

// The process's images by EnumProcessModules, in ascending order of base address.
std::vector<LoadedImage> EnumerateImages();

// Lines 7 to 11 of an entry as the file's version resource reads (platform calls of
// the test's own: the first translation's strings, the fixed information's versions).
std::vector<std::string> ExpectedVersionLines(const std::string& path);
