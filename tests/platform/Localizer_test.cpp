/*
 * A JSON catalogue lists the cultures and, for each source text, its translations keyed by culture
 * name. Tr and TrU8 look texts up in the current culture through the Localizer instance that was
 * constructed last. Switching culture emits languageChanged and sends LanguageChange to open
 * windows. It also switches the translations of Qt's own dialogs until the localizer is destroyed.
 * A failed load, or no localizer at all, leaves every text as its source.
 */
#include "Localizer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Writes content into the temporary folder and returns the path; a failed open is recorded as a
// failure, and the path is still returned.
QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& content)
{
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

// Culture 0 is English, the source language. The empty entry and the key whose "en" entry corrects
// its own spelling exercise the two fall-backs.
const QByteArray Catalogue = R"({
 "cultures": [{"name": "en", "title": "English"}, {"name": "de", "title": "Deutsch"}],
 "texts": {
  "Cancelled by user": {"de": "Vom Benutzer abgebrochen"},
  "Messages:": {"de": "Meldungen:"},
  "Only English": {},
  "Welcome to the inital setup": {"de": "Willkommen", "en": "Welcome to the initial setup"}
 }
})";

// A label that retranslates itself the way every window of the program does.
class Retranslating : public QLabel {
public:
    using QLabel::QLabel;
    int changes = 0;

protected:
    // Counts LanguageChange events and re-reads its text through Tr; the event is then passed on
    // to QLabel.
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::LanguageChange) {
            ++changes;
            setText(Tr("Messages:"));
        }
        QLabel::changeEvent(e);
    }
};

TEST(Localizer, LooksUpAndSwitchesAtOnce)
{
    QTemporaryDir dir;
    Localizer loc;
    // Constructing a Localizer registers it as the instance that Tr consults.
    ASSERT_EQ(Localizer::Instance(), &loc);
    ASSERT_TRUE(loc.LoadCatalogue(WriteFile(dir, "c.i18n", Catalogue)));
    EXPECT_EQ(loc.CultureNames(), QStringList({"en", "de"}));
    EXPECT_EQ(loc.CultureTitles(), QStringList({"English", "Deutsch"}));
    EXPECT_EQ(loc.IndexOfCulture("de"), 1);
    EXPECT_EQ(loc.IndexOfCulture("fr"), -1);

    EXPECT_EQ(Tr("Cancelled by user"), QStringLiteral("Cancelled by user"));  // culture 0 is the source
    // ... unless the catalogue spells a quoted key right.
    EXPECT_EQ(Tr("Welcome to the inital setup"), QStringLiteral("Welcome to the initial setup"));
    std::vector<int> signalled;
    // languageChanged carries the new culture index, and the vector records each emission.
    QObject::connect(&loc, &Localizer::languageChanged, [&](int i) { signalled.push_back(i); });
    loc.SetCultureIndex(1);
    EXPECT_EQ(signalled, std::vector<int>({1}));
    EXPECT_EQ(Tr("Cancelled by user"), QStringLiteral("Vom Benutzer abgebrochen"));
    EXPECT_EQ(TrU8("Messages:"), std::string("Meldungen:"));
    // No translation, or a text the catalogue does not know: the source.
    EXPECT_EQ(Tr("Only English"), QStringLiteral("Only English"));
    EXPECT_EQ(Tr("Not in the catalogue"), QStringLiteral("Not in the catalogue"));
    EXPECT_EQ(loc.TranslationIn("Messages:", "de"), QStringLiteral("Meldungen:"));
    // An unknown culture name gives an empty string, not the source text.
    EXPECT_TRUE(loc.TranslationIn("Messages:", "fr").isEmpty());

    loc.SetCultureIndex(7);  // outside the catalogue: English
    // Reading the index back gives 0, so the out-of-range request is not stored.
    EXPECT_EQ(loc.CultureIndex(), 0);
    EXPECT_EQ(Tr("Messages:"), QStringLiteral("Messages:"));
}

TEST(Localizer, UsersInterfaceLanguagePicksTheCulture)
{
    QTemporaryDir dir;
    Localizer loc;
    ASSERT_TRUE(loc.LoadCatalogue(WriteFile(dir, "c.i18n", Catalogue)));
    struct C {
        QStringList languages;
        int index;
    };
    // Languages are tried in order, with region suffixes after a hyphen or underscore ignored. For
    // fr-FR then de, fr is absent and de gives 1. For en-GB then de-DE, en matches first and gives
    // 0. No match, or an empty list, gives 0.
    const C cases[] = {
        {{"de-DE", "en-US"}, 1}, {{"de_AT"}, 1}, {{"fr-FR", "de"}, 1},
        {{"en-GB", "de-DE"}, 0}, {{"fr-FR"}, 0},  {{}, 0},
    };
    for (const C& c : cases) EXPECT_EQ(loc.IndexOfLanguages(c.languages), c.index) << c.languages.join(',').toStdString();
    const int sys = loc.SystemCultureIndex();
    // The machine's own languages vary, so only the range of the two catalogue cultures is
    // checked.
    EXPECT_TRUE(sys == 0 || sys == 1);
}

TEST(Localizer, LanguageChangeReachesOpenWindowsAndTheirChildren)
{
    QTemporaryDir dir;
    Localizer loc;
    ASSERT_TRUE(loc.LoadCatalogue(WriteFile(dir, "c.i18n", Catalogue)));
    QWidget window;
    // The child is owned by window; LanguageChange must reach children as well as each top-level
    // widget.
    auto* child = new Retranslating(QStringLiteral("Messages:"), &window);
    Retranslating other(QStringLiteral("Messages:"));  // a second top-level window
    window.show();
    other.show();

    loc.SetCultureIndex(1);
    // Processing events delivers the posted LanguageChange, and each label sees it exactly once.
    QApplication::processEvents();
    EXPECT_EQ(child->changes, 1);
    EXPECT_EQ(other.changes, 1);
    EXPECT_EQ(child->text(), QStringLiteral("Meldungen:"));

    loc.SetCultureIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(child->text(), QStringLiteral("Messages:"));
}

TEST(Localizer, QtsOwnDialogsFollowTheLanguage)
{
    // The file, print and message dialogs take their texts from Qt's own
    // translations (Debian's qt6-translations-l10n).
    QTemporaryDir dir;
    // Qt's own string in the QPlatformTheme context shows whether Qt's translations for the
    // current culture are installed.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    {
        Localizer loc;
        ASSERT_TRUE(loc.LoadCatalogue(WriteFile(dir, "c.i18n", Catalogue)));
        loc.SetCultureIndex(1);
        EXPECT_EQ(cancel(), QStringLiteral("Abbrechen"));
        loc.SetCultureIndex(0);
        EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
        // The localizer is left on German as it goes out of scope, so the check after the block
        // shows that destruction takes Qt's translation away.
        loc.SetCultureIndex(1);
    }
    EXPECT_EQ(cancel(), QStringLiteral("Cancel")) << "gone with the localizer";
}

TEST(Localizer, MissingOrDamagedCatalogueKeepsEnglish)
{
    QTemporaryDir dir;
    Localizer loc;
    // A missing file, truncated JSON and a top-level array all fail to load, and none of them
    // leaves cultures behind.
    EXPECT_FALSE(loc.LoadCatalogue(dir.filePath("absent.i18n")));
    EXPECT_FALSE(loc.LoadCatalogue(WriteFile(dir, "bad.i18n", "{\"cultures\": [")));
    EXPECT_FALSE(loc.LoadCatalogue(WriteFile(dir, "list.i18n", "[1, 2]")));
    EXPECT_EQ(loc.CultureCount(), 0);
    // With no cultures loaded, every index falls back to 0.
    loc.SetCultureIndex(1);
    EXPECT_EQ(loc.CultureIndex(), 0);
    EXPECT_EQ(Tr("Messages:"), QStringLiteral("Messages:"));
}

TEST(Localizer, WithoutALocalizerTextsStayEnglish)
{
    // The Localizers of the earlier tests were locals, so none is registered any more.
    ASSERT_EQ(Localizer::Instance(), nullptr);
    EXPECT_EQ(Tr("Messages:"), QStringLiteral("Messages:"));
    // TrU8 returns UTF-8 bytes, so a non-ASCII source comes back unchanged.
    EXPECT_EQ(TrU8("µSv"), std::string("µSv"));
}

TEST(Localizer, TheInstalledCatalogueLoads)
{
    Localizer loc;
    // CVX_BIN_DIR is a string-literal macro naming the program folder, where the shipped catalogue
    // lies.
    ASSERT_TRUE(loc.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    EXPECT_EQ(loc.CultureNames().value(0), QStringLiteral("en"));
    EXPECT_GE(loc.IndexOfCulture("de"), 1);
}

}  // namespace
