#pragma once
// The program's version information (what a version resource carries:
// fixed numbers, a translation list and string tables per translation) and
// two facts about the computer: the user's name and the host name.
//
// On Linux the running program's information is generated from the build
// (BuildInfo.h); other files have none, so their TVersionInfo is invalid.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Raised for a translation index outside the list.
class EListError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// The content of a version resource.
struct TVersionResource {
    std::uint64_t FileVersion = 0;     // most significant 32 bits first: major.minor.release.build
    std::uint64_t ProductVersion = 0;
    std::uint64_t FileDate = 0;
    std::uint32_t FileFlags = 0;
    std::uint32_t FileFlagsMask = 0;
    std::uint32_t OS = 0;
    std::uint32_t FileType = 0;
    std::uint32_t FileSubType = 0;
    bool HasFixedInfo = true;
    // Language identifier, then character-set identifier.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> Translations;
    // String tables by identifier ("040904B0") and key.
    std::map<std::string, std::map<std::string, std::string>> StringTables;
};

// The resource the build gives this program: product name, version and
// copyright from BuildInfo.h, one translation (0409, 04B0).
TVersionResource BuiltInVersionResource();

class TVersionInfo {
public:
    // The version information of a file: the program's own (by its path)
    // has the built-in resource; any other file has none (invalid).
    explicit TVersionInfo(const std::string& Filename);
    // From a resource at hand; nullptr gives an invalid object.
    explicit TVersionInfo(const TVersionResource* resource);
    ~TVersionInfo();
    TVersionInfo(const TVersionInfo&) = delete;
    TVersionInfo& operator=(const TVersionInfo&) = delete;

    bool Valid() const { return FValid; }

    // The string Key of the translation at Index; empty when missing or
    // when the object is invalid. Index outside 0..TranslationCount-1 of a
    // valid object raises EListError.
    std::string GetString(const std::string& Key, int Index) const;
    // GetString(Key, 0). Keys in use: "ProductName", "ProductVersion",
    // "LegalCopyright".
    std::string DoGetString(const std::string& Key) const;

    std::uint64_t FileVersion() const;
    std::uint64_t ProductVersion() const;
    std::uint64_t FileDate() const;
    std::uint32_t FileFlags() const;  // masked by the flags mask
    std::uint32_t OS() const;
    std::uint32_t FileType() const;
    std::uint32_t FileSubType() const;
    int TranslationCount() const { return FTranslationCount; }
    std::uint16_t GetLanguage(int Index) const;
    std::uint16_t GetCharset(int Index) const;
    // The language's name (at most 255 characters).
    std::string GetLanguageName(int Index) const;

private:
    void CheckIndex(int Index) const;

    TVersionResource* FVersionBuffer = nullptr;  // owned
    bool FValid = false;
    const TVersionResource* FFileInfo = nullptr;  // fixed information, nullptr when absent
    const std::vector<std::pair<std::uint16_t, std::uint16_t>>* FTranslationTable = nullptr;
    int FTranslationCount = 0;
};

// The logged-on user's name: the password database, else $USER, else
// $LOGNAME, else the numeric user id. Never fails.
std::string GetWindowsUserName();
// The computer's host name, "localhost" when the system has none.
std::string GetDnsHostName();

// The fall-back chains, with their inputs at hand (null or empty = absent).
std::string ChooseUserName(const char* passwdName, const char* envUser, const char* envLogname, unsigned uid);
std::string ChooseHostName(const char* hostName);
