#include "IniText.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

const char Utf8Mark[] = "\xEF\xBB\xBF";

bool StartsWithMark(const QByteArray& data)
{
    return data.startsWith(Utf8Mark) || data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
}

// Whether the bytes decode as UTF-8; reading and writing must judge alike.
bool IsUtf8(const QByteArray& data)
{
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = dec(data);  // decodes only when turned into a text
    return !dec.hasError();
}

}  // namespace

void TIniText::Clear() { m_lines.clear(); }

void TIniText::SetText(const QString& text)
{
    m_lines.clear();
    // New lines take the first line end the text has ("\r\n" without one);
    // every line read keeps its own, so a mixed file comes back as it was.
    const qsizetype firstLf = text.indexOf(QLatin1Char('\n'));
    m_eol = firstLf > 0 && text[firstLf - 1] == QLatin1Char('\r') ? QStringLiteral("\r\n")
            : firstLf >= 0                                         ? QStringLiteral("\n")
                                                                   : QStringLiteral("\r\n");
    QStringList raw = text.split(QLatin1Char('\n'));
    // A text ending with a line end has no further line behind it; one that
    // does not keeps its last line without an end.
    if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();
    const bool lastHasEnd = text.endsWith(QLatin1Char('\n'));
    for (qsizetype n = 0; n < raw.size(); ++n) {
        QString l = raw[n];
        Line line;
        if (n + 1 == raw.size() && !lastHasEnd) {
            line.eol.clear();
        } else if (l.endsWith(QLatin1Char('\r'))) {
            l.chop(1);
            line.eol = QStringLiteral("\r\n");
        } else {
            line.eol = QStringLiteral("\n");
        }
        line.raw = l;
        const QString t = l.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            line.kind = Line::Section;
            line.name = t.mid(1, t.size() - 2).trimmed();
        } else if (!t.isEmpty() && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))) {
            const qsizetype eq = t.indexOf(QLatin1Char('='));
            if (eq > 0) {
                line.kind = Line::Entry;
                line.name = t.left(eq).trimmed();
                line.value = t.mid(eq + 1).trimmed();
            }
        }
        m_lines.push_back(line);
    }
}

QString TIniText::Text() const
{
    QString out;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        out += l.raw;
        // A line that ended the text without a line end gets one as soon as
        // another line follows it.
        out += l.eol.isEmpty() && i + 1 < m_lines.size() ? m_eol : l.eol;
    }
    return out;
}

int TIniText::findSection(const QString& section) const
{
    const QString s = section.trimmed();
    for (int i = 0; i < int(m_lines.size()); ++i)
        if (m_lines[i].kind == Line::Section && m_lines[i].name.compare(s, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TIniText::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < int(m_lines.size()) && m_lines[i].kind != Line::Section) ++i;
    return i;
}

int TIniText::findKey(int sectionLine, const QString& key) const
{
    if (sectionLine < 0) return -1;
    const QString k = key.trimmed();
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Entry && m_lines[i].name.compare(k, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool TIniText::SectionExists(const QString& section) const { return findSection(section) >= 0; }

bool TIniText::ValueExists(const QString& section, const QString& key) const
{
    return findKey(findSection(section), key) >= 0;
}

QStringList TIniText::Sections() const
{
    QStringList s;
    for (const auto& l : m_lines)
        if (l.kind == Line::Section) s << l.name;
    return s;
}

QStringList TIniText::Keys(const QString& section) const
{
    QStringList k;
    const int s = findSection(section);
    if (s < 0) return k;
    const int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Entry) k << m_lines[i].name;
    return k;
}

QString TIniText::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const int i = findKey(findSection(section), key);
    return i < 0 ? def : m_lines[i].value;
}

namespace {

bool HasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

// Why a name or value cannot be written so that it reads back the same;
// empty when it can. Blanks around names are no reason: names are compared
// without them on both ways.
QString Unwritable(const QString& section, const QString& key, const QString& value)
{
    if (HasLineBreak(section)) return QStringLiteral("The section name holds a line break.");
    const QString k = key.trimmed();
    if (k.isEmpty()) return QStringLiteral("The key name is empty.");
    if (HasLineBreak(k)) return QStringLiteral("The key name holds a line break.");
    if (k.contains(QLatin1Char('='))) return QStringLiteral("The key name holds \"=\".");
    if (k.startsWith(QLatin1Char(';')) || k.startsWith(QLatin1Char('#')) || k.startsWith(QLatin1Char('[')))
        return QStringLiteral("The key name begins with \"%1\".").arg(k[0]);
    if (HasLineBreak(value)) return QStringLiteral("The value holds a line break.");
    if (value != value.trimmed()) return QStringLiteral("The value begins or ends with a blank.");
    return {};
}

}  // namespace

bool TIniText::WriteString(const QString& section, const QString& key, const QString& value, QString* error)
{
    // Refused rather than written in another form: the file would hold a
    // comment, another key or section, or a value cut short, where the
    // caller stored this one.
    const QString why = Unwritable(section, key, value);
    if (!why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    const QString k = key.trimmed();
    Line entry;
    entry.kind = Line::Entry;
    entry.name = k;
    entry.value = value;
    entry.raw = k + QLatin1Char('=') + value;
    entry.eol = m_eol;

    int s = findSection(section);
    if (s < 0) {
        Line head;
        head.kind = Line::Section;
        head.name = section.trimmed();
        head.raw = QLatin1Char('[') + head.name + QLatin1Char(']');
        head.eol = m_eol;
        m_lines.push_back(head);
        m_lines.push_back(entry);
        return true;
    }
    const int i = findKey(s, k);
    if (i >= 0) {
        entry.name = m_lines[i].name;  // keep the spelling the file had
        entry.raw = entry.name + QLatin1Char('=') + value;
        entry.eol = m_lines[i].eol;
        m_lines[i] = entry;
        return true;
    }
    // Behind the section's last key, so trailing blank lines and comments
    // stay in front of the next section.
    int pos = s + 1;
    const int end = sectionEnd(s);
    for (int j = s + 1; j < end; ++j)
        if (m_lines[j].kind == Line::Entry) pos = j + 1;
    m_lines.insert(m_lines.begin() + pos, entry);
    return true;
}

void TIniText::DeleteKey(const QString& section, const QString& key)
{
    const int i = findKey(findSection(section), key);
    if (i >= 0) m_lines.erase(m_lines.begin() + i);
}

void TIniText::EraseSection(const QString& section)
{
    const int s = findSection(section);
    if (s < 0) return;
    m_lines.erase(m_lines.begin() + s, m_lines.begin() + sectionEnd(s));
}

bool TIniText::LoadFromFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.exists()) {
        Clear();
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray data = f.readAll();
    QString text;
    m_latin1 = false;
    // Behind the mark a U+FEFF is the text's own character: the decoders
    // would otherwise take it for a second mark and drop it.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        auto enc = data.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        QStringDecoder dec(enc, QStringConverter::Flag::ConvertInitialBom);
        text = dec(data.mid(2));
    } else if (data.startsWith(Utf8Mark)) {
        QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        text = dec(data.mid(3));
    } else if (IsUtf8(data)) {
        text = QString::fromUtf8(data);
    } else {
        // Bytes that are no UTF-8 come from an editor that wrote the file in
        // a single-byte encoding: read as Latin-1 every byte stays a
        // character, instead of turning into replacement characters that
        // the next save would write over the original bytes.
        text = QString::fromLatin1(data);
        m_latin1 = true;
    }
    SetText(text);
    return true;
}

bool TIniText::SaveToFile(const QString& path, QString* error) const
{
    const QString text = Text();
    // A broken surrogate has no UTF-8 form; the encoder would write "?" in
    // its place. Refuse the save so the file keeps what it held.
    if (!text.isValidUtf16()) {
        if (error) *error = QStringLiteral("The text holds a character that cannot be written.");
        return false;
    }
    // A text read as Latin-1 goes back as Latin-1 only while those bytes
    // would be read as Latin-1 again: an edit can make them valid UTF-8 or
    // put a byte-order mark in front, and the next load would then read
    // other characters (other names). UTF-8 keeps every character.
    QByteArray data;
    bool latin1 = m_latin1;
    if (latin1)
        for (QChar c : text)
            if (c.unicode() > 0xFF) {
                latin1 = false;
                break;
            }
    if (latin1) {
        data = text.toLatin1();
        if (StartsWithMark(data) || IsUtf8(data)) latin1 = false;
    }
    if (!latin1) {
        data = text.toUtf8();
        // A text that itself begins with U+FEFF keeps it behind a mark;
        // without one the next load would take it for the mark.
        if (data.startsWith(Utf8Mark)) data.prepend(Utf8Mark);
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    if (f.write(data) != data.size() || !f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}
