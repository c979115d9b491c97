#pragma once
// Where the program's settings live, and the abstract settings object that
// finds them at start, loads them, saves them and moves them.

#include "KqAccessManager.h"
#include "RegistryStore.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <set>

// The order is significant: detection takes the first existing location.
enum TConfigLocation {
    cloNone,
    cloSession,
    cloAppDir,
    cloAppExe,
    cloLocalAppData,
    cloRoamingAppData,
    cloAllUserAppData,
    cloRegistryCurUser,
    cloRegistryAllUsers
};
// The kind of store a caller asks for.
enum TConfigLocationType { cltXmlFile, cltIniFile, cltFileStream, cltDefault };
// The kind of store in use.
enum TInternalConfigLocationType { icltNone, icltMem, icltXml, icltINI, icltFile, icltRegistry };

inline bool IsFileLocation(TConfigLocation l) { return l >= cloAppDir && l <= cloAllUserAppData; }
inline bool IsRegistryLocation(TConfigLocation l) { return l == cloRegistryCurUser || l == cloRegistryAllUsers; }

// A settings stream: strings of a signed 32-bit little-endian byte count and
// that many UTF-8 bytes, nothing else. Held in memory; the store is read or
// written as a whole.
class TConfigStream {
public:
    TConfigStream() = default;
    explicit TConfigStream(QByteArray data) : m_data(std::move(data)) {}
    const QByteArray& Data() const { return m_data; }
    qint64 Position() const { return m_pos; }
    qint64 Remaining() const { return m_data.size() - m_pos; }
    // Up to count bytes from the position.
    QByteArray Read(qint64 count);
    void Write(const QByteArray& bytes);

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

class TAppConfigManager;

class TConfigLocationManager {
public:
    // Starts at cloNone; Detect() finds the store (the owner must be complete,
    // it supplies the identity).
    explicit TConfigLocationManager(TAppConfigManager* owner) : m_owner(owner) {}
    // The current location: the first existing one in enumeration order; a
    // settings stream wins over INI text at the same location.
    void Detect();

    TConfigLocation Location() const { return m_location; }
    // The kind in use as a requested kind: INI, stream, or default for the rest.
    TConfigLocationType LocationType() const;
    TInternalConfigLocationType InternalLocationType() const { return m_type; }

    // Saves at the new location and, when that worked, deletes the old store
    // (only when location or kind changed); an old store that cannot be
    // removed is shown in the settings error window. A save that fails (shown
    // in the error window: false; any other failure raises) leaves the old
    // store and the old location and kind in force.
    bool SetConfigLocation(TConfigLocation ALocation, TConfigLocationType ALocationType);
    // Memory only for this run; unlike SetConfigLocation(cloSession) nothing
    // found at start is deleted.
    void UseSessionOnly();
    // Puts back a location and kind remembered earlier, without any store work.
    void Restore(TConfigLocation location, TInternalConfigLocationType type);

    QString AsString(bool AWithLineBreak) const;

    QString GetLocationPath(TConfigLocation location, TInternalConfigLocationType type) const;
    QString GetCurrentPath() const { return GetLocationPath(m_location, m_type); }
    static TInternalConfigLocationType DefaultLocationType(TConfigLocation location);
    static TRegRootKey GetRootKey(TConfigLocation location);
    bool LocationExists(TConfigLocation location, TInternalConfigLocationType type) const;
    std::set<TConfigLocation> GetExistingLocations() const;
    // True when the store is gone (or there was none); otherwise the reason.
    bool DeleteLocation(TConfigLocation location, TInternalConfigLocationType type, QString* reason = nullptr);
    // The registry key path of the product (without the version).
    QString ProductKeyPath() const;

private:
    TAppConfigManager* m_owner;
    TConfigLocation m_location = cloNone;
    TInternalConfigLocationType m_type = icltNone;
};

class TAppConfigManager {
public:
    TAppConfigManager();
    virtual ~TAppConfigManager();
    TAppConfigManager(const TAppConfigManager&) = delete;
    TAppConfigManager& operator=(const TAppConfigManager&) = delete;

    // What the settings object's construction does once the object is
    // complete: find the location and load, or run the first-run wizard when
    // there are no settings or they cannot be loaded. A damaged settings
    // file is set aside first (see SetAsideDamagedStore), so the wizard's
    // answers are saved and the next start finds them.
    void Initialize();
    // Creates and initializes a settings object of the given class.
    template <class T, class... Args>
    static std::unique_ptr<T> Create(Args&&... args)
    {
        auto p = std::make_unique<T>(std::forward<Args>(args)...);
        p->Initialize();
        return p;
    }

    TConfigLocationManager& Location() { return *m_locManager; }
    const TConfigLocationManager& Location() const { return *m_locManager; }

    // Any failure to read the store (missing or damaged values included) is
    // shown in the settings error window and gives false.
    bool LoadCurrentSettings();
    // A store that cannot be written is shown in the error window and gives
    // false; the old store then stays as it was.
    bool SaveCurrentSettings();
    void LoadStandardSettings() { ApplyStandardSettings(); }
    void DeleteCurrentSettings();
    void DeleteAllSettings();

    // One string of the settings stream. Fewer than 4 bytes left: empty,
    // nothing consumed. A count beyond the bytes left (or negative): empty,
    // the count consumed. ok (when given) is false in those cases.
    static QString ReadStreamString(TConfigStream& stream, bool* ok = nullptr);
    static void WriteStreamString(TConfigStream& stream, const QString& value);

    virtual QString GetConfigName() const { return QStringLiteral("ApplicationConfig"); }
    virtual void SaveToIni(TINIAccessManager& ini) = 0;
    virtual void SaveToStream(TConfigStream& stream) = 0;
    virtual void SaveToRegistry(TRegAccessManager& reg, const QString& parentPath) = 0;
    virtual void LoadFromIni(TINIAccessManager& ini) = 0;
    virtual void LoadFromStream(TConfigStream& stream) = 0;
    virtual void LoadFromRegistry(TRegAccessManager& reg, const QString& parentPath) = 0;
    virtual void RunConfigWizard(bool FirstStart) = 0;
    virtual void ApplyStandardSettings() = 0;
    virtual void GetAppIdentity(QString& company, QString& product, QString& version) const = 0;

protected:
    // The access manager of the load or save in progress, nullptr otherwise.
    TCustomAccessManager* AccessManager() const { return m_accessManager; }

private:
    enum class TLoadOutcome { Loaded, Failed, Damaged };
    // Loads from the current location without telling anyone; on failure
    // the reason in error. Damaged: the store was there and opened, but
    // what it holds cannot be loaded.
    TLoadOutcome TryLoad(QString& error);
    // The file that holds the current store (for the registry, its root's).
    QString DamagedStoreFile() const;
    // A damaged store found at start: set aside under a name of its own,
    // the user told which file and why, and the program goes on as on a
    // first start.
    void SetAsideDamagedStore(const QString& reason);

    std::unique_ptr<TConfigLocationManager> m_locManager;
    TCustomAccessManager* m_accessManager = nullptr;
};
