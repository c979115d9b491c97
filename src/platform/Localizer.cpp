/*
 * Holds a JSON catalogue of texts keyed by source text, with one column per culture. The first
 * Localizer created becomes the global one used by Tr. LoadCatalogue fills the culture lists and
 * the text table. SetCultureIndex picks the column, swaps Qt's own translator and sends a
 * language-change event. Translate and the free Tr functions then read that column. Without an
 * instance, Tr returns its source unchanged.
 */
#include "Localizer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {
Localizer* g_instance = nullptr;
// Qt's own texts in the present culture: the program has one localizer.
std::unique_ptr<QTranslator> g_qtTranslator;

void LoadQtTranslation(const QString& culture)
{
    // Translators are installed on the application object, so nothing is done before one exists.
    if (!QCoreApplication::instance()) return;
    if (g_qtTranslator) {
        QCoreApplication::removeTranslator(g_qtTranslator.get());
        g_qtTranslator.reset();
    }
    // English is Qt's own language.
    if (culture.isEmpty() || culture.section(QLatin1Char('-'), 0, 0).compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
        return;
    auto translator = std::make_unique<QTranslator>();
    // Loads Qt's qtbase translation for the locale from Qt's translation folder. The old
    // translator is already removed at this point, so a failed load leaves Qt's texts in English.
    if (!translator->load(QLocale(culture), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(translator.get());
    g_qtTranslator = std::move(translator);
}
}  // namespace

Localizer::Localizer(QObject* parent) : QObject(parent)
{
    // Only the first localizer becomes global. Later ones answer their own lookups but steer
    // neither Tr nor Qt's translator.
    if (!g_instance) g_instance = this;
}

Localizer::~Localizer()
{
    if (g_instance == this) {
        g_instance = nullptr;
        // An empty culture removes Qt's translator without loading another.
        LoadQtTranslation(QString());
    }
}

Localizer* Localizer::Instance()
{
    return g_instance;
}

bool Localizer::LoadCatalogue(const QString& path)
{
    m_path = path;
    m_cultureNames.clear();
    m_cultureTitles.clear();
    m_texts.clear();
    m_textCultures.clear();
    // Everything is cleared first, so a failed load leaves an empty catalogue with index 0.
    m_index = 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject root = doc.object();
    for (const QJsonValue& c : root.value(QStringLiteral("cultures")).toArray()) {
        const QJsonObject o = c.toObject();
        const QString name = o.value(QStringLiteral("name")).toString();
        // Cultures without a name are skipped. A missing title defaults to the name.
        if (name.isEmpty()) continue;
        m_cultureNames << name;
        m_cultureTitles << o.value(QStringLiteral("title")).toString(name);
    }
    // Text columns start with the listed cultures in order, so a culture index is also a column
    // index. Keys naming unlisted cultures get columns appended after these.
    m_textCultures = m_cultureNames;
    const QJsonObject texts = root.value(QStringLiteral("texts")).toObject();
    m_texts.reserve(texts.size());
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        // A row starts with one empty slot per column known so far. With cultures en and de, a
        // text with an fr key makes fr column 2 and resizes the row to 3. Rows read earlier stay
        // shorter, and value() gives empty for their missing slots.
        QStringList tr(m_textCultures.size());
        const QJsonObject o = it.value().toObject();
        for (auto jt = o.begin(); jt != o.end(); ++jt) {
            qsizetype column = m_textCultures.indexOf(jt.key());
            if (column < 0) {
                column = m_textCultures.size();
                m_textCultures << jt.key();
            }
            if (tr.size() <= column) tr.resize(column + 1);
            tr[column] = jt.value().toString();
        }
        m_texts.insert(it.key(), tr);
    }
    // Succeeds only when at least one named culture was read.
    return !m_cultureNames.isEmpty();
}

int Localizer::IndexOfCulture(const QString& name) const
{
    return int(m_cultureNames.indexOf(name));
}

int Localizer::IndexOfLanguages(const QStringList& uiLanguages) const
{
    // Tries each preferred language in turn. First an exact name match, ignoring case, with "_"
    // turned into "-". Then a match on the part before the dash, so "de-AT" finds "de-DE". No
    // match at all gives 0.
    for (QString lang : uiLanguages) {
        lang.replace(QLatin1Char('_'), QLatin1Char('-'));
        for (int i = 0; i < m_cultureNames.size(); ++i)
            if (m_cultureNames[i].compare(lang, Qt::CaseInsensitive) == 0) return i;
        const QString base = lang.section(QLatin1Char('-'), 0, 0);
        for (int i = 0; i < m_cultureNames.size(); ++i)
            if (m_cultureNames[i].section(QLatin1Char('-'), 0, 0).compare(base, Qt::CaseInsensitive) == 0) return i;
    }
    return 0;
}

int Localizer::SystemCultureIndex() const
{
    return IndexOfLanguages(QLocale::system().uiLanguages());
}

void Localizer::SetCultureIndex(int index)
{
    // An out-of-range index falls back to 0. With no cultures loaded, value(0) is empty, which
    // only removes Qt's translator.
    if (index < 0 || index >= m_cultureNames.size()) index = 0;
    m_index = index;
    // Qt's own dialogs (file, print, message boxes) and standard buttons
    // speak the language too, where Qt's translations of it are installed.
    if (g_instance == this) LoadQtTranslation(m_cultureNames.value(index));
    emit languageChanged(index);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QEvent ev(QEvent::LanguageChange);
        // sendEvent delivers the event at once, before this function returns.
        QCoreApplication::sendEvent(app, &ev);
    }
}

QString Localizer::Translate(const QString& source) const
{
    // English (culture 0) shows the source unless the catalogue spells it
    // better: a quoted key with a spelling mistake keeps its key.
    if (m_index < 0 || m_index >= m_cultureNames.size()) return source;
    const auto it = m_texts.constFind(source);
    if (it == m_texts.constEnd()) return source;
    // The listed cultures are the first columns.
    const QString t = it->value(m_index);
    return t.isEmpty() ? source : t;
}

QString Localizer::TranslationIn(const QString& source, const QString& culture) const
{
    const auto it = m_texts.constFind(source);
    if (it == m_texts.constEnd()) return {};
    // An unknown culture gives -1 and value(-1) gives an empty string, the same result as a
    // missing key.
    return it->value(m_textCultures.indexOf(culture));
}

QString Tr(const QString& source)
{
    return g_instance ? g_instance->Translate(source) : source;
}

QString Tr(const char* sourceUtf8)
{
    return Tr(QString::fromUtf8(sourceUtf8));
}

std::string TrU8(const char* sourceUtf8)
{
    // Without a localizer the UTF-8 text is returned as is, with no round trip through QString.
    if (!g_instance) return sourceUtf8;
    return Tr(QString::fromUtf8(sourceUtf8)).toStdString();
}
