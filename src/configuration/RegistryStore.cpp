/*
 * Keeps the settings registry as a JSON key tree, one file per root: a machine-wide file for
 * HKEY_LOCAL_MACHINE and a per-user file for every other root. TRegistry holds an open key path
 * and resolves paths against it. Reads go through loadSharedTree, which reads the file every time
 * but reuses the parsed tree while the bytes are unchanged. Every change goes through mutateTree:
 * it takes a lock file, loads a private copy, lets a lambda edit it, and saves it atomically with
 * QSaveFile, which also refreshes the cache. Key and value names compare case-insensitively, and a
 * damaged file can be detected and renamed aside.
 */
#include "RegistryStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Path overrides per root slot, indexed by rootIndex; an empty entry means RootFile falls back to
// its default location.
QString g_rootFiles[2];

// Any root other than HKEY_LOCAL_MACHINE maps to slot 0, so all such roots share one file, one
// override and one cache slot.
int rootIndex(TRegRootKey r) { return r == TRegRootKey::HKEY_LOCAL_MACHINE ? 1 : 0; }

struct RegValue {
    QString name;
    TRegDataType type = TRegDataType::rdString;
    QByteArray data;  // UTF-8 text, 4 bytes little-endian, or raw bytes
};

// One key with its subkeys and values in insertion order, mirrored one-to-one by the JSON objects
// in toJson and fromJson.
struct RegNode {
    QString name;
    std::vector<RegNode> keys;
    std::vector<RegValue> values;

    // Returns the first case-insensitive match as a pointer into keys; a later push_back on the
    // same vector can invalidate it.
    RegNode* child(const QString& n)
    {
        for (auto& k : keys)
            if (k.name.compare(n, Qt::CaseInsensitive) == 0) return &k;
        return nullptr;
    }
    // The const overloads reuse the non-const lookups through const_cast; the lookups themselves
    // never modify the node.
    const RegNode* child(const QString& n) const { return const_cast<RegNode*>(this)->child(n); }
    RegValue* value(const QString& n)
    {
        for (auto& v : values)
            if (v.name.compare(n, Qt::CaseInsensitive) == 0) return &v;
        return nullptr;
    }
    const RegValue* value(const QString& n) const { return const_cast<RegNode*>(this)->value(n); }
};

// Drops empty parts, so "\\A\\\\B\\" gives ["A","B"], and an empty path gives an empty list, which
// findNode treats as the root itself.
QStringList splitPath(const QString& path)
{
    QStringList parts;
    for (const QString& p : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) parts << p;
    return parts;
}

// These names are the "type" field written to the file; typeFromName must accept exactly the same
// spellings.
const char* typeName(TRegDataType t)
{
    switch (t) {
    case TRegDataType::rdString: return "string";
    case TRegDataType::rdInteger: return "dword";
    case TRegDataType::rdBinary: return "binary";
    default: return "unknown";
    }
}

// Any other spelling becomes rdUnknown, whose data fromJson then decodes as base64.
TRegDataType typeFromName(const QString& s)
{
    if (s == QLatin1String("string")) return TRegDataType::rdString;
    if (s == QLatin1String("dword")) return TRegDataType::rdInteger;
    if (s == QLatin1String("binary")) return TRegDataType::rdBinary;
    return TRegDataType::rdUnknown;
}

// Recursive. String data is stored as text, a 4-byte integer as a JSON number, and everything else
// as base64 text. For example, WriteInteger(7) is stored as "type":"dword","data":7.
QJsonObject toJson(const RegNode& n)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), n.name);
    QJsonArray vals;
    for (const auto& v : n.values) {
        QJsonObject vo;
        vo.insert(QStringLiteral("name"), v.name);
        vo.insert(QStringLiteral("type"), QString::fromLatin1(typeName(v.type)));
        if (v.type == TRegDataType::rdString) {
            vo.insert(QStringLiteral("data"), QString::fromUtf8(v.data));
        } else if (v.type == TRegDataType::rdInteger && v.data.size() == 4) {
            std::int32_t i;
            std::memcpy(&i, v.data.constData(), 4);
            vo.insert(QStringLiteral("data"), qint64(i));
        } else {
            vo.insert(QStringLiteral("data"), QString::fromLatin1(v.data.toBase64()));
        }
        vals.append(vo);
    }
    QJsonArray keys;
    for (const auto& k : n.keys) keys.append(toJson(k));
    o.insert(QStringLiteral("values"), vals);
    o.insert(QStringLiteral("keys"), keys);
    return o;
}

RegNode fromJson(const QJsonObject& o, int depth)
{
    // Bounds the recursion on a hand-edited or corrupt file; the exception reaches callers as a
    // damaged registry, just like a parse error.
    if (depth > 256) throw ERegistryException("Registry tree nested too deeply");
    RegNode n;
    n.name = o.value(QStringLiteral("name")).toString();
    for (const QJsonValue& jv : o.value(QStringLiteral("values")).toArray()) {
        const QJsonObject vo = jv.toObject();
        RegValue v;
        v.name = vo.value(QStringLiteral("name")).toString();
        v.type = typeFromName(vo.value(QStringLiteral("type")).toString());
        const QJsonValue d = vo.value(QStringLiteral("data"));
        if (v.type == TRegDataType::rdString) {
            v.data = d.toString().toUtf8();
        } else if (v.type == TRegDataType::rdInteger) {
            // A missing or non-integral "data" field yields 0 here rather than an error.
            const std::int32_t i = static_cast<std::int32_t>(d.toInteger());
            v.data = QByteArray(reinterpret_cast<const char*>(&i), 4);
        } else {
            v.data = QByteArray::fromBase64(d.toString().toLatin1());
        }
        n.values.push_back(v);
    }
    for (const QJsonValue& jk : o.value(QStringLiteral("keys")).toArray())
        n.keys.push_back(fromJson(jk.toObject(), depth + 1));
    return n;
}

// Throws with the path and byte offset for malformed JSON, or when the top level is not an object.
// RootFileDamaged relies on this same check.
RegNode parseTree(const QString& path, const QByteArray& bytes)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
        throw ERegistryException(("The registry file " + path + " is damaged: " + err.errorString() + " at byte " +
                                  QString::number(err.offset)).toStdString());
    if (!doc.isObject()) throw ERegistryException(("The registry file " + path + " is damaged: it holds no key tree").toStdString());
    return fromJson(doc.object(), 0);
}

// The last tree read or written per root, with the file's bytes it came
// from. A start-up reads the settings dozens of times; the file is still read
// each time (so another instance's change is seen exactly as before), only
// parsing it again is spared while its bytes are unchanged.
struct TreeCache {
    QString path;
    QByteArray bytes;
    std::shared_ptr<const RegNode> tree;
};
// One cache slot per root index, read and written only while holding g_treeCacheMutex.
TreeCache g_treeCache[2];
std::mutex g_treeCacheMutex;

// Replacing the slot does not free an older tree that a caller still holds through its shared_ptr.
void rememberTree(TRegRootKey root, const QString& path, const QByteArray& bytes, std::shared_ptr<const RegNode> tree)
{
    std::lock_guard<std::mutex> guard(g_treeCacheMutex);
    g_treeCache[rootIndex(root)] = TreeCache{path, bytes, std::move(tree)};
}

// A missing file yields an empty tree rather than an error, but an unreadable one throws. The
// cached tree is reused only when both the path and the full file contents match. A switch made
// with SetRootFile, or any outside edit, therefore forces a reparse. Callers get a shared const
// tree; loadTree copies it when it must be edited.
std::shared_ptr<const RegNode> loadSharedTree(TRegRootKey root)
{
    const QString path = RegistryStore::RootFile(root);
    QFile f(path);
    if (!f.exists()) return std::make_shared<const RegNode>();
    if (!f.open(QIODevice::ReadOnly))
        throw ERegistryException(("Cannot read the registry file " + path + ": " + f.errorString()).toStdString());
    const QByteArray bytes = f.readAll();
    {
        std::lock_guard<std::mutex> guard(g_treeCacheMutex);
        const TreeCache& c = g_treeCache[rootIndex(root)];
        if (c.tree && c.path == path && c.bytes == bytes) return c.tree;
    }
    auto tree = std::make_shared<const RegNode>(parseTree(path, bytes));
    rememberTree(root, path, bytes, tree);
    return tree;
}

// Gives mutateTree a private copy, so edits never touch the tree that is shared with readers.
RegNode loadTree(TRegRootKey root) { return *loadSharedTree(root); }

// QSaveFile writes a temporary file and renames it on commit, so readers see either the old or the
// new file. The cache is primed with the exact bytes written, so the next read skips parsing.
void saveTree(TRegRootKey root, const RegNode& tree)
{
    const QString path = RegistryStore::RootFile(root);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw ERegistryException(("Cannot write the registry file " + path + ": " + f.errorString()).toStdString());
    const QByteArray bytes = QJsonDocument(toJson(tree)).toJson(QJsonDocument::Indented);
    f.write(bytes);
    if (!f.commit())
        throw ERegistryException(("Cannot write the registry file " + path + ": " + f.errorString()).toStdString());
    rememberTree(root, path, bytes, std::make_shared<const RegNode>(tree));
}

// Runs fn on a fresh copy of the tree under the root's lock and writes the
// tree back when fn reports a change.
// Takes the root's lock (making its folder when needed).
std::unique_ptr<QLockFile> lockRoot(const QString& path)
{
    // The folder must exist before the lock file or the first save can be created there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw ERegistryException(("Access to the registry folder of " + path + " denied").toStdString());
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // A lock file older than 30 seconds may be treated as stale and taken over, so a lock left by
    // a crashed instance does not block forever.
    lock->setStaleLockTime(30000);
    // Waits up to the configured timeout and then throws, instead of blocking indefinitely.
    if (!lock->tryLock(RegistryStore::GetTiming().lockTimeoutMs))
        throw ERegistryException(("The registry file " + path + " is locked or not writable").toStdString());
    return lock;
}

// Holds the lock across load, edit and save, so a change another instance makes between the read
// and the write is not lost. Exceptions from fn leave the file unsaved, and the unique_ptr
// releases the lock on the way out.
template <class Fn>
auto mutateTree(TRegRootKey root, Fn fn)
{
    const QString path = RegistryStore::RootFile(root);
    const auto lock = lockRoot(path);
    RegNode tree = loadTree(root);
    bool changed = false;
    auto result = fn(tree, changed);
    if (changed) saveTree(root, tree);
    return result;
}

// Walks the path from the root; an empty parts list returns the root node itself.
RegNode* findNode(RegNode& tree, const QStringList& parts)
{
    RegNode* n = &tree;
    for (const QString& p : parts) {
        n = n->child(p);
        if (!n) return nullptr;
    }
    return n;
}

const RegNode* findNode(const RegNode& tree, const QStringList& parts)
{
    return findNode(const_cast<RegNode&>(tree), parts);
}

}  // namespace

namespace RegistryStore {

// An override set by SetRootFile takes precedence. If Qt reports no config location, the per-user
// file falls back to ~/.config.
QString RootFile(TRegRootKey root)
{
    const QString& o = g_rootFiles[rootIndex(root)];
    if (!o.isEmpty()) return o;
    if (root == TRegRootKey::HKEY_LOCAL_MACHINE) return QStringLiteral("/etc/xdg/Tovek/registry.json");
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Tovek/registry.json");
}

// The tree cache is left alone here; its path comparison already forces a reparse under the new
// file.
void SetRootFile(TRegRootKey root, const QString& path) { g_rootFiles[rootIndex(root)] = path; }

// Only a parse failure counts as damage; the message from parseTree goes into why when why is
// given.
bool RootFileDamaged(TRegRootKey root, QString* why)
{
    const QString path = RootFile(root);
    QFile f(path);
    // Missing or unreadable for want of rights is no damage.
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return false;
    try {
        parseTree(path, f.readAll());
    } catch (const ERegistryException& e) {
        if (why) *why = QString::fromStdString(e.what());
        return true;
    }
    return false;
}

// Checks again under the lock, so a file that another instance repaired or replaced in the
// meantime is not moved. Returns the new name, or an empty string with error set.
QString SetAsideRootFile(TRegRootKey root, QString* error)
{
    const QString path = RootFile(root);
    try {
        const auto lock = lockRoot(path);
        if (!RootFileDamaged(root)) {
            if (error) *error = QStringLiteral("The registry file %1 is no longer damaged").arg(path);
            return QString();
        }
        return SetAsideDamagedFile(path, error);
    } catch (const ERegistryException& e) {
        if (error) *error = QString::fromStdString(e.what());
        return QString();
    }
}

// A single process-wide Timing; changes to it affect every later lock attempt.
Timing& GetTiming()
{
    static Timing t;
    return t;
}

}  // namespace RegistryStore

TRegistry::TRegistry(bool readOnly) : m_readOnly(readOnly) {}

TRegistry::~TRegistry() = default;

// The open key path belongs to the old root, so it is dropped before switching.
void TRegistry::SetRootKey(TRegRootKey root)
{
    CloseKey();
    m_root = root;
}

// A leading backslash, or having no key open, makes the path absolute. Otherwise it is appended to
// the current key: with "Software\\A" open, "B" resolves to "Software\\A\\B", while "\\B" resolves
// to "B".
QString TRegistry::resolve(const QString& path) const
{
    if (path.startsWith(QLatin1Char('\\')) || !m_open) return splitPath(path).join(QLatin1Char('\\'));
    QStringList parts = splitPath(m_current);
    parts << splitPath(path);
    return parts.join(QLatin1Char('\\'));
}

// Opening an existing key only reads the shared tree, with no lock and no write. Creating a key
// needs canCreate and a writable object, and any store error during creation yields false rather
// than an exception.
bool TRegistry::OpenKey(const QString& path, bool canCreate)
{
    const QString full = resolve(path);
    const QStringList parts = splitPath(full);
    bool exists = false;
    {
        const auto tree = loadSharedTree(m_root);
        exists = findNode(*tree, parts) != nullptr;
    }
    if (!exists) {
        if (!canCreate || m_readOnly) return false;
        try {
            // Walks the path again under the lock, because the tree may have changed since the
            // check. If another instance created the keys meanwhile, changed stays false and
            // nothing is saved.
            mutateTree(m_root, [&](RegNode& tree, bool& changed) {
                RegNode* n = &tree;
                for (const QString& p : parts) {
                    RegNode* c = n->child(p);
                    if (!c) {
                        n->keys.push_back(RegNode{p, {}, {}});
                        c = &n->keys.back();
                        changed = true;
                    }
                    n = c;
                }
                return 0;
            });
        } catch (const ERegistryException&) {
            return false;
        }
    }
    m_open = true;
    m_current = full;
    return true;
}

void TRegistry::CloseKey()
{
    m_open = false;
    m_current.clear();
}

bool TRegistry::KeyExists(const QString& path) const
{
    const auto tree = loadSharedTree(m_root);
    return findNode(*tree, splitPath(resolve(path))) != nullptr;
}

// The root cannot be deleted. The first case-insensitive match is removed together with its whole
// subtree; the result is false when the parent or the key is missing.
bool TRegistry::DeleteKey(const QString& path)
{
    if (m_readOnly) return false;
    const QStringList parts = splitPath(resolve(path));
    if (parts.isEmpty()) return false;
    return mutateTree(m_root, [&](RegNode& tree, bool& changed) {
        RegNode* parent = findNode(tree, parts.mid(0, parts.size() - 1));
        if (!parent) return false;
        for (auto it = parent->keys.begin(); it != parent->keys.end(); ++it) {
            if (it->name.compare(parts.last(), Qt::CaseInsensitive) == 0) {
                parent->keys.erase(it);
                changed = true;
                return true;
            }
        }
        return false;
    });
}

// False when no key is open, because GetKeyNames returns an empty list in that case.
bool TRegistry::HasSubKeys() const { return !GetKeyNames().isEmpty(); }

// Resolves m_current against the current file, so a key deleted by another instance simply yields
// no names.
QStringList TRegistry::GetKeyNames() const
{
    QStringList names;
    if (!m_open) return names;
    const auto tree = loadSharedTree(m_root);
    if (const RegNode* n = findNode(*tree, splitPath(m_current)))
        for (const auto& k : n->keys) names << k.name;
    return names;
}

QStringList TRegistry::GetValueNames() const
{
    QStringList names;
    if (!m_open) return names;
    const auto tree = loadSharedTree(m_root);
    if (const RegNode* n = findNode(*tree, splitPath(m_current)))
        for (const auto& v : n->values) names << v.name;
    return names;
}

// A value stored with an unknown type counts as not existing.
bool TRegistry::ValueExists(const QString& name) const { return GetDataType(name) != TRegDataType::rdUnknown; }

TRegDataType TRegistry::GetDataType(const QString& name) const
{
    if (!m_open) return TRegDataType::rdUnknown;
    const auto tree = loadSharedTree(m_root);
    const RegNode* n = findNode(*tree, splitPath(m_current));
    if (!n) return TRegDataType::rdUnknown;
    const RegValue* v = n->value(name);
    return v ? v->type : TRegDataType::rdUnknown;
}

bool TRegistry::DeleteValue(const QString& name)
{
    if (m_readOnly || !m_open) return false;
    const QStringList parts = splitPath(m_current);
    return mutateTree(m_root, [&](RegNode& tree, bool& changed) {
        RegNode* n = findNode(tree, parts);
        if (!n) return false;
        for (auto it = n->values.begin(); it != n->values.end(); ++it) {
            if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
                n->values.erase(it);
                changed = true;
                return true;
            }
        }
        return false;
    });
}

namespace {
// Shared by the typed readers. It throws when no key is open, the key is gone, the value is
// missing, or the stored type differs. Types are never converted, so reading a dword with
// ReadString throws.
QByteArray readTyped(TRegRootKey root, bool open, const QString& current, const QString& name, TRegDataType want)
{
    if (!open) throw ERegistryException("No registry key is open");
    const auto tree = loadSharedTree(root);
    const RegNode* n = findNode(*tree, splitPath(current));
    if (!n) throw ERegistryException(("Registry key " + current + " no longer exists").toStdString());
    const RegValue* v = n->value(name);
    if (!v) throw ERegistryException(("Registry value " + name + " does not exist").toStdString());
    if (v->type != want) throw ERegistryException(("Invalid data type for '" + name + "'").toStdString());
    return v->data;
}
}  // namespace

QString TRegistry::ReadString(const QString& name) const
{
    return QString::fromUtf8(readTyped(m_root, m_open, m_current, name, TRegDataType::rdString));
}

std::int32_t TRegistry::ReadInteger(const QString& name) const
{
    const QByteArray d = readTyped(m_root, m_open, m_current, name, TRegDataType::rdInteger);
    // Accepts exactly 4 bytes, the size both WriteInteger and fromJson produce.
    if (d.size() != 4) throw ERegistryException(("Invalid data size for '" + name + "'").toStdString());
    std::int32_t i;
    std::memcpy(&i, d.constData(), 4);
    return i;
}

bool TRegistry::ReadBool(const QString& name) const { return ReadInteger(name) != 0; }

// Floats are stored as 8-byte binary values, so ReadBinaryData on a float returns its raw bytes,
// and ReadFloat on binary data of any other length throws.
double TRegistry::ReadFloat(const QString& name) const
{
    const QByteArray d = readTyped(m_root, m_open, m_current, name, TRegDataType::rdBinary);
    if (d.size() != 8) throw ERegistryException(("Invalid data size for '" + name + "'").toStdString());
    double v;
    std::memcpy(&v, d.constData(), 8);
    return v;
}

QByteArray TRegistry::ReadBinaryData(const QString& name) const
{
    return readTyped(m_root, m_open, m_current, name, TRegDataType::rdBinary);
}

// Unlike DeleteValue, failures throw instead of returning false. The key must already exist; the
// value's type and data are replaced whatever they were before, and the tree is always saved.
void TRegistry::writeValue(const QString& name, TRegDataType type, const QByteArray& data)
{
    if (m_readOnly) throw ERegistryException(("Access denied writing '" + name + "'").toStdString());
    if (!m_open) throw ERegistryException("No registry key is open");
    const QStringList parts = splitPath(m_current);
    mutateTree(m_root, [&](RegNode& tree, bool& changed) {
        RegNode* n = findNode(tree, parts);
        if (!n) throw ERegistryException(("Registry key " + m_current + " no longer exists").toStdString());
        RegValue* v = n->value(name);
        if (!v) {
            // An existing value keeps its original name spelling, because only its type and data
            // are updated.
            n->values.push_back(RegValue{name, type, data});
        } else {
            v->type = type;
            v->data = data;
        }
        changed = true;
        return 0;
    });
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    writeValue(name, TRegDataType::rdString, value.toUtf8());
}

void TRegistry::WriteInteger(const QString& name, std::int32_t value)
{
    writeValue(name, TRegDataType::rdInteger, QByteArray(reinterpret_cast<const char*>(&value), 4));
}

void TRegistry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteFloat(const QString& name, double value)
{
    writeValue(name, TRegDataType::rdBinary, QByteArray(reinterpret_cast<const char*>(&value), 8));
}

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& value)
{
    writeValue(name, TRegDataType::rdBinary, value);
}

// Each factory encodes its value exactly as the matching TRegistry write method does, so
// ApplyWrites stores the same bytes.
TRegValueWrite TRegValueWrite::String(const QString& key, const QString& name, const QString& v)
{
    return TRegValueWrite{key, name, TRegDataType::rdString, v.toUtf8()};
}

TRegValueWrite TRegValueWrite::Integer(const QString& key, const QString& name, std::int32_t v)
{
    return TRegValueWrite{key, name, TRegDataType::rdInteger, QByteArray(reinterpret_cast<const char*>(&v), 4)};
}

TRegValueWrite TRegValueWrite::Float(const QString& key, const QString& name, double v)
{
    return TRegValueWrite{key, name, TRegDataType::rdBinary, QByteArray(reinterpret_cast<const char*>(&v), 8)};
}

// All writes share one lock and one save, so either all are saved or none. Each key path is taken
// from the root, not resolved against the open key, and missing keys are created on the way. An
// empty value name only ensures that the key exists.
void TRegistry::ApplyWrites(const std::vector<TRegValueWrite>& writes)
{
    if (m_readOnly) throw ERegistryException("Access denied: the registry object is read-only");
    if (writes.empty()) return;
    mutateTree(m_root, [&](RegNode& tree, bool& changed) {
        for (const TRegValueWrite& w : writes) {
            RegNode* n = &tree;
            for (const QString& p : splitPath(w.key)) {
                RegNode* c = n->child(p);
                if (!c) {
                    n->keys.push_back(RegNode{p, {}, {}});
                    c = &n->keys.back();
                }
                n = c;
            }
            // Set even when every key already existed, so an entry that only creates keys still
            // causes a save.
            changed = true;
            if (w.name.isEmpty()) continue;
            if (RegValue* v = n->value(w.name)) {
                v->type = w.type;
                v->data = w.data;
            } else {
                n->values.push_back(RegValue{w.name, w.type, w.data});
            }
        }
        return 0;
    });
}

// Probes by taking the lock and loading the tree without changing it. A locked, unreadable or
// damaged file reports false with its reason; the folder may be created, but the file is not
// written.
bool TRegistry::CanWrite(QString* why) const
{
    if (m_readOnly) {
        if (why) *why = QStringLiteral("The registry object is read-only");
        return false;
    }
    try {
        mutateTree(m_root, [](RegNode&, bool&) { return 0; });
        return true;
    } catch (const ERegistryException& e) {
        if (why) *why = QString::fromStdString(e.what());
        return false;
    }
}

// The target name is the path plus a local timestamp. If that name is taken, suffixes -2 up to
// -999 are tried; if all are taken, the rename fails and error is set.
QString SetAsideDamagedFile(const QString& path, QString* error)
{
    const QString stem = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n) target = stem + QLatin1Char('-') + QString::number(n);
    QFile f(path);
    // rename never replaces an existing file, so nothing set aside earlier is lost.
    if (!f.rename(target)) {
        if (error) *error = f.errorString();
        return QString();
    }
    return target;
}
