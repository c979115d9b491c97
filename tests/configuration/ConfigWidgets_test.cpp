/*
 * Tests the settings error window and the configuration wizard: their texts, fixed sizes, page
 * navigation, and what each way of finishing or cancelling leaves in a settings object and its
 * stores. The Wizard fixture hands the wizard runner an action that builds a TfrmConfigWizard,
 * prepares it from the settings object and clicks through scripted steps, so a whole wizard run
 * happens inside RunConfigWizard or RerunConfigWizard with no modal loop. A few tests let the real
 * modal window open and answer it through whenModal instead. FakePrompts answers message boxes and
 * folder choosers in order, and the fixture's error window collects error texts in errors.
 */
#include "ConfigFixture.h"
#include "CorvantilexConfigWizard.h"
#include "FakePrompts.h"
#include "KqConfigUtilsErrorWin.h"
#include "Localizer.h"
#include "NaviButtons.h"
#include "PhysicalUnits.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Runs fn once the next modal window is up.
void whenModal(std::function<void(QWidget*)> fn)
{
    // The zero-delay timer runs the callback only after the caller has opened the modal window and
    // that window's event loop is spinning, so whenModal must be called before the blocking call.
    QTimer::singleShot(0, qApp, [fn] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            // No modal window is up yet, so the callback queues itself again and checks on a later
            // pass of the event loop.
            whenModal(fn);
            return;
        }
        // The callback receives whichever widget is modal; each caller casts it to the window type
        // it expects and asserts on the result.
        fn(w);
    });
}
}  // namespace

// Checks the German texts, the collapsed size of 385x96 and the Details toggle: memError spans y
// 96 to 233 (96 plus 137), and the expanded height of 241 leaves 8 pixels below it.
TEST(ErrorWindow, GermanTextsDetailsAndResults)
{
    TfrmKqConfigUtilsErrorWin w;
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Fehler beim Laden der Einstellungen"));
    EXPECT_EQ(w.lblError->text(), QString::fromUtf8("Beim Laden der Einstellungen ist ein Fehler aufgetreten!\r\n\r\n"
                                                    "Sollen die Einstellungen repariert werden?"));
    EXPECT_EQ(w.btnDetails->text(), "Details");
    EXPECT_EQ(w.btnRepair->text(), "Reparieren");
    EXPECT_EQ(w.btnCancel->text(), "Abbrechen");
    EXPECT_EQ(w.size(), QSize(385, 96));
    EXPECT_EQ(w.memError->geometry(), QRect(7, 96, 371, 137));
    // The first click expands the window to show the details memo, and the second click collapses
    // it back to the 96 pixel height.
    w.btnDetails->click();
    EXPECT_EQ(w.height(), 241);
    w.btnDetails->click();
    EXPECT_EQ(w.height(), 96);

    // Each case names the object the queued callback clicks, or "escape" for reject(), together
    // with the result ShowErrorWin must return.
    struct Case {
        const char* button;
        int result;
    };
    for (const Case& c : {Case{"btnRepair", mrYes}, Case{"btnCancel", mrCancel}, Case{"escape", mrCancel}}) {
        QString shown;
        // The callback records the details text by reference before it closes the window, so the
        // text can be checked after ShowErrorWin returns.
        whenModal([&](QWidget* m) {
            auto* win = qobject_cast<TfrmKqConfigUtilsErrorWin*>(m);
            ASSERT_NE(win, nullptr);
            shown = win->memError->toPlainText();
            // "escape" is not an object name; reject() is what a QDialog does on the Escape key.
            if (QString::fromLatin1(c.button) == "escape")
                win->reject();
            else
                win->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        });
        // The exception's message must reach the details memo, and the button that closes the
        // window must map to mrYes or mrCancel.
        EXPECT_EQ(TfrmKqConfigUtilsErrorWin::ShowErrorWin(ELoadConfigException("Section General is missing")), c.result);
        EXPECT_EQ(shown, "Section General is missing");
    }
}

// Adds the language catalogue, its own prompts, and the result and type of the last wizard that
// drive ran.
class Wizard : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        // CVX_BIN_DIR comes from the build; the tests need at least two cultures because they
        // switch between index 0 and "de".
        ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
        ASSERT_GE(localizer.CultureCount(), 2);
    }
    void TearDown() override
    {
        ConfigFixture::TearDown();
    }
    // Drives a wizard page by page without a modal loop.
    // With shown, a re-run from that main window's menu.
    void drive(TAppConfig& c, bool firstStart, std::function<void(TfrmConfigWizard&)> steps,
               const TWizardMainWindow* shown = nullptr)
    {
        // RecordingWizard::Run calls this action before RunConfigWizard or RerunConfigWizard
        // returns, so capturing c and the fixture by reference is valid. steps is copied in, and
        // the wizard's result and type are recorded after the scripted clicks.
        wizard.action = [&, steps](TAppConfig& cfg) {
            TfrmConfigWizard w;
            w.Prepare(cfg);
            steps(w);
            lastResult = w.result();
            lastType = w.ConfigType();
        };
        // With a main window the run is a re-run from its menu; otherwise firstStart tells the
        // settings object whether this is a first start.
        if (shown)
            c.RerunConfigWizard(*shown);
        else
            c.RunConfigWizard(firstStart);
    }

    Localizer localizer;
    FakePrompts prompts;
    // -1 and cftAuto mark that no wizard has finished yet.
    int lastResult = -1;
    TConfigType lastType = cftAuto;
};

// Covers the fixed size, the default choices, the mapping from location items to locations, and
// the page order for a bare settings object.
TEST_F(Wizard, LayoutItemsAndPages)
{
    TfrmConfigWizard w;
    EXPECT_EQ(w.size(), QSize(597, 370));
    EXPECT_EQ(w.windowTitle(), "Initial setup wizard");
    EXPECT_EQ(w.rgSettingsLocation->Count(), 7);
    // Item 5 is cloRegistryCurUser in the items table below, so the user registry is the
    // preselected store.
    EXPECT_EQ(w.rgSettingsLocation->ItemIndex(), 5);
    EXPECT_EQ(w.rgSettingsLocation->Items()[0], "Nowhere, the settings shall only belong to this session.");
    // The file-type group is hidden, yet it still defaults to item 1.
    EXPECT_TRUE(w.rgSettingsFileType->isHidden());
    EXPECT_EQ(w.rgSettingsFileType->ItemIndex(), 1);
    EXPECT_EQ(w.rgUnit->Items(), QStringList({"SI", "USCS"}));
    EXPECT_EQ(w.rgUnit->ItemIndex(), 0);
    EXPECT_EQ(w.fraExtOptionsNaviButtons->btnPrevious->text(), "Previous");
    const TConfigLocation items[] = {cloSession,        cloAppDir,          cloLocalAppData,    cloRoamingAppData,
                                     cloAllUserAppData, cloRegistryCurUser, cloRegistryAllUsers};
    // Each item i must map to items[i], and clicking the group enables the file-type choice only
    // for the locations IsFileLocation accepts.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(TfrmConfigWizard::LocationOfItem(i), items[i]);
        w.rgSettingsLocation->SetItemIndex(i);
        w.rgSettingsLocationClick();
        EXPECT_EQ(w.rgSettingsFileType->isEnabled(), IsFileLocation(items[i])) << i;
    }

    auto c = bare();
    w.Prepare(*c);
    EXPECT_EQ(w.pgcPages->currentWidget(), w.tsStartup);
    EXPECT_EQ(w.txtCaption->text(), "Welcome to the initial setup of Corvantilex");  // the catalogue spells the key right
    // Extended options sets ConfigType to cftExtended, and going Previous to the start page keeps
    // that type.
    w.btnExtendedOptions->click();
    EXPECT_EQ(w.pgcPages->currentWidget(), w.tsExtendedOptions);
    EXPECT_EQ(w.txtCaption->text(), "Assistant for extended options");
    EXPECT_EQ(w.ConfigType(), cftExtended);
    w.fraExtOptionsNaviButtons->btnPrevious->click();
    EXPECT_EQ(w.pgcPages->currentWidget(), w.tsStartup);
    EXPECT_EQ(w.ConfigType(), cftExtended);
    w.btnExtendedOptions->click();
    w.fraExtOptionsNaviButtons->btnNext->click();
    EXPECT_EQ(w.pgcPages->currentWidget(), w.tsCommonSoftwareSetup);
    EXPECT_EQ(w.txtCaption->text(), "Input information that is required for regular operation");
    // The default folders lie under the documents folder that ConfigTestEnv redirects into the
    // temporary folder.
    EXPECT_EQ(w.edtDataDirectory->Text(), env.path("docs/Tovek/Data"));
    EXPECT_EQ(w.edtConfigDirectory->Text(), env.path("docs/Tovek/Conf"));
    EXPECT_EQ(w.edtLanguage->count(), localizer.CultureCount());

    // The browse button fills the edit from the folder chooser.
    prompts.fileAnswers.push_back(env.path("chosen"));
    w.edtDataDirectory->btnBrowse->click();
    EXPECT_EQ(w.edtDataDirectory->Text(), env.path("chosen"));
}

// Back on the common page returns to the start page after the normal path, and to the extended
// page after the extended path.
TEST_F(Wizard, LastPageLeadsBackToThePageTheUserCameFrom)
{
    TfrmConfigWizard w;
    auto c = bare();
    w.Prepare(*c);
    EXPECT_EQ(w.btnCommonBack->text(), "Back");
    w.btnInstallNormal->click();
    w.btnCommonBack->click();
    EXPECT_EQ(w.pgcPages->currentWidget(), w.tsStartup);
    w.btnExtendedOptions->click();
    w.fraExtOptionsNaviButtons->btnNext->click();
    w.btnCommonBack->click();
    EXPECT_EQ(w.pgcPages->currentWidget(), w.tsExtendedOptions);
    EXPECT_EQ(w.txtCaption->text(), "Assistant for extended options");
    EXPECT_EQ(w.ConfigType(), cftExtended);
}

// Every text of every page fits the window's fixed size: a wrapping text
// has the height its width needs, any other the width its text needs, and
// nothing sticks out of the page. In English and in German.
TEST_F(Wizard, PagesFitTheirFixedSizeInBothLanguages)
{
    // "de" must exist apart from index 0, which the other tests use as English.
    const int de = localizer.IndexOfCulture("de");
    ASSERT_GT(de, 0);
    for (const int culture : {0, de}) {
        SCOPED_TRACE(culture);
        localizer.SetCultureIndex(culture);
        TfrmConfigWizard w;
        auto c = bare();
        w.Prepare(*c);
        // The window is shown and events are processed so that layouts are computed before
        // anything is measured.
        w.show();
        for (QWidget* page : {w.tsStartup, w.tsExtendedOptions, w.tsCommonSoftwareSetup}) {
            w.ShowPage(page);
            QApplication::processEvents();
            EXPECT_EQ(w.size(), QSize(597, 370));
            SCOPED_TRACE(page->objectName().toStdString());
            QList<QWidget*> widgets = page->findChildren<QWidget*>();
            widgets << w.txtCaption;
            for (QWidget* x : widgets) {
                // Widgets hidden on the current page are skipped.
                if (!x->isVisibleTo(&w)) continue;
                // Only widgets that show text are measured: labels, buttons, group boxes and combo
                // boxes.
                if (!qobject_cast<QLabel*>(x) && !qobject_cast<QAbstractButton*>(x) && !qobject_cast<QGroupBox*>(x) &&
                    !qobject_cast<QComboBox*>(x))
                    continue;
                // This is the failure message; unnamed widgets fall back to their class name.
                const QString name = x->objectName().isEmpty() ? x->metaObject()->className() : x->objectName();
                const QString what = name + ": " + (qobject_cast<QLabel*>(x) ? qobject_cast<QLabel*>(x)->text()
                                                    : qobject_cast<QAbstractButton*>(x)
                                                        ? qobject_cast<QAbstractButton*>(x)->text()
                                                        : QString());
                // The widget's rectangle is mapped to window coordinates, so it is checked against
                // the whole window and not only against its parent.
                const QRect inWindow(x->mapTo(&w, QPoint(0, 0)), x->size());
                EXPECT_TRUE(w.rect().contains(inWindow)) << what.toStdString();
                // A wrapping widget must be tall enough for its current width; any other widget
                // must be as wide as its size hint and as tall as its minimum size hint.
                if (x->hasHeightForWidth()) {
                    EXPECT_LE(x->heightForWidth(x->width()), x->height()) << what.toStdString();
                } else {
                    EXPECT_LE(x->sizeHint().width(), x->width()) << what.toStdString();
                    EXPECT_LE(x->minimumSizeHint().height(), x->height()) << what.toStdString();
                }
            }
        }
        // The language box stands on its label's line.
        w.ShowPage(w.tsCommonSoftwareSetup);
        QApplication::processEvents();
        // The centres of the label and the box may differ by 2 pixels at most.
        EXPECT_LE(std::abs(w.lblLanguage->geometry().center().y() - w.edtLanguage->geometry().center().y()), 2);
    }
    // Sets the culture back to English so later tests start in it.
    localizer.SetCultureIndex(0);
}

TEST_F(Wizard, CultureOfAFirstStartAndOfARerun)
{
    const int de = localizer.IndexOfCulture("de");
    ASSERT_GT(de, 0);
    // Both "de-AT" and "de_DE" resolve to the German entry; a list with no known culture, or an
    // empty list, gives index 0.
    EXPECT_EQ(TfrmConfigWizard::DefaultCultureIndex({"de-AT", "en-US"}), de);
    EXPECT_EQ(TfrmConfigWizard::DefaultCultureIndex({"de_DE"}), de);
    EXPECT_EQ(TfrmConfigWizard::DefaultCultureIndex({"fr-FR", "xx"}), 0);  // not in the catalogue
    EXPECT_EQ(TfrmConfigWizard::DefaultCultureIndex({}), 0);

    auto c = bare();
    // On a re-run the box shows the stored language, and an out-of-range 99 shows index 0. On a
    // first start the box agrees with the settings' language, which afterwards lies within the
    // catalogue.
    c->SetLanguage(de);
    drive(*c, false, [&](TfrmConfigWizard& w) { EXPECT_EQ(w.edtLanguage->currentIndex(), de); });
    c->SetLanguage(99);
    drive(*c, false, [&](TfrmConfigWizard& w) { EXPECT_EQ(w.edtLanguage->currentIndex(), 0); });
    drive(*c, true, [&](TfrmConfigWizard& w) { EXPECT_EQ(w.edtLanguage->currentIndex(), c->Language()); });
    EXPECT_GE(c->Language(), 0);
    EXPECT_LT(c->Language(), localizer.CultureCount());
}

// A normal first start ends with mrOk and cftFinished and no message. It stores the data folder,
// report and iCal folders as that folder plus a slash, the template under the program folder, and
// creates the data folder.
TEST_F(Wizard, FirstStartNormalPathWritesTheUserRegistry)
{
    auto c = bare();
    drive(*c, true, [&](TfrmConfigWizard& w) {
        w.btnInstallNormal->click();
        w.rgUnit->SetItemIndex(1);
        w.btnFinish->click();
    });
    EXPECT_EQ(lastResult, mrOk);
    EXPECT_EQ(lastType, cftFinished);
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(c->Location().Location(), cloRegistryCurUser);
    // Reads the stored values back from the registry under regKey()'s General section.
    TRegistry reg(true);
    ASSERT_TRUE(reg.OpenKey(regKey() + "\\General", false));
    EXPECT_EQ(reg.ReadString("DataDirectory"), env.path("docs/Tovek/Data"));
    EXPECT_EQ(reg.ReadString("ReportDirectory"), env.path("docs/Tovek/Data/"));
    EXPECT_EQ(reg.ReadString("IcalDirectory"), env.path("docs/Tovek/Data/"));
    EXPECT_EQ(reg.ReadString("Template"), env.path("bin/Templates/tmp-report.xlsx"));
    EXPECT_EQ(reg.ReadString("ConfigDirectory"), env.path("docs/Tovek/Conf"));
    EXPECT_EQ(reg.ReadInteger("SystemOfUnits"), 1);
    EXPECT_TRUE(QFileInfo(env.path("docs/Tovek/Data")).isDir());
}

// Item 1 is cloAppDir: finishing there writes ApplicationConfig8.ini next to the program and
// removes the key the registry store held before.
TEST_F(Wizard, ExtendedPathToTheProgramFolderDeletesTheRegistryStore)
{
    auto c = bare();
    c->SetValues(sample());
    // Saves the sample to the user registry first, so the test can check that the key goes away.
    c->Location().Restore(cloRegistryCurUser, icltRegistry);
    ASSERT_TRUE(c->SaveCurrentSettings());
    drive(*c, false, [&](TfrmConfigWizard& w) {
        w.btnExtendedOptions->click();
        w.rgSettingsLocation->SetItemIndex(1);
        w.fraExtOptionsNaviButtons->btnNext->click();
        w.btnFinish->click();
    });
    EXPECT_EQ(lastResult, mrOk);
    EXPECT_TRUE(QFile::exists(env.path("bin/ApplicationConfig8.ini")));
    EXPECT_FALSE(TRegistry(true).KeyExists(regKey()));
}

// The first thing a newcomer reads names what the normal path does here:
// the desktop's standard folders, not another system's advice.
TEST_F(Wizard, FirstChoiceNamesThisSystemsStandardPlaces)
{
    struct Case {
        const char* culture;
        const char* text;
    };
    const Case cases[] = {
        {"en", "Use this system's standard places for your settings and data (recommended)."},
        {"de", "Die Standardorte dieses Systems für Ihre Einstellungen und Daten verwenden (empfohlen)."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.culture);
        const int culture = localizer.IndexOfCulture(QString::fromLatin1(k.culture));
        ASSERT_GE(culture, 0);
        localizer.SetCultureIndex(culture);
        TfrmConfigWizard w;
        EXPECT_EQ(w.btnInstallNormal->text(), QString::fromUtf8(k.text));
    }
    localizer.SetCultureIndex(0);
}

// A blank at the end of a folder name is part of the name on this system:
// the folder typed is the folder used.
TEST_F(Wizard, FolderTextsAreTakenAsTyped)
{
    auto c = bare();
    drive(*c, true, [&](TfrmConfigWizard& w) {
        w.btnInstallNormal->click();
        w.edtDataDirectory->SetText(env.path("Data "));
        w.edtConfigDirectory->SetText(env.path("Conf "));
        w.btnFinish->click();
    });
    EXPECT_EQ(lastResult, mrOk);
    EXPECT_EQ(c->DataDirectory(), env.path("Data "));
    EXPECT_EQ(c->ReportDirectory(), env.path("Data /"));
    EXPECT_EQ(c->ConfigDirectory(), env.path("Conf "));
    EXPECT_TRUE(QFileInfo(env.path("Data ")).isDir());
    EXPECT_FALSE(QFileInfo::exists(env.path("Data")));
    auto back = create();
    EXPECT_EQ(back->DataDirectory(), env.path("Data "));
}

// The chosen store cannot be written (the INI file's place in the program
// folder is taken by a folder): Finish shows why, and the wizard stays open
// with everything as it was - the settings' values and location, the main
// window's units, the pages and fields. Another place then finishes.
TEST_F(Wizard, FinishThatCannotStoreTheSettingsKeepsTheWizardOpen)
{
    // The main-window handle bundles a visibility check, the units object and a counter of
    // refreshes, so the test can see whether the failed Finish touched any of them.
    QWidget mainWindow;
    mainWindow.show();
    TPhysicalUnits units;
    SetPhysicalUnits(0, units);
    int refreshed = 0;
    const TWizardMainWindow shown{[&] { return mainWindow.isVisible(); }, &units, [&] { ++refreshed; }};

    auto c = bare();
    TAppConfigValues v = sample();
    v.FLanguage = 0;
    v.FSystemOfUnits = 0;
    c->SetValues(v);
    c->Location().Restore(cloRegistryCurUser, icltRegistry);
    ASSERT_TRUE(c->SaveCurrentSettings());
    // A folder stands where the INI file must go, so saving to the program folder fails.
    ASSERT_TRUE(QDir().mkpath(env.path("bin/ApplicationConfig8.ini")));
    drive(*c, false, [&](TfrmConfigWizard& w) {
        w.btnExtendedOptions->click();
        w.rgSettingsLocation->SetItemIndex(1);
        w.fraExtOptionsNaviButtons->btnNext->click();
        w.rgUnit->SetItemIndex(1);
        w.edtDataDirectory->SetText(env.path("newdata"));
        w.btnFinish->click();
        // After the failed Finish there is one error text. The wizard is not finished and has
        // result 0, it stays on the same page with the typed values, and the settings object, the
        // units and the refresh count are unchanged.
        EXPECT_EQ(errors.size(), 1);
        EXPECT_NE(w.ConfigType(), cftFinished);
        EXPECT_EQ(w.result(), 0);
        EXPECT_EQ(w.pgcPages->currentWidget(), w.tsCommonSoftwareSetup);
        EXPECT_EQ(w.edtDataDirectory->Text(), env.path("newdata"));
        EXPECT_EQ(w.rgUnit->ItemIndex(), 1);
        EXPECT_EQ(c->Values(), v);
        EXPECT_EQ(c->Location().Location(), cloRegistryCurUser);
        EXPECT_EQ(units.SelectedUnits, 0);
        EXPECT_EQ(refreshed, 0);

        // Going Back to pick item 2 (cloLocalAppData) then finishes without a second error.
        w.btnCommonBack->click();
        w.rgSettingsLocation->SetItemIndex(2);
        w.fraExtOptionsNaviButtons->btnNext->click();
        w.btnFinish->click();
    }, &shown);
    EXPECT_EQ(lastResult, mrOk);
    EXPECT_EQ(lastType, cftFinished);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(c->Location().Location(), cloLocalAppData);
    EXPECT_EQ(units.SelectedUnits, 1);
    EXPECT_EQ(refreshed, 1);
    // create() reads the stores afresh, which shows that the local application-data store now
    // holds the new values.
    auto back = create();
    EXPECT_EQ(back->Location().Location(), cloLocalAppData);
    EXPECT_EQ(back->DataDirectory(), env.path("newdata"));
    EXPECT_EQ(back->SystemOfUnits(), 1);
}

// An empty data folder brings a message, leaves the type at cftAuto and writes no store.
TEST_F(Wizard, EmptyDataFolderIsRefusedAndTheWizardStays)
{
    auto c = bare();
    drive(*c, true, [&](TfrmConfigWizard& w) {
        w.btnInstallNormal->click();
        w.edtDataDirectory->SetText("");
        w.btnFinish->click();
    });
    EXPECT_EQ(lastType, cftAuto);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, "Please enter the directory for the measurement data.");
    EXPECT_TRUE(c->Location().GetExistingLocations().empty());
}

// The answers are used in order: No and Cancel both keep the wizard open, and Yes ends it with
// mrCancel. The session then runs on session-only settings with units 0, language 0 and the
// default data folder.
TEST_F(Wizard, CancelQuestionNoStaysYesRunsTheSessionOnStandardSettings)
{
    auto c = bare();
    prompts.messageAnswers = {mrNo, mrCancel, mrYes};
    drive(*c, true, [&](TfrmConfigWizard& w) {
        w.btnInstallNormal->click();
        w.reject();
        EXPECT_EQ(w.pgcPages->currentWidget(), w.tsCommonSoftwareSetup);
        w.reject();
        w.reject();
    });
    EXPECT_EQ(lastResult, mrCancel);
    const auto msgs = prompts.messages();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].caption, "Cancel the configuration?");
    EXPECT_EQ(msgs[0].type, TMsgDlgType::mtWarning);
    EXPECT_EQ(msgs[0].buttons, TMsgDlgButtons(mbYes | mbNo | mbCancel));
    EXPECT_TRUE(msgs[0].text.startsWith("Do you really want to abort the configuration?\r\n\r\n"));
    EXPECT_EQ(c->Location().Location(), cloSession);
    EXPECT_EQ(c->SystemOfUnits(), 0);
    EXPECT_EQ(c->Language(), 0);
    EXPECT_EQ(c->DataDirectory(), env.path("docs/Tovek/Data"));
}

// A re-run with a visible main window switches the units, refreshes once and changes the
// localizer's culture at once, and it also stores the new values.
TEST_F(Wizard, RerunWithVisibleMainWindowSwitchesUnitsAndLanguageAtOnce)
{
    QWidget mainWindow;
    mainWindow.show();
    TPhysicalUnits units;
    int refreshed = 0;
    const TWizardMainWindow shown{[&] { return mainWindow.isVisible(); }, &units, [&] { ++refreshed; }};
    const int de = localizer.IndexOfCulture("de");

    auto c = bare();
    c->SetValues(sample());
    c->SetSystemOfUnits(0);
    c->Location().Restore(cloRegistryCurUser, icltRegistry);
    ASSERT_TRUE(c->SaveCurrentSettings());
    drive(*c, false, [&](TfrmConfigWizard& w) {
        w.btnInstallNormal->click();
        w.rgUnit->SetItemIndex(1);
        w.edtLanguage->setCurrentIndex(de);
        w.btnFinish->click();
    }, &shown);
    EXPECT_EQ(units.SelectedUnits, 1);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(localizer.CultureIndex(), de);
    auto back = create();
    EXPECT_EQ(back->SystemOfUnits(), 1);
    EXPECT_EQ(back->Language(), de);
    localizer.SetCultureIndex(0);
}

// Item 3 is cloRoamingAppData, which matches the restored location. Events are processed before
// the Finish text is read so that the German culture reaches the widgets. With the data folder
// unchanged, the report and iCal folders keep their own values.
TEST_F(Wizard, RerunStartsFromTheSettingsInForceAndKeepsThem)
{
    // US units, German, the user's own template and folders: a re-run
    // finished without a change keeps every one of them.
    const int de = localizer.IndexOfCulture("de");
    auto c = bare();
    TAppConfigValues v = sample();
    v.FLanguage = de;
    v.FSystemOfUnits = 1;
    v.FDataDirectory = env.path("own/data");
    v.FConfigDirectory = env.path("own/conf");
    v.FTemplate = env.path("own/company-report.xlsx");
    c->SetValues(v);
    c->Location().Restore(cloRoamingAppData, icltINI);
    drive(*c, false, [&](TfrmConfigWizard& w) {
        EXPECT_EQ(w.rgUnit->ItemIndex(), 1);
        EXPECT_EQ(w.edtLanguage->currentIndex(), de);
        EXPECT_EQ(w.rgSettingsLocation->ItemIndex(), 3);
        QApplication::processEvents();
        EXPECT_EQ(w.btnFinish->text(), "Fertigstellen") << "the wizard speaks the language in force";
        w.btnInstallNormal->click();
        EXPECT_EQ(w.edtDataDirectory->Text(), env.path("own/data"));
        EXPECT_EQ(w.edtConfigDirectory->Text(), env.path("own/conf"));
        w.btnFinish->click();
    });
    EXPECT_EQ(lastResult, mrOk);
    EXPECT_EQ(c->SystemOfUnits(), 1);
    EXPECT_EQ(c->Language(), de);
    EXPECT_EQ(c->DataDirectory(), env.path("own/data"));
    EXPECT_EQ(c->Template(), env.path("own/company-report.xlsx"));
    EXPECT_EQ(c->ReportDirectory(), "/data/reports/");
    EXPECT_EQ(c->IcalDirectory(), "/data/ical/");

    // Another data folder takes the iCal and report folders along.
    drive(*c, false, [&](TfrmConfigWizard& w) {
        w.btnInstallNormal->click();
        w.edtDataDirectory->SetText(env.path("other"));
        w.btnFinish->click();
    });
    // A new data folder moves the report folder to that folder plus a slash, and the template and
    // units stay as they were.
    EXPECT_EQ(c->ReportDirectory(), env.path("other/"));
    EXPECT_EQ(c->Template(), env.path("own/company-report.xlsx"));
    EXPECT_EQ(c->SystemOfUnits(), 1);
    localizer.SetCultureIndex(0);
}

// Choosing German changes the localizer and the texts at once; cancelling with Yes keeps language
// 0 in the settings and sets the localizer back.
TEST_F(Wizard, ChosenLanguageShowsAtOnceAndGoesWithACancel)
{
    const int de = localizer.IndexOfCulture("de");
    auto c = bare();
    c->SetValues(sample());
    c->SetLanguage(0);
    prompts.messageAnswers = {mrYes};
    drive(*c, false, [&](TfrmConfigWizard& w) {
        w.btnInstallNormal->click();
        w.edtLanguage->setCurrentIndex(de);
        QApplication::processEvents();
        EXPECT_EQ(localizer.CultureIndex(), de);
        EXPECT_EQ(w.btnFinish->text(), "Fertigstellen");
        EXPECT_EQ(w.txtCaption->text(), "Angaben, die für den regulären Betrieb erforderlich sind");
        w.reject();
    });
    EXPECT_EQ(lastResult, mrCancel);
    EXPECT_EQ(c->Language(), 0);
    EXPECT_EQ(localizer.CultureIndex(), 0) << "a cancelled re-run leaves the language it found";
}

TEST_F(Wizard, ModalRunFromAFirstStart)
{
    // From here on the settings object runs the wizard as a real modal window, so the create()
    // call below blocks until the queued callback finishes it in the roaming store.
    InstallConfigWindows();
    whenModal([](QWidget* m) {
        auto* w = qobject_cast<TfrmConfigWizard*>(m);
        ASSERT_NE(w, nullptr);
        w->btnExtendedOptions->click();
        w->rgSettingsLocation->SetItemIndex(3);
        w->fraExtOptionsNaviButtons->btnNext->click();
        w->btnFinish->click();
    });
    auto c = create();
    EXPECT_EQ(c->Location().Location(), cloRoamingAppData);
    EXPECT_TRUE(QFile::exists(env.path("roaming/Tovek/Corvantilex/ApplicationConfig8.ini")));
    // The window went with its run.
    for (QWidget* t : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TfrmConfigWizard*>(t), nullptr);
}

TEST_F(Wizard, ClosingTheWindowAsksFirstAndYesRunsFromMemory)
{
    InstallConfigWindows();
    // The first close is answered No and the window stays visible; the second is answered Yes and
    // the program runs from memory, with the session location, the default data folder and no
    // store.
    prompts.messageAnswers = {mrNo, mrYes};
    bool stayedOpen = false;
    whenModal([&](QWidget* m) {
        auto* w = qobject_cast<TfrmConfigWizard*>(m);
        ASSERT_NE(w, nullptr);
        w->close();  // answered No
        stayedOpen = w->isVisible();
        w->close();  // answered Yes
    });
    auto c = create();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(c->Location().Location(), cloSession);
    EXPECT_EQ(c->DataDirectory(), env.path("docs/Tovek/Data"));
    EXPECT_TRUE(c->Location().GetExistingLocations().empty());
}
