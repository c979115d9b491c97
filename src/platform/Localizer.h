#pragma once
// Translation of user-visible texts. The catalogue "Corvantilex_Languages.i18n"
// (UTF-8 JSON next to the executable) lists the cultures and every text by
// its English source. Culture index 0 is English: the source texts.
//
// Every translated text in the sources is written as Tr("...") with a literal,
// so a test can check that the catalogue covers them all.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class Localizer : public QObject {
    Q_OBJECT
public:
    explicit Localizer(QObject* parent = nullptr);
    ~Localizer() override;

    // The one program-wide localizer, or nullptr when none exists
    // (texts then stay English).
    static Localizer* Instance();

    // Loads the catalogue; false (and an empty catalogue) when the file is
    // missing or damaged.
    bool LoadCatalogue(const QString& path);
    QString CatalogueFileName() const { return m_path; }

    // Culture names ("en", "de") and titles ("English", "Deutsch").
    QStringList CultureNames() const { return m_cultureNames; }
    QStringList CultureTitles() const { return m_cultureTitles; }
    int CultureCount() const { return int(m_cultureNames.size()); }
    // Index of a culture name, -1 when the catalogue does not hold it.
    int IndexOfCulture(const QString& name) const;

    // The culture of the user's interface languages (most wanted first, as
    // "de-DE" or "de"): an exact match, else the language alone; 0 (English)
    // when the catalogue holds none of them.
    int IndexOfLanguages(const QStringList& uiLanguages) const;
    // The same for the system's interface languages.
    int SystemCultureIndex() const;

    int CultureIndex() const { return m_index; }
    // Switches the language at once; an index outside the catalogue selects 0.
    // Emits languageChanged and sends QEvent::LanguageChange to every widget
    // (through the application object) so open windows retranslate.
    void SetCultureIndex(int index);

    // The translation of a source text in the current culture; the source
    // itself when there is none. English shows the source too, unless the
    // catalogue holds an English entry (a key quoted with a misspelling).
    QString Translate(const QString& source) const;
    // Translation in a given culture, empty when the catalogue has none.
    QString TranslationIn(const QString& source, const QString& culture) const;
    // Every source text of the catalogue.
    QStringList SourceTexts() const { return m_texts.keys(); }

signals:
    void languageChanged(int index);

private:
    QString m_path;
    QStringList m_cultureNames;
    QStringList m_cultureTitles;
    // source -> its text in each culture of m_textCultures (empty where the
    // catalogue has none): one small list per text, not a table per text.
    QHash<QString, QStringList> m_texts;
    QStringList m_textCultures;
    int m_index = 0;
};

// Global look-up through the program's localizer; the source when none.
QString Tr(const char* sourceUtf8);
QString Tr(const QString& source);
// The same, as UTF-8 std::string for the Qt-free data records.
std::string TrU8(const char* sourceUtf8);
