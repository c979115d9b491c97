#pragma once
// A file-backed stand-in for the Windows registry the settings library was
// built around. Each root (this user, the whole machine) is one JSON file
// holding a tree of keys; a key holds sub-keys and typed values. Key and value
// names compare case-insensitively and keep the spelling they were created
// with; empty keys are kept. Every change is made under a lock file on a
// fresh read of the tree and written through a temporary file that replaces
// the old one, so two instances never lose each other's changes and a failed
// write never leaves a half-written tree.
//
// Key paths use "\" as separator ("Software\Tovek\Corvantilex\8"), as the
// stored paths and messages always did.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

enum class TRegRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// The registry's own error: a value of the wrong type, a refused access, a
// tree that cannot be read or written.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

// One change of a batch: a key path relative to the root that is created when
// missing and, when name is not empty, a value written into it.
struct TRegValueWrite {
    QString key;
    QString name;
    TRegDataType type = TRegDataType::rdString;
    QByteArray data;  // UTF-8 text, 4 bytes little-endian, or raw bytes

    static TRegValueWrite String(const QString& key, const QString& name, const QString& v);
    static TRegValueWrite Integer(const QString& key, const QString& name, std::int32_t v);
    static TRegValueWrite Float(const QString& key, const QString& name, double v);
};

namespace RegistryStore {
// The file behind a root. Defaults: this user's under $XDG_CONFIG_HOME, the
// machine's under /etc/xdg. Tests point both into a temporary folder.
QString RootFile(TRegRootKey root);
void SetRootFile(TRegRootKey root, const QString& path);  // empty restores the default
// How long a change waits for another instance's lock.
struct Timing {
    int lockTimeoutMs = 5000;
};
Timing& GetTiming();
// Whether the root's file is there but holds no readable tree (cut short,
// overwritten); the reason in why.
bool RootFileDamaged(TRegRootKey root, QString* why = nullptr);
// Sets a damaged root file aside (SetAsideDamagedFile) under the root's
// lock; the new path, or empty with the reason in error. A file that reads
// well by now (another instance rewrote it) stays where it is.
QString SetAsideRootFile(TRegRootKey root, QString* error = nullptr);
}  // namespace RegistryStore

// Renames a damaged settings file to "<name>.damaged-<yyyyMMdd-hhmmss>"
// beside it (with "-2", "-3"... when that name is taken): nothing is
// deleted, and the next start no longer finds it. The new path, or empty
// with the reason in error.
QString SetAsideDamagedFile(const QString& path, QString* error = nullptr);

// The registry object: a root, at most one open key, typed reads and writes.
// Reads see the tree as it is on disk when the key is opened or the value is
// read; writes reach the file at once.
class TRegistry {
public:
    // readOnly: opening never creates keys and every write raises.
    explicit TRegistry(bool readOnly = false);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    TRegRootKey RootKey() const { return m_root; }
    void SetRootKey(TRegRootKey root);
    bool ReadOnly() const { return m_readOnly; }

    // Opens a key path relative to the root (a leading "\" is allowed);
    // creates the missing keys when canCreate and the object is writable.
    // False when the key is missing (and not created) or cannot be created.
    bool OpenKey(const QString& path, bool canCreate);
    bool OpenKeyReadOnly(const QString& path) { return OpenKey(path, false); }
    void CloseKey();
    // The open key's path relative to the root, "" when none is open.
    QString CurrentPath() const { return m_current; }
    bool HasCurrentKey() const { return m_open; }

    // Relative to the open key when one is open, else to the root.
    bool KeyExists(const QString& path) const;
    bool DeleteKey(const QString& path);  // with all its sub-keys
    bool HasSubKeys() const;              // of the open key
    QStringList GetKeyNames() const;      // sub-keys of the open key
    QStringList GetValueNames() const;    // values of the open key

    bool ValueExists(const QString& name) const;
    TRegDataType GetDataType(const QString& name) const;
    bool DeleteValue(const QString& name);

    // Typed reads raise ERegistryException for a missing value or one of
    // another type; a missing open key raises too.
    QString ReadString(const QString& name) const;
    std::int32_t ReadInteger(const QString& name) const;
    bool ReadBool(const QString& name) const;       // an integer value, non-zero is true
    double ReadFloat(const QString& name) const;    // 8 raw bytes
    QByteArray ReadBinaryData(const QString& name) const;

    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, std::int32_t value);
    void WriteBool(const QString& name, bool value);
    void WriteFloat(const QString& name, double value);
    void WriteBinaryData(const QString& name, const QByteArray& value);

    // All changes in one locked replace of the root's file: either every one
    // of them is stored or none (ERegistryException).
    void ApplyWrites(const std::vector<TRegValueWrite>& writes);
    // Whether the root's file can be changed now (its folder exists or can be
    // made, its lock can be taken and the tree in it can be read); the
    // reason in why.
    bool CanWrite(QString* why = nullptr) const;

private:
    QString resolve(const QString& path) const;
    void writeValue(const QString& name, TRegDataType type, const QByteArray& data);

    TRegRootKey m_root = TRegRootKey::HKEY_CURRENT_USER;
    bool m_readOnly = false;
    bool m_open = false;
    QString m_current;
};
