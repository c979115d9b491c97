#pragma once
// INI text as the settings files have always held it: "[Section]" headers and
// "Key=Value" lines. Unlike QSettings it keeps the text as written: the order
// of sections and keys, comments (";" or "#") and blank lines, and values
// verbatim (no quoting, no escaping, no type guessing). Section and key names
// compare case-insensitively; blanks around names and values are ignored as
// the profile functions did. A changed value is replaced in place, a new key
// goes behind the last key of its section, a new section at the end. What
// is written reads back the same, in memory and from the file.

#include <QString>
#include <QStringList>
#include <vector>

class TIniText {
public:
    TIniText() = default;
    explicit TIniText(const QString& text) { SetText(text); }

    void SetText(const QString& text);
    // The whole text; every line read keeps its own line end (a last line
    // without one stays so), new lines take the text's first line end
    // ("\r\n" for a new text).
    QString Text() const;
    void Clear();

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;

    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    // Stores a value, or refuses (false, nothing changed, the reason in
    // error) what the text could not give back as written: a line break in
    // a name or value, a key that is empty or would read as a comment, a
    // section or another key ("=" in it; "[" in front), a value with blanks
    // around it (reading ignores them).
    bool WriteString(const QString& section, const QString& key, const QString& value, QString* error = nullptr);
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

    // Files are UTF-8 without byte-order mark; a UTF-8 or UTF-16 mark on
    // reading is honoured, and a file that is no UTF-8 reads as Latin-1 and
    // is written back so while every character fits and the bytes cannot be
    // read as anything else (no UTF-8, no leading mark). A text saved loads
    // again as the same text. A missing file loads
    // as empty text (true); an unreadable one gives false with the reason in
    // error.
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    // Written through a temporary file that replaces the old one only when
    // everything was written. A character that cannot be encoded (a broken
    // surrogate) fails the save instead of being written as "?".
    bool SaveToFile(const QString& path, QString* error = nullptr) const;

private:
    struct Line {
        enum Kind { Other, Section, Entry } kind = Other;
        QString raw;    // the line as read (Other) or as last written
        QString name;   // section or key name, trimmed
        QString value;  // Entry: the value, trimmed
        QString eol;    // the line's own end; empty for a last line without one
    };
    int findSection(const QString& section) const;  // index of the header line, -1
    int findKey(int sectionLine, const QString& key) const;
    int sectionEnd(int sectionLine) const;          // index after its last line

    std::vector<Line> m_lines;
    QString m_eol = QStringLiteral("\r\n");
    bool m_latin1 = false;  // the file read was no UTF-8
};
