/*
 * Keeps track of where the program's settings live and moves them between stores.
 * TConfigLocationManager probes the file, executable-block and registry locations, takes the first
 * existing one in enumeration order, builds paths from the owner's identity and deletes stores
 * that are no longer in use. TAppConfigManager drives loading and saving through the subclass's
 * Load/Save hooks, picking INI text, byte stream or registry by the manager's current kind.
 * Initialize runs Detect, then TryLoad, and falls back to the first-run wizard. SetConfigLocation
 * switches the manager's members first, calls back into SaveCurrentSettings, and only then deletes
 * the previous store; during a load or save AccessScope points m_accessManager at the live access
 * manager.
 */
#include "KqConfigUtils.h"

#include "ByteIO.h"
#include "DateUtils.h"
#include "KqExeDataStream.h"
#include "Localizer.h"
#include "Prompts.h"
#include "SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

// ---------------------------------------------------------------- stream

QByteArray TConfigStream::Read(qint64 count)
{
    // A zero or negative count reads nothing and leaves the position alone; a count past the end
    // is clipped, e.g. 10 asked with 4 left returns 4 bytes and moves the position by 4.
    if (count <= 0) return {};
    count = std::min(count, Remaining());
    const QByteArray b = m_data.mid(m_pos, count);
    m_pos += b.size();
    return b;
}

void TConfigStream::Write(const QByteArray& bytes)
{
    // Bytes inside the data overwrite in place and only the part that overhangs the end grows the
    // array: 6 bytes at position 8 of 10 replace the last 2 bytes with all 6, so the size becomes
    // 14.
    if (m_pos < m_data.size())
        m_data.replace(m_pos, std::min<qint64>(bytes.size(), m_data.size() - m_pos), bytes);
    else
        m_data.append(bytes);
    // In both branches the position ends just after what was written.
    m_pos += bytes.size();
}

QString TAppConfigManager::ReadStreamString(TConfigStream& stream, bool* ok)
{
    if (ok) *ok = false;
    // With fewer than four bytes left nothing is consumed, so the caller sees the stream
    // unchanged.
    if (stream.Remaining() < 4) return QString();
    const QByteArray c = stream.Read(4);
    const std::int32_t count = ByteReader(c).i32();
    // The count is already consumed even when rejected; a negative count or one larger than what
    // is left gives an empty string with ok still false.
    if (count < 0 || count > stream.Remaining()) return QString();
    if (ok) *ok = true;
    return QString::fromUtf8(stream.Read(count));
}

void TAppConfigManager::WriteStreamString(TConfigStream& stream, const QString& value)
{
    const QByteArray u = value.toUtf8();
    QByteArray b;
    // The length is the UTF-8 byte count, not the character count: a single "é" is written as
    // count 2 followed by two bytes, which ReadStreamString reads back as one string.
    ByteWriter(b).u32(std::uint32_t(u.size()));
    b.append(u);
    stream.Write(b);
}

// ---------------------------------------------------------------- locations

TConfigLocationType TConfigLocationManager::LocationType() const
{
    // icltMem, icltRegistry, icltXml and icltNone all report cltDefault, so a caller cannot tell
    // them apart through this method.
    switch (m_type) {
    case icltINI: return cltIniFile;
    case icltFile: return cltFileStream;
    default: return cltDefault;
    }
}

// Session maps to memory, file locations (the executable included) to INI text, registry locations
// to the registry, and cloNone to icltNone.
TInternalConfigLocationType TConfigLocationManager::DefaultLocationType(TConfigLocation location)
{
    if (location == cloSession) return icltMem;
    if (IsFileLocation(location)) return icltINI;
    if (IsRegistryLocation(location)) return icltRegistry;
    return icltNone;
}

TRegRootKey TConfigLocationManager::GetRootKey(TConfigLocation location)
{
    // Only the all-users registry location uses the machine root; every other value, file
    // locations included, maps to the current user.
    return location == cloRegistryAllUsers ? TRegRootKey::HKEY_LOCAL_MACHINE : TRegRootKey::HKEY_CURRENT_USER;
}

QString TConfigLocationManager::ProductKeyPath() const
{
    QString company, product, version;
    m_owner->GetAppIdentity(company, product, version);
    // The version is fetched but left out; GetLocationPath appends it for the registry locations.
    return QStringLiteral("Software\\") + company + QLatin1Char('\\') + product;
}

QString TConfigLocationManager::GetLocationPath(TConfigLocation location, TInternalConfigLocationType type) const
{
    QString company, product, version;
    m_owner->GetAppIdentity(company, product, version);
    // Every kind other than INI gets the .data extension; registry paths never use the file name.
    const QString ext = type == icltINI ? QStringLiteral(".ini") : QStringLiteral(".data");
    // The file name joins config name and version, e.g. config name ApplicationConfig and version
    // 3 give ApplicationConfig3.ini or ApplicationConfig3.data.
    const QString fileName = m_owner->GetConfigName() + version + ext;
    auto appData = [&](TSpecialFolder f) {
        return SpecialFolders::Get(f) + QLatin1Char('/') + company + QLatin1Char('/') + product + QLatin1Char('/') + fileName;
    };
    switch (location) {
    case cloAppDir: return SpecialFolders::ExeDir() + QLatin1Char('/') + fileName;
    // The executable location is the program's own path whatever the kind, since its settings are
    // a block appended to it.
    case cloAppExe: return SpecialFolders::ExePath();
    case cloLocalAppData: return appData(TSpecialFolder::sfLocalAppData);
    case cloRoamingAppData: return appData(TSpecialFolder::sfRoamingAppData);
    case cloAllUserAppData: return appData(TSpecialFolder::sfAllUsersAppData);
    case cloRegistryCurUser:
    // Registry path is Software\company\product\version, relative to the root chosen by
    // GetRootKey.
    case cloRegistryAllUsers: return ProductKeyPath() + QLatin1Char('\\') + version;
    // cloNone and cloSession get a fixed text instead of a path.
    default: return QStringLiteral("unbekannt");
    }
}

bool TConfigLocationManager::LocationExists(TConfigLocation location, TInternalConfigLocationType type) const
{
    // File kinds and the registry are probed differently; icltMem, icltXml and icltNone fall
    // through to false.
    if (type == icltINI || type == icltFile) {
        if (location == cloAppExe) {
            try {
                // Opening read-only finds the block through the footer; an executable without a
                // valid footer reports size zero.
                TKqExeDataStream s(true, kExeDataSignature);
                if (s.Size() <= 0) return false;
                // INI text is UTF-16LE: "[" and then a name character. A settings
                // stream starts with a 32-bit count whose upper half is zero, so a
                // first string of 91 bytes is not taken for INI text.
                unsigned char b[4] = {0, 0, 0, 0};
                // Four bytes are enough to tell INI text, XML-like text and a stream apart; fewer
                // than two bytes cannot be classed and count as no store.
                const std::int64_t n = s.Read(b, 4);
                if (n < 2) return false;
                const char16_t first = char16_t(b[0] | (b[1] << 8));
                const char16_t second = n >= 4 ? char16_t(b[2] | (b[3] << 8)) : char16_t(0);
                // With only two or three bytes the second character is unknown and the text test
                // passes, e.g. a two-byte block holding "[" counts as INI.
                const bool textLike = n < 4 || second != 0;
                const bool isIni = first == u'[' && textLike;
                const bool isXml = first == u'<' && textLike;
                // A stream is whatever is neither INI nor XML-like text, so INI and stream never
                // both report the same block; XML-like text reports as neither.
                return type == icltINI ? isIni : (!isIni && !isXml);
            } catch (const std::exception&) {
                // Any std::exception while opening or reading the executable counts as no store
                // rather than an error.
                return false;
            }
        }
        // These locations have no settings file; the remaining file locations check the built
        // path.
        if (location == cloNone || location == cloSession || IsRegistryLocation(location)) return false;
        // isFile is false both for no entry and for a folder at that path.
        return QFileInfo(GetLocationPath(location, type)).isFile();
    }
    if (type == icltRegistry) {
        if (!IsRegistryLocation(location)) return false;
        // A root file that cannot be read may well hold the key: it is
        // found, so that its load tells of the damage instead of the
        // program starting as if there were no settings at every start.
        if (RegistryStore::RootFileDamaged(GetRootKey(location))) return true;
        try {
            TRegistry reg(true);
            reg.SetRootKey(GetRootKey(location));
            // The checked key includes the version, so another version's settings are not found
            // here.
            return reg.KeyExists(GetLocationPath(location, icltRegistry));
        } catch (const ERegistryException&) {
            return false;
        }
    }
    return false;
}

std::set<TConfigLocation> TConfigLocationManager::GetExistingLocations() const
{
    std::set<TConfigLocation> s;
    // Relies on the enum order: cloAppDir through cloAllUserAppData are the file locations,
    // cloAppExe among them, and each is tested for both file kinds.
    for (int l = cloAppDir; l <= cloAllUserAppData; ++l)
        if (LocationExists(TConfigLocation(l), icltFile) || LocationExists(TConfigLocation(l), icltINI))
            s.insert(TConfigLocation(l));
    for (int l = cloRegistryCurUser; l <= cloRegistryAllUsers; ++l)
        if (LocationExists(TConfigLocation(l), icltRegistry)) s.insert(TConfigLocation(l));
    // std::set orders by enum value, which lets Detect take begin() as the location of highest
    // priority.
    return s;
}

void TConfigLocationManager::Detect()
{
    // Reset first so that with no store the manager reports cloNone and icltNone rather than stale
    // values.
    m_location = cloNone;
    m_type = icltNone;
    const auto existing = GetExistingLocations();
    if (existing.empty()) return;
    // The smallest enum value wins, e.g. an INI file in the program folder beats a registry key of
    // the current user.
    m_location = *existing.begin();
    if (IsFileLocation(m_location))
        m_type = LocationExists(m_location, icltFile) ? icltFile : icltINI;
    else
        m_type = icltRegistry;
}

namespace {
// The two %s are filled in order by FormatConfigMessage: the old store's path, then the reason it
// stayed.
const QString kOldStoreMessage = QStringLiteral(
    "The settings were saved, but the old settings at\r\n\r\n%s\r\n\r\ncould not be removed:\r\n\r\n%s");
}  // namespace

bool TConfigLocationManager::SetConfigLocation(TConfigLocation ALocation, TConfigLocationType ALocationType)
{
    // The old pair serves both to roll back after a failed save and to know what to delete after a
    // good one.
    const TConfigLocation oldLocation = m_location;
    const TInternalConfigLocationType oldType = m_type;
    m_location = ALocation;
    // Registry, session and none can only take their default kind, whatever the caller asked for.
    if (!IsFileLocation(ALocation)) ALocationType = cltDefault;
    switch (ALocationType) {
    case cltIniFile: m_type = icltINI; break;
    case cltFileStream: m_type = icltFile; break;
    // No XML store exists: a request for one keeps the settings as INI text,
    // which is what a user editing by hand expects of a text store.
    case cltXmlFile: m_type = icltINI; break;
    // E.g. cloSession gives icltMem, whose save writes nothing and reports success, so the old
    // store is then deleted.
    case cltDefault: m_type = DefaultLocationType(ALocation); break;
    }
    // A store that cannot be written keeps the run where its settings are:
    // pointing at a place that holds nothing would lose them at exit too.
    bool saved = false;
    try {
        // The save reads location and kind from this manager, so it already writes to the new
        // place.
        saved = m_owner->SaveCurrentSettings();
    } catch (...) {
        m_location = oldLocation;
        m_type = oldType;
        // Restoring before rethrowing keeps the old location in force for exceptions the save does
        // not turn into false.
        throw;
    }
    if (!saved) {
        m_location = oldLocation;
        m_type = oldType;
        return false;
    }
    // The executable holds one block whatever its kind: the save has just
    // replaced it, so deleting the "old" kind would wipe the new settings.
    const bool sameBlock = oldLocation == cloAppExe && m_location == cloAppExe;
    // Nothing is deleted when there was no store or nothing changed; e.g. moving cloAppDir from
    // icltINI to icltFile deletes the .ini file once the .data file is written.
    if (oldLocation != cloNone && (oldLocation != m_location || oldType != m_type) && !sameBlock) {
        // An old store left behind may come first at the next start and hide
        // the settings just saved: the user must hear of it.
        QString why;
        if (!DeleteLocation(oldLocation, oldType, &why)) {
            // GetCurrentPath works on the members, so the old pair is put back briefly to build
            // the old store's path for the message, then the new pair returns.
            const TConfigLocation newLocation = m_location;
            const TInternalConfigLocationType newType = m_type;
            m_location = oldLocation;
            m_type = oldType;
            const QString where = GetCurrentPath();
            m_location = newLocation;
            m_type = newType;
            ShowConfigErrorWin(ESaveConfigException(
                FormatConfigMessage(kOldStoreMessage, {where, why})));
        }
    }
    // True even when the old store stayed, because the new settings were saved.
    return true;
}

void TConfigLocationManager::UseSessionOnly()
{
    // Later saves return true without writing anything, since SaveCurrentSettings skips icltMem.
    m_location = cloSession;
    m_type = icltMem;
}

void TConfigLocationManager::Restore(TConfigLocation location, TInternalConfigLocationType type)
{
    m_location = location;
    m_type = type;
}

QString TConfigLocationManager::AsString(bool AWithLineBreak) const
{
    QString d;
    // cloSession and cloNone return a fixed text without a path; every other location gets a
    // prefix followed by the current path.
    switch (m_location) {
    case cloSession: return QStringLiteral("Arbeitsspeicher - Einstellungen gelten nur für die Sitzung");
    case cloNone: return QStringLiteral("Keine Einstellungen vorhanden");
    case cloAppDir: d = QStringLiteral("Anwendungsverzeichnis: "); break;
    case cloAppExe: d = QStringLiteral("Eigene Exe: "); break;
    case cloLocalAppData:
    case cloRoamingAppData:
    case cloAllUserAppData: d = QStringLiteral("Anwendungsdatenverzeichnis: "); break;
    case cloRegistryCurUser: d = QStringLiteral("Registry - aktueller Benutzer: "); break;
    case cloRegistryAllUsers: d = QStringLiteral("Registry - alle Benutzer: "); break;
    }
    // The line break puts the path on its own line after the prefix.
    if (AWithLineBreak) d += QStringLiteral("\r\n");
    return d + GetCurrentPath();
}

bool TConfigLocationManager::DeleteLocation(TConfigLocation location, TInternalConfigLocationType type, QString* reason)
{
    // Sets the reason only when the caller gave a slot, and always yields false for a direct
    // return.
    auto fail = [&](const QString& why) {
        if (reason) *reason = why;
        return false;
    };
    // icltXml is handled like the two file kinds here, so a request to delete it still removes the
    // file at that path.
    if (type == icltXml || type == icltINI || type == icltFile) {
        if (location == cloAppExe) {
            // Only an executable that carries a block is rewritten.
            {
                QFile f(SpecialFolders::ExePath());
                // An executable that cannot be opened, or whose detected image size equals the
                // file size because no valid footer exists, carries no block, so there is nothing
                // to remove.
                if (!f.open(QIODevice::ReadOnly)) return true;
                if (TKqExeDataStream::DetectImageSize(f, kExeDataSignature) == f.size()) return true;
            }
            try {
                // Works on a copy of the executable that replaces the original only on Commit.
                TKqExeDataStream s(false, kExeDataSignature);
                // An empty block makes Commit write no footer, leaving the bare image.
                s.SetSize(0);
                const TExeCommitResult r = s.Commit();
                if (!r.ok) return fail(r.error);
            } catch (const EExeDataStreamError& e) {
                return fail(QString::fromStdString(e.what()));
            }
            return true;
        }
        // Registry, session and none have no file and are reported as gone.
        if (!IsFileLocation(location)) return true;
        const QString path = GetLocationPath(location, type);
        // A missing file is no error, so deleting a second time still succeeds.
        if (QFileInfo(path).isFile()) {
            QFile f(path);
            if (!f.remove()) return fail(f.errorString());
        }
        // The product and then the company folder go only when nothing else is
        // in them. The program's own folder is never touched.
        if (location != cloAppDir) {
            QDir dir = QFileInfo(path).dir();
            const QString product = dir.dirName();
            // QDir::rmdir fails on a folder that is not empty, which keeps shared folders:
            // .../Company/Product goes, and Company goes only when Product was its last entry.
            if (dir.cdUp() && dir.rmdir(product)) {
                const QString company = dir.dirName();
                if (dir.cdUp()) dir.rmdir(company);
            }
        }
        return true;
    }
    if (type == icltRegistry && IsRegistryLocation(location)) {
        QString company, product, version;
        m_owner->GetAppIdentity(company, product, version);
        try {
            TRegistry reg(false);
            reg.SetRootKey(GetRootKey(location));
            const QString companyPath = QStringLiteral("Software\\") + company;
            const QString productPath = companyPath + QLatin1Char('\\') + product;
            const QString versionPath = productPath + QLatin1Char('\\') + version;
            // Only this version's key; siblings of other versions stay.
            if (reg.KeyExists(versionPath) && !reg.DeleteKey(versionPath))
                return fail(QStringLiteral("Cannot delete the registry key %1").arg(versionPath));
            // A key counts as empty only when it opens and has neither subkeys nor values; a key
            // that cannot be opened is left alone.
            auto emptyKey = [&](const QString& p) {
                if (!reg.OpenKey(p, false)) return false;
                const bool empty = reg.GetKeyNames().isEmpty() && reg.GetValueNames().isEmpty();
                reg.CloseKey();
                return empty;
            };
            if (emptyKey(productPath)) {
                // Failures of these parent deletions are ignored, since the version key holding
                // the settings is already gone.
                reg.DeleteKey(productPath);
                if (emptyKey(companyPath)) reg.DeleteKey(companyPath);
            }
        } catch (const ERegistryException& e) {
            return fail(QString::fromStdString(e.what()));
        }
    }
    // icltMem and icltNone, and the registry kind at a location that is not in the registry, have
    // nothing to delete.
    return true;
}

// ---------------------------------------------------------------- manager

TAppConfigManager::TAppConfigManager() : m_locManager(std::make_unique<TConfigLocationManager>(this)) {}

TAppConfigManager::~TAppConfigManager() = default;

void TAppConfigManager::Initialize()
{
    // Detect builds paths through the virtual GetAppIdentity and GetConfigName, so it needs the
    // subclass complete, as Create ensures.
    m_locManager->Detect();
    if (m_locManager->Location() != cloNone) {
        QString error;
        switch (TryLoad(error)) {
        case TLoadOutcome::Loaded: return;
        // A damaged store is moved aside and a failed load is reported; both then fall through to
        // the wizard.
        case TLoadOutcome::Damaged: SetAsideDamagedStore(error); break;
        case TLoadOutcome::Failed: ShowConfigErrorWin(ELoadConfigException(error)); break;
        }
    }
    // Reached when no store exists or when the load did not succeed.
    RunConfigWizard(true);
}

QString TAppConfigManager::DamagedStoreFile() const
{
    const TConfigLocation location = m_locManager->Location();
    // For the registry the damage lies in the root's backing file from RegistryStore, not in a
    // per-product path.
    if (IsRegistryLocation(location)) return RegistryStore::RootFile(TConfigLocationManager::GetRootKey(location));
    return m_locManager->GetCurrentPath();
}

void TAppConfigManager::SetAsideDamagedStore(const QString& reason)
{
    const TConfigLocation location = m_locManager->Location();
    const QString file = DamagedStoreFile();
    QString why;
    // An empty result means the file could not be moved; why then holds the reason for the
    // message.
    const QString aside = IsRegistryLocation(location)
                              ? RegistryStore::SetAsideRootFile(TConfigLocationManager::GetRootKey(location), &why)
                              : SetAsideDamagedFile(file, &why);
    const QString text =
        aside.isEmpty()
            ? FormatConfigMessage(Tr("The settings file %s is damaged and cannot be read:\r\n\r\n%s\r\n\r\nIt could "
                                     "not be set aside (%s). Corvantilex starts as on its first run."),
                                  {QDir::toNativeSeparators(file), reason, why})
            : FormatConfigMessage(Tr("The settings file %s is damaged and cannot be read:\r\n\r\n%s\r\n\r\nIt has "
                                     "been set aside as %s. Corvantilex starts as on its first run."),
                                  {QDir::toNativeSeparators(file), reason, QDir::toNativeSeparators(aside)});
    GetPrompts().MessageDlg(text, TMsgDlgType::mtWarning, mbOK, mbOK);
    // Started as without settings: nothing of the damaged store is deleted
    // later, whatever the wizard chooses.
    m_locManager->Restore(cloNone, icltNone);
}

namespace {
// Clears the current access manager whatever way a load or save ends.
struct AccessScope {
    // A reference to the manager's member, so the destructor clears the real slot even when Load
    // or Save throws.
    TCustomAccessManager*& slot;
    explicit AccessScope(TCustomAccessManager*& s, TCustomAccessManager* m) : slot(s) { slot = m; }
    ~AccessScope() { slot = nullptr; }
};

// Reads the whole block read-only; failures to open raise EExeDataStreamError, which TryLoad
// catches.
QByteArray readExeBlock()
{
    TKqExeDataStream s(true, kExeDataSignature);
    return s.ReadAll();
}
}  // namespace

bool TAppConfigManager::LoadCurrentSettings()
{
    // Memory or nothing: there is nothing to read and nothing to tell.
    const TInternalConfigLocationType type = m_locManager->InternalLocationType();
    if (type == icltNone || type == icltMem) return false;
    QString error;
    switch (TryLoad(error)) {
    case TLoadOutcome::Loaded: return true;
    case TLoadOutcome::Damaged:
    // Unlike Initialize, neither outcome sets the store aside here; both only show the error.
    case TLoadOutcome::Failed: break;
    }
    ShowConfigErrorWin(ELoadConfigException(error));
    return false;
}

TAppConfigManager::TLoadOutcome TAppConfigManager::TryLoad(QString& error)
{
    const TInternalConfigLocationType type = m_locManager->InternalLocationType();
    const TConfigLocation location = m_locManager->Location();
    if (type == icltNone || type == icltMem) {
        error.clear();
        // The error is cleared so callers never see a stale message.
        return TLoadOutcome::Failed;
    }
    const QString path = m_locManager->GetCurrentPath();
    // A settings file that opens but whose text cannot be loaded (cut
    // short, overwritten, edited into pieces) is damaged; one that cannot
    // be opened at all is not (rights, a folder in its place). The
    // executable's block is never set aside.
    const bool fileStore = IsFileLocation(location) && location != cloAppExe;
    // Set once the store has been taken in: an exception before that makes the outcome Failed,
    // after it Damaged for a file store.
    bool opened = false;
    auto outcome = [&](const QString& message) {
        error = message;
        if (fileStore && opened) return TLoadOutcome::Damaged;
        // A registry load counts as Damaged only while the root's backing file is known to be
        // damaged; any other registry error is Failed.
        if (IsRegistryLocation(location) && RegistryStore::RootFileDamaged(TConfigLocationManager::GetRootKey(location)))
            return TLoadOutcome::Damaged;
        return TLoadOutcome::Failed;
    };
    try {
        switch (type) {
        case icltINI: {
            // The second argument is true only for the executable, whose block supplies the INI
            // text instead of the file at path.
            TINIAccessManager ini(path, location == cloAppExe);
            opened = true;
            // AccessManager() returns &ini only while LoadFromIni runs.
            AccessScope scope(m_accessManager, &ini);
            LoadFromIni(ini);
            break;
        }
        case icltFile: {
            QByteArray data;
            if (location == cloAppExe) {
                data = readExeBlock();
            } else {
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly))
                    throw ELoadConfigException(QStringLiteral("Cannot open the settings file %1:\r\n%2").arg(path, f.errorString()));
                // The whole file is read into memory and the stream is parsed from there.
                data = f.readAll();
            }
            opened = true;
            TConfigStream stream(data);
            LoadFromStream(stream);
            break;
        }
        case icltRegistry: {
            // Registry loads never set opened, so only the root-file check can call them damaged.
            TRegAccessManager reg(TConfigLocationManager::GetRootKey(location), path, true);
            AccessScope scope(m_accessManager, &reg);
            LoadFromRegistry(reg, path);
            break;
        }
        default:
            // No XML store is ever written, so there is nothing to read.
            break;
        }
    } catch (const EConfigException& e) {
        // Only these exception kinds become outcomes; any other one propagates to the caller.
        return outcome(e.Message());
    } catch (const ERegistryException& e) {
        return outcome(QString::fromStdString(e.what()));
    } catch (const EConvertError& e) {
        return outcome(QString::fromStdString(e.what()));
    } catch (const EExeDataStreamError& e) {
        return outcome(QString::fromStdString(e.what()));
    }
    return TLoadOutcome::Loaded;
}

bool TAppConfigManager::SaveCurrentSettings()
{
    const TInternalConfigLocationType type = m_locManager->InternalLocationType();
    const TConfigLocation location = m_locManager->Location();
    // Nothing to write: returning true lets SetConfigLocation to session or none go on and delete
    // the old store.
    if (type == icltNone || type == icltMem || type == icltXml) return true;
    const QString path = m_locManager->GetCurrentPath();
    try {
        try {
            // The executable's folder already exists and the registry has no folder to create.
            if (type != icltRegistry && location != cloAppExe) {
                const QString dir = QFileInfo(path).absolutePath();
                if (!QDir().mkpath(dir))
                    throw ESaveConfigException(QStringLiteral("Cannot create the folder %1").arg(dir));
            }
            switch (type) {
            case icltINI: {
                TINIAccessManager ini(path, location == cloAppExe);
                // A settings stream in the block is no INI text to build on.
                if (location == cloAppExe && !m_locManager->LocationExists(cloAppExe, icltINI)) ini.CurrentIni().Clear();
                AccessScope scope(m_accessManager, &ini);
                SaveToIni(ini);
                // Writes the INI text to its file or, for cloAppExe, into the executable's block.
                ini.SaveToFile(path, location == cloAppExe);
                break;
            }
            case icltFile: {
                TConfigStream stream;
                SaveToStream(stream);
                if (location == cloAppExe) {
                    TKqExeDataStream s(false, kExeDataSignature);
                    // The old block is cut so a shorter stream leaves no tail of the previous one.
                    s.SetSize(0);
                    s.Write(stream.Data().constData(), stream.Data().size());
                    const TExeCommitResult r = s.Commit();
                    if (!r.ok) throw ESaveConfigException(QStringLiteral("Cannot write the settings into %1:\r\n%2").arg(path, r.error));
                } else {
                    // QSaveFile writes to a temporary file and renames it on commit, so a failed
                    // write leaves the old settings file whole.
                    QSaveFile f(path);
                    // A short write counts as failure; commit is then skipped and the temporary
                    // file is discarded.
                    if (!f.open(QIODevice::WriteOnly) || f.write(stream.Data()) != stream.Data().size() || !f.commit())
                        throw ESaveConfigException(QStringLiteral("Cannot write the settings file %1:\r\n%2").arg(path, f.errorString()));
                }
                break;
            }
            case icltRegistry: {
                TRegAccessManager reg(TConfigLocationManager::GetRootKey(location), path, false);
                AccessScope scope(m_accessManager, &reg);
                SaveToRegistry(reg, path);
                // Registry changes are written to the backing file explicitly after
                // SaveToRegistry.
                reg.SaveToFile(path, false);
                break;
            }
            default: break;
            }
        } catch (const ESaveConfigException&) {
            // Kept as is; the handlers below turn the other kinds into ESaveConfigException so the
            // outer catch deals with a single type.
            throw;
        } catch (const EConfigException& e) {
            throw ESaveConfigException(e.Message());
        } catch (const ERegistryException& e) {
            throw ESaveConfigException(QString::fromStdString(e.what()));
        } catch (const EExeDataStreamError& e) {
            throw ESaveConfigException(QString::fromStdString(e.what()));
        }
    } catch (const ESaveConfigException& e) {
        // Every save failure ends here, shown once and reported as false; other exception kinds
        // still propagate.
        ShowConfigErrorWin(e);
        return false;
    }
    return true;
}

// Switching to cloNone saves nothing and then deletes the current store, with a message when that
// fails.
void TAppConfigManager::DeleteCurrentSettings() { m_locManager->SetConfigLocation(cloNone, cltDefault); }

void TAppConfigManager::DeleteAllSettings()
{
    // Covers every file location with both kinds; the results are ignored.
    for (int l = cloAppDir; l <= cloAllUserAppData; ++l) {
        const auto loc = TConfigLocation(l);
        if (loc == cloAppExe) {
            // One block, whatever kind it holds: rewritten once.
            m_locManager->DeleteLocation(loc, icltFile);
            continue;
        }
        m_locManager->DeleteLocation(loc, icltFile);
        m_locManager->DeleteLocation(loc, icltINI);
    }
    // Removes this version's key under both roots, and the product and company keys when they are
    // left empty.
    m_locManager->DeleteLocation(cloRegistryCurUser, icltRegistry);
    m_locManager->DeleteLocation(cloRegistryAllUsers, icltRegistry);
    // Everything is gone already: forget the location without a second pass.
    m_locManager->Restore(cloNone, icltNone);
}
