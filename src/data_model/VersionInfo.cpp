/*
 * Builds an in-memory version resource from the BuildInfo constants and serves it through
 * TVersionInfo: fixed numbers, translations and strings for each translation. A TVersionInfo made
 * from a file name holds data only when that path resolves to the running executable. Otherwise it
 * is invalid: its plain getters return zero or empty, while the index-checked getters throw
 * EListError. Also supplies the user name and host name, each through a chain of fall-backs.
 */
#include "VersionInfo.h"

#include "BuildInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::uint64_t PackVersion(int major, int minor, int release, int build)
{
    return (std::uint64_t(std::uint16_t(major)) << 48) | (std::uint64_t(std::uint16_t(minor)) << 32) |
           (std::uint64_t(std::uint16_t(release)) << 16) | std::uint64_t(std::uint16_t(build));
}

// Writes eight upper-case hex digits, language first; (0x0409, 0x04B0) gives "040904B0", the key
// used in StringTables.
std::string TranslationId(std::uint16_t language, std::uint16_t charset)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.4X%.4X", unsigned(language), unsigned(charset));
    return buf;
}

// Compares canonical paths, so symbolic links and relative names of the running program still
// match. Any resolution error, such as a missing file or an unreadable /proc, gives false.
bool IsRunningExecutable(const std::string& filename)
{
    std::error_code ec1, ec2;
    const auto self = std::filesystem::canonical("/proc/self/exe", ec1);
    const auto other = std::filesystem::canonical(filename, ec2);
    return !ec1 && !ec2 && self == other;
}

// Built once on first use and kept for the program's life; each TVersionInfo copies it.
const TVersionResource& BuiltIn()
{
    static const TVersionResource resource = BuiltInVersionResource();
    return resource;
}

}  // namespace

TVersionResource BuiltInVersionResource()
{
    TVersionResource r;
    // The build part is 0, and the file and product versions share the same packed value.
    const std::uint64_t v = PackVersion(BuildInfo::VersionMajor, BuildInfo::VersionMinor, BuildInfo::VersionRelease, 0);
    r.FileVersion = v;
    r.ProductVersion = v;
    r.FileFlagsMask = 0x3F;
    r.FileType = 1;  // an application
    r.Translations.push_back({0x0409, 0x04B0});
    // The table's key is made from the same pair as the single translation, so GetString(Key, 0)
    // finds it.
    auto& t = r.StringTables[TranslationId(0x0409, 0x04B0)];
    t["CompanyName"] = BuildInfo::CompanyName;
    t["FileDescription"] = BuildInfo::ProductName;
    t["FileVersion"] = BuildInfo::ProductVersion;
    t["InternalName"] = BuildInfo::ProductName;
    t["LegalCopyright"] = BuildInfo::LegalCopyright;
    t["OriginalFilename"] = "corvantilex";
    t["ProductName"] = BuildInfo::ProductName;
    t["ProductVersion"] = BuildInfo::ProductVersion;
    return r;
}

// Only the running program carries a resource: its built-in one.
TVersionInfo::TVersionInfo(const std::string& Filename)
    : TVersionInfo(IsRunningExecutable(Filename) ? &BuiltIn() : nullptr)
{
}

// Copies the resource into an owned buffer, so the caller's object need not outlive this one.
// FFileInfo stays null when HasFixedInfo is false, and the fixed-number getters then return 0.
TVersionInfo::TVersionInfo(const TVersionResource* resource)
{
    if (!resource) return;
    FVersionBuffer = new TVersionResource(*resource);
    FValid = true;
    FFileInfo = FVersionBuffer->HasFixedInfo ? FVersionBuffer : nullptr;
    FTranslationTable = &FVersionBuffer->Translations;
    FTranslationCount = int(FTranslationTable->size());
}

TVersionInfo::~TVersionInfo()
{
    delete FVersionBuffer;
}

void TVersionInfo::CheckIndex(int Index) const
{
    // An invalid object has FTranslationCount 0, so every index throws for it.
    if (!FValid || Index < 0 || Index >= FTranslationCount)
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

std::string TVersionInfo::GetString(const std::string& Key, int Index) const
{
    // Checked before CheckIndex, so an invalid object returns an empty string instead of throwing.
    if (!FValid) return {};
    CheckIndex(Index);
    const auto& tr = (*FTranslationTable)[std::size_t(Index)];
    // A translation without a matching string table, or a missing key, gives an empty string
    // rather than an error.
    const auto table = FVersionBuffer->StringTables.find(TranslationId(tr.first, tr.second));
    if (table == FVersionBuffer->StringTables.end()) return {};
    const auto value = table->second.find(Key);
    return value == table->second.end() ? std::string() : value->second;
}

std::string TVersionInfo::DoGetString(const std::string& Key) const
{
    return GetString(Key, 0);
}

std::uint64_t TVersionInfo::FileVersion() const { return FFileInfo ? FFileInfo->FileVersion : 0; }
std::uint64_t TVersionInfo::ProductVersion() const { return FFileInfo ? FFileInfo->ProductVersion : 0; }
std::uint64_t TVersionInfo::FileDate() const { return FFileInfo ? FFileInfo->FileDate : 0; }
std::uint32_t TVersionInfo::FileFlags() const
{
    // Reports only the flag bits that are also set in the mask.
    return FFileInfo ? (FFileInfo->FileFlags & FFileInfo->FileFlagsMask) : 0;
}
std::uint32_t TVersionInfo::OS() const { return FFileInfo ? FFileInfo->OS : 0; }
std::uint32_t TVersionInfo::FileType() const { return FFileInfo ? FFileInfo->FileType : 0; }
std::uint32_t TVersionInfo::FileSubType() const { return FFileInfo ? FFileInfo->FileSubType : 0; }

std::uint16_t TVersionInfo::GetLanguage(int Index) const
{
    CheckIndex(Index);
    return (*FTranslationTable)[std::size_t(Index)].first;
}

std::uint16_t TVersionInfo::GetCharset(int Index) const
{
    CheckIndex(Index);
    return (*FTranslationTable)[std::size_t(Index)].second;
}

// Known ids take their name from the table. Any other id becomes "Language " plus four hex digits,
// e.g. 0x1234 gives "Language 1234".
std::string TVersionInfo::GetLanguageName(int Index) const
{
    const std::uint16_t lang = GetLanguage(Index);
    struct Name {
        std::uint16_t Id;
        const char* Text;
    };
    static const Name names[] = {
        {0x0000, "Language Neutral"},     {0x0407, "German (Germany)"},
        {0x0409, "English (United States)"}, {0x0809, "English (United Kingdom)"},
        {0x040C, "French (France)"},      {0x0410, "Italian (Italy)"},
        {0x0C0A, "Spanish (Spain)"},      {0x0C07, "German (Austria)"},
        {0x0807, "German (Switzerland)"}, {0x0413, "Dutch (Netherlands)"},
        {0x0415, "Polish (Poland)"},      {0x0405, "Czech (Czech Republic)"},
    };
    for (const auto& n : names)
        if (n.Id == lang) return n.Text;
    char buf[32];
    std::snprintf(buf, sizeof buf, "Language %.4X", unsigned(lang));
    return buf;
}

std::string ChooseUserName(const char* passwdName, const char* envUser, const char* envLogname, unsigned uid)
{
    // The first candidate that is neither null nor empty wins, in the order password entry, USER,
    // LOGNAME. With all three absent, uid 1000 gives "1000".
    for (const char* candidate : {passwdName, envUser, envLogname})
        if (candidate && *candidate) return candidate;
    return std::to_string(uid);
}

std::string ChooseHostName(const char* hostName)
{
    if (hostName && *hostName) return hostName;
    return "localhost";
}

std::string GetWindowsUserName()
{
    const uid_t uid = geteuid();
    std::string pwName;
    // sysconf may report no limit as -1; 16384 bytes is then used as the buffer size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0) size = 16384;
    std::vector<char> buf(std::size_t(size), '\0');
    passwd pw{};
    passwd* found = nullptr;
    // Any failure leaves pwName empty, so the environment variables are tried next. This includes
    // ERANGE from a buffer that is too small and a uid with no entry.
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        pwName = found->pw_name;
    return ChooseUserName(pwName.c_str(), std::getenv("USER"), std::getenv("LOGNAME"), unsigned(uid));
}

std::string GetDnsHostName()
{
    // The buffer has two spare bytes: gethostname gets one byte less than the buffer, and the last
    // byte is then forced to zero, because a truncated name may lack its terminator.
    char buf[HOST_NAME_MAX + 2] = {};
    // On an error or an empty name, ChooseHostName returns "localhost".
    if (gethostname(buf, sizeof buf - 1) != 0) return ChooseHostName(nullptr);
    buf[sizeof buf - 1] = '\0';
    return ChooseHostName(buf);
}
