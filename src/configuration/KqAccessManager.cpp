/*
 * Reads and writes settings through three access managers. The base class turns typed reads and
 * writes into text through ReadString and WriteString. The INI manager keeps one TIniText, loaded
 * from a file or from the executable's data block. The registry manager reads keys directly but
 * only queues its writes until SaveToFile. Callers pick a section with InitReadLocation or
 * InitWriteLocation before they read or write names in it. A missing section or key raises
 * ELoadConfigException carrying the caller's message with its "%s" filled in. A refused or failed
 * write raises ESaveConfigException.
 */
#include "KqAccessManager.h"

#include "DateUtils.h"
#include "KqExeDataStream.h"
#include "Prompts.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

// Scans the pattern one character at a time. "%%" gives "%" and each "%s" takes the next argument;
// once the arguments run out, a "%s" gives nothing. Any other "%" sequence, and a lone "%" at the
// end, is copied unchanged. Example: "Key %s in %s: 100%%" with {"A"} gives "Key A in : 100%".
QString FormatConfigMessage(const QString& pattern, const QStringList& args)
{
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const QChar d = pattern[i + 1];
            if (d == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (d == QLatin1Char('s')) {
                out += next < args.size() ? args[next] : QString();
                ++next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// ---------------------------------------------------------------- conversions

namespace ConfigText {

// The shortest text that reads back to the same number (0.1, not 0.10000000000000001).
QString FromFloat(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// Zero-padded to "yyyy-mm-dd", so a day of 2024, month 3, day 7 becomes "2024-03-07". This is the
// form that parseDate reads back.
QString FromDate(double dt)
{
    int y, m, d;
    DateUtils::DecodeDate(dt, y, m, d);
    return QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
}

// Milliseconds are dropped, so a written time reads back rounded down to the second.
QString FromTime(double dt)
{
    int h, n, s, ms;
    DateUtils::DecodeTime(dt, h, n, s, ms);
    return QStringLiteral("%1:%2:%3").arg(h, 2, 10, QLatin1Char('0')).arg(n, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

QString FromDateTime(double dt) { return FromDate(dt) + QLatin1Char(' ') + FromTime(dt); }

// Tries decimal first, after trimming. If that fails and the text starts with "$" or "0x" (either
// case), the rest is read as hex: "$1F" gives 31 and "0x10" gives 16. Text that fits neither, or
// overflows int, fails and leaves v unchanged.
bool ToInteger(const QString& s, int& v)
{
    bool ok = false;
    const QString t = s.trimmed();
    int r = t.toInt(&ok, 10);
    if (!ok && (t.startsWith(QLatin1Char('$')) || t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))) {
        r = t.mid(t.startsWith(QLatin1Char('$')) ? 1 : 2).toInt(&ok, 16);
    }
    if (ok) v = r;
    return ok;
}

// The integer form is tried first, so "-1", "1" and "$FF" are true while "0" is false. After that
// only "true" and "false" (any case) are accepted; anything else fails and leaves v as it was.
bool ToBool(const QString& s, bool& v)
{
    int i = 0;
    if (ToInteger(s, i)) {
        v = i != 0;
        return true;
    }
    const QString t = s.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        v = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        v = false;
        return true;
    }
    return false;
}

bool ToFloat(const QString& s, double& v)
{
    bool ok = false;
    // The C locale fixes the decimal point whatever the user's locale is. A result that is not
    // finite counts as a failure and leaves v untouched.
    const double r = QLocale::c().toDouble(s.trimmed(), &ok);
    if (ok && std::isfinite(r)) v = r;
    return ok && std::isfinite(r);
}

namespace {
bool parseDate(const QString& s, double& v)
{
    // The year needs four digits, the month and day one or two. Whether the numbers form a real
    // date is left to DateUtils::TryEncodeDate.
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = re.match(s.trimmed());
    if (!m.hasMatch()) return false;
    return DateUtils::TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), v);
}
bool parseTime(const QString& s, double& v)
{
    // The seconds are optional. An unmatched capture is an empty string, whose toInt() is 0, so
    // "7:05" reads as 07:05:00. IsValidTime then checks the ranges.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const auto m = re.match(s.trimmed());
    if (!m.hasMatch()) return false;
    const int h = m.captured(1).toInt(), n = m.captured(2).toInt(), sec = m.captured(3).toInt();
    if (!DateUtils::IsValidTime(h, n, sec, 0)) return false;
    v = DateUtils::EncodeTime(h, n, sec, 0);
    return true;
}
}  // namespace

bool ToDate(const QString& s, double& v) { return parseDate(s, v); }
bool ToTime(const QString& s, double& v) { return parseTime(s, v); }

// Text without a blank is read as a date alone, at time zero. Otherwise the text splits at the
// first blank: the date goes left of it and the time right of it, and both parts must parse.
bool ToDateTime(const QString& s, double& v)
{
    const QString t = s.trimmed();
    const qsizetype sp = t.indexOf(QLatin1Char(' '));
    if (sp < 0) return parseDate(t, v);
    double d = 0, tm = 0;
    if (!parseDate(t.left(sp), d) || !parseTime(t.mid(sp + 1), tm)) return false;
    // For a negative day number the time is subtracted, so the fraction moves away from zero.
    // Example: d = -2 with tm = 0.25 gives -2.25.
    v = d + (d < 0 ? -tm : tm);
    return true;
}

}  // namespace ConfigText

namespace {
// Base managers keep every value as text: text that does not convert is an error.
template <typename T>
T convertOrThrow(const QString& s, bool (*convert)(const QString&, T&), const char* what)
{
    // v starts value-initialised, and it is only returned when the conversion succeeded. Example
    // message: "'abc' is not a valid integer value".
    T v{};
    if (!convert(s, v)) throw EConvertError(("'" + s + "' is not a valid " + what).toStdString());
    return v;
}
}  // namespace

// The base reads are strict: ReadString's own missing-value handling comes first, and then text
// that does not convert throws EConvertError.
int TCustomAccessManager::ReadInteger(const QString& AName, const QString& AErrorMessage)
{
    return convertOrThrow(ReadString(AName, AErrorMessage), ConfigText::ToInteger, "integer value");
}

bool TCustomAccessManager::ReadBool(const QString& AName, const QString& AErrorMessage)
{
    return convertOrThrow(ReadString(AName, AErrorMessage), ConfigText::ToBool, "Boolean value");
}

double TCustomAccessManager::ReadFloat(const QString& AName, const QString& AErrorMessage)
{
    return convertOrThrow(ReadString(AName, AErrorMessage), ConfigText::ToFloat, "floating point value");
}

double TCustomAccessManager::ReadDate(const QString& AName, const QString& AErrorMessage)
{
    return convertOrThrow(ReadString(AName, AErrorMessage), ConfigText::ToDate, "date");
}

double TCustomAccessManager::ReadTime(const QString& AName, const QString& AErrorMessage)
{
    return convertOrThrow(ReadString(AName, AErrorMessage), ConfigText::ToTime, "time");
}

double TCustomAccessManager::ReadDateTime(const QString& AName, const QString& AErrorMessage)
{
    return convertOrThrow(ReadString(AName, AErrorMessage), ConfigText::ToDateTime, "date and time");
}

void TCustomAccessManager::WriteInteger(const QString& AName, int AValue) { WriteString(AName, QString::number(AValue)); }
void TCustomAccessManager::WriteBool(const QString& AName, bool AValue)
{
    // True is written as "-1". ToBool reads any non-zero integer as true, so the value reads back
    // the same.
    WriteString(AName, AValue ? QStringLiteral("-1") : QStringLiteral("0"));
}
void TCustomAccessManager::WriteFloat(const QString& AName, double AValue) { WriteString(AName, ConfigText::FromFloat(AValue)); }
void TCustomAccessManager::WriteDate(const QString& AName, double AValue) { WriteString(AName, ConfigText::FromDate(AValue)); }
void TCustomAccessManager::WriteTime(const QString& AName, double AValue) { WriteString(AName, ConfigText::FromTime(AValue)); }
void TCustomAccessManager::WriteDateTime(const QString& AName, double AValue)
{
    WriteString(AName, ConfigText::FromDateTime(AValue));
}

// ---------------------------------------------------------------- INI

QByteArray TINIAccessManager::EncodeExeText(const QString& text) { return ToUtf16le(text); }
QString TINIAccessManager::DecodeExeText(const QByteArray& block) { return FromUtf16le(block); }

// In data-block mode the whole block under kExeDataSignature becomes the INI text, and stream
// errors are rethrown as EConfigException. In file mode a load failure throws with both the path
// and the reason.
TINIAccessManager::TINIAccessManager(const QString& AFileName, bool AExeStream)
{
    if (AExeStream) {
        try {
            TKqExeDataStream stream(true, kExeDataSignature);
            m_ini.SetText(DecodeExeText(stream.ReadAll()));
        } catch (const EExeDataStreamError& e) {
            throw EConfigException(QString::fromStdString(e.what()));
        }
    } else {
        QString err;
        if (!m_ini.LoadFromFile(AFileName, &err))
            throw EConfigException(QStringLiteral("Cannot read %1: %2").arg(AFileName, err));
    }
}

void TINIAccessManager::SaveToFile(const QString& AFileName, bool AExeStream)
{
    if (AExeStream) {
        try {
            TKqExeDataStream stream(false, kExeDataSignature);
            stream.SetSize(0);  // no tail of a longer old block may survive
            const QByteArray b = EncodeExeText(m_ini.Text());
            stream.Write(b.constData(), b.size());
            // A failed commit is reported with the stream's own file name.
            const TExeCommitResult r = stream.Commit();
            if (!r.ok) throw ESaveConfigException(QStringLiteral("Cannot write the settings into %1:\r\n%2").arg(stream.FileName(), r.error));
        } catch (const EExeDataStreamError& e) {
            throw ESaveConfigException(QString::fromStdString(e.what()));
        }
        return;
    }
    QString err;
    if (!m_ini.SaveToFile(AFileName, &err))
        throw ESaveConfigException(QStringLiteral("Cannot write the settings file %1:\r\n%2").arg(AFileName, err));
}

// The section must already exist, otherwise the message gets the section as its one "%s".
// m_section is only set on success, so later reads keep the previous section if this throws.
bool TINIAccessManager::InitReadLocation(const QString& ALocation, const QString& AErrorMessage)
{
    if (!m_ini.SectionExists(ALocation)) throw ELoadConfigException(FormatConfigMessage(AErrorMessage, {ALocation}));
    m_section = ALocation;
    return true;
}

// ValueExists is checked before reading, so a key with an empty value reads as "" while a missing
// key throws. The message receives the section and then the key.
QString TINIAccessManager::requireKey(const QString& AName, const QString& AErrorMessage) const
{
    if (!m_ini.ValueExists(m_section, AName))
        throw ELoadConfigException(FormatConfigMessage(AErrorMessage, {m_section, AName}));
    return m_ini.ReadString(m_section, AName);
}

QString TINIAccessManager::ReadString(const QString& AName, const QString& AErrorMessage)
{
    return requireKey(AName, AErrorMessage);
}

namespace {
// A failed conversion yields T{}: 0, false or 0.0. No exception is raised, unlike convertOrThrow.
template <typename T>
T convertOrZero(const QString& s, bool (*convert)(const QString&, T&))
{
    T v{};
    return convert(s, v) ? v : T{};
}
}  // namespace

int TINIAccessManager::ReadInteger(const QString& AName, const QString& AErrorMessage)
{
    return convertOrZero(requireKey(AName, AErrorMessage), ConfigText::ToInteger);
}

bool TINIAccessManager::ReadBool(const QString& AName, const QString& AErrorMessage)
{
    // Only integer text counts here (ToInteger, not ToBool). Any non-zero number is true;
    // everything else, words included, reads as false.
    return convertOrZero(requireKey(AName, AErrorMessage), ConfigText::ToInteger) != 0;
}

double TINIAccessManager::ReadFloat(const QString& AName, const QString& AErrorMessage)
{
    return convertOrZero(requireKey(AName, AErrorMessage), ConfigText::ToFloat);
}

double TINIAccessManager::ReadDate(const QString& AName, const QString& AErrorMessage)
{
    return convertOrZero(requireKey(AName, AErrorMessage), ConfigText::ToDate);
}

double TINIAccessManager::ReadTime(const QString& AName, const QString& AErrorMessage)
{
    return convertOrZero(requireKey(AName, AErrorMessage), ConfigText::ToTime);
}

double TINIAccessManager::ReadDateTime(const QString& AName, const QString& AErrorMessage)
{
    return convertOrZero(requireKey(AName, AErrorMessage), ConfigText::ToDateTime);
}

bool TINIAccessManager::InitWriteLocation(const QString& ALocation, const QString&)
{
    // Nothing is checked here. TIniText adds the section at the end on its first WriteString.
    m_section = ALocation;
    return true;
}

void TINIAccessManager::WriteString(const QString& AName, const QString& AValue)
{
    QString why;
    // TIniText refuses text it could not read back as written. Its reason becomes an
    // ESaveConfigException naming the key and the section.
    if (!m_ini.WriteString(m_section, AName, AValue, &why))
        throw ESaveConfigException(
            QStringLiteral("Cannot write the setting %1 of section %2:\r\n%3").arg(AName, m_section, why));
}
void TINIAccessManager::WriteInteger(const QString& AName, int AValue) { WriteString(AName, QString::number(AValue)); }
void TINIAccessManager::WriteBool(const QString& AName, bool AValue)
{
    // True is written as "1" here, unlike the base class's "-1"; ReadBool reads both as true.
    WriteString(AName, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}
void TINIAccessManager::WriteFloat(const QString& AName, double AValue) { WriteString(AName, ConfigText::FromFloat(AValue)); }
void TINIAccessManager::WriteDate(const QString& AName, double AValue) { WriteString(AName, ConfigText::FromDate(AValue)); }
void TINIAccessManager::WriteTime(const QString& AName, double AValue) { WriteString(AName, ConfigText::FromTime(AValue)); }
void TINIAccessManager::WriteDateTime(const QString& AName, double AValue)
{
    WriteString(AName, ConfigText::FromDateTime(AValue));
}

// ---------------------------------------------------------------- registry

TRegAccessManager::TRegAccessManager(TRegRootKey ARootKey, const QString& AParentPath, bool AReadMode)
    : m_reg(AReadMode), m_parentPath(AParentPath)
{
    m_reg.SetRootKey(ARootKey);
}

bool TRegAccessManager::InitReadLocation(const QString& ALocation, const QString& AErrorMessage)
{
    // Any key left open by an earlier location is closed first. If OpenKey then fails, no key is
    // current, and requireValue rejects every read.
    m_reg.CloseKey();
    const QString path = m_parentPath + QLatin1Char('\\') + ALocation;
    if (!m_reg.OpenKey(path, false)) throw ELoadConfigException(FormatConfigMessage(AErrorMessage, {path}));
    return true;
}

void TRegAccessManager::requireValue(const QString& AName, const QString& AErrorMessage) const
{
    // HasCurrentKey is checked first, so a read without a successfully opened key throws the load
    // error instead of reading. The message receives the key path and the value name.
    if (!m_reg.HasCurrentKey() || !m_reg.ValueExists(AName))
        throw ELoadConfigException(FormatConfigMessage(AErrorMessage, {m_reg.CurrentPath(), AName}));
}

QString TRegAccessManager::ReadString(const QString& AName, const QString& AErrorMessage)
{
    requireValue(AName, AErrorMessage);
    return m_reg.ReadString(AName);
}

int TRegAccessManager::ReadInteger(const QString& AName, const QString& AErrorMessage)
{
    requireValue(AName, AErrorMessage);
    return m_reg.ReadInteger(AName);
}

bool TRegAccessManager::ReadBool(const QString& AName, const QString& AErrorMessage)
{
    requireValue(AName, AErrorMessage);
    return m_reg.ReadBool(AName);
}

double TRegAccessManager::ReadFloat(const QString& AName, const QString& AErrorMessage)
{
    requireValue(AName, AErrorMessage);
    return m_reg.ReadFloat(AName);
}

// Dates and times are stored as registry floats, not in the text form the INI manager uses, so
// they are read through ReadFloat.
double TRegAccessManager::ReadDate(const QString& AName, const QString& AErrorMessage)
{
    return ReadFloat(AName, AErrorMessage);
}
double TRegAccessManager::ReadTime(const QString& AName, const QString& AErrorMessage)
{
    return ReadFloat(AName, AErrorMessage);
}
double TRegAccessManager::ReadDateTime(const QString& AName, const QString& AErrorMessage)
{
    return ReadFloat(AName, AErrorMessage);
}

bool TRegAccessManager::InitWriteLocation(const QString& ALocation, const QString& AErrorMessage)
{
    m_reg.CloseKey();
    const QString path = m_parentPath + QLatin1Char('\\') + ALocation;
    // CanWrite gates every write location. On refusal the message gets the full key path.
    if (!m_reg.CanWrite()) throw ESaveConfigException(FormatConfigMessage(AErrorMessage, {path}));
    m_writeKey = path;
    // An entry with an empty name and no data is queued for the key before any of its values. The
    // values that follow are queued under m_writeKey.
    m_pending.push_back(TRegValueWrite{path, QString(), TRegDataType::rdString, QByteArray()});
    return true;
}

void TRegAccessManager::SaveToFile(const QString&, bool)
{
    try {
        // All queued writes go to ApplyWrites in one call. The queue is cleared only after that
        // succeeds, so after a failure it still holds every write. Both parameters are ignored.
        m_reg.ApplyWrites(m_pending);
    } catch (const ERegistryException& e) {
        throw ESaveConfigException(QString::fromStdString(e.what()));
    }
    m_pending.clear();
}

void TRegAccessManager::WriteString(const QString& AName, const QString& AValue)
{
    // This only queues the write; nothing reaches the registry until SaveToFile.
    m_pending.push_back(TRegValueWrite::String(m_writeKey, AName, AValue));
}
void TRegAccessManager::WriteInteger(const QString& AName, int AValue)
{
    m_pending.push_back(TRegValueWrite::Integer(m_writeKey, AName, AValue));
}
// Booleans are stored as the integers 1 and 0.
void TRegAccessManager::WriteBool(const QString& AName, bool AValue) { WriteInteger(AName, AValue ? 1 : 0); }
void TRegAccessManager::WriteFloat(const QString& AName, double AValue)
{
    m_pending.push_back(TRegValueWrite::Float(m_writeKey, AName, AValue));
}
void TRegAccessManager::WriteDate(const QString& AName, double AValue) { WriteFloat(AName, AValue); }
void TRegAccessManager::WriteTime(const QString& AName, double AValue) { WriteFloat(AName, AValue); }
void TRegAccessManager::WriteDateTime(const QString& AName, double AValue) { WriteFloat(AName, AValue); }

// ---------------------------------------------------------------- error window

namespace {
TConfigErrorWindow& errorWindow()
{
    // A function-local static, built on first use. It stays empty until SetConfigErrorWindow
    // installs a window.
    static TConfigErrorWindow w;
    return w;
}
}  // namespace

void SetConfigErrorWindow(TConfigErrorWindow show) { errorWindow() = std::move(show); }

int ShowConfigErrorWin(const EConfigException& e)
{
    // An installed window takes the exception and returns its modal result. Otherwise the message
    // box shows the message with an OK button only, and its result is returned.
    if (errorWindow()) return errorWindow()(e);
    // Without the window library: the same German texts in a plain box.
    return GetPrompts().MessageDlg(
        QStringLiteral("Beim Laden der Einstellungen ist ein Fehler aufgetreten!\r\n\r\n") + e.Message(),
        TMsgDlgType::mtError, mbOK, mbOK, QStringLiteral("Fehler beim Laden der Einstellungen"));
}
