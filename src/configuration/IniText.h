#pragma once
// INI text as the settings files have always held it: "[Section]" headers and
// "Key=Value" lines. Unlike QSettings it keeps the text as written: the order
// of sections and keys, comments (";" or "#") and blank lines, and values
// verbatim (no quoting, no escaping, no type guessing). Section and key names
// compare case-insensitively; blanks around names and values are ignored as
// the profile functions did. A changed value is replaced in place, a new key
// goes behind the last key of its section, a new section at the end.

#include <QString>
#include <QStringList>
#include <vector>

class TIniText {
public:
    TIniText() = default;
    explicit TIniText(const QString& text) { SetText(text); }

    void SetText(const QString& text);
    // The whole text; lines end with the line end the text was read with
    // ("\r\n" for a new text).
    QString Text() const;
    void Clear();

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;

    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

    // Files are UTF-8 without byte-order mark; a UTF-8 or UTF-16 mark on
    // reading is honoured. A missing file loads as empty text (true); an
    // unreadable one gives false with the reason in error.
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    // Written through a temporary file that replaces the old one only when
    // everything was written.
    bool SaveToFile(const QString& path, QString* error = nullptr) const;

private:
    struct Line {
        enum Kind { Other, Section, Entry } kind = Other;
        QString raw;    // the line as read (Other) or as last written
        QString name;   // section or key name, trimmed
        QString value;  // Entry: the value, trimmed
    };
    int findSection(const QString& section) const;  // index of the header line, -1
    int findKey(int sectionLine, const QString& key) const;
    int sectionEnd(int sectionLine) const;          // index after its last line

    std::vector<Line> m_lines;
    QString m_eol = QStringLiteral("\r\n");
};
