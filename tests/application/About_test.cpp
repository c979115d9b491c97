// The About box: what it shows, its language, showing and hiding, and which
// links it hands to the desktop. Every scheme the tests touch is caught by a
// URL handler, so no browser or mail program is ever started.
#include "About.h"

#include "ApplicationVersionHelper.h"
#include "DesktopServices.h"
#include "FakePrompts.h"
#include "Localizer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QUrl>

#include <vector>

// Records each URL the desktop services pass to it, in place of starting a program. open has to be
// a slot, hence Q_OBJECT and the moc include at the end, because setUrlHandler calls it by its
// method name.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

namespace {

// These cover the schemes OpenLink accepts as well as those it must refuse, so a link accepted by
// mistake is counted in catcher.opened and never opened for real.
const char* const kCaughtSchemes[] = {"http", "https", "mailto", "file", "ftp", "javascript", "smb", "tel"};

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* s : kCaughtSchemes) QDesktopServices::setUrlHandler(QString::fromLatin1(s), &catcher, "open");
    }
    void TearDown() override
    {
        // Removed while catcher still exists, so no later test can call into a destroyed object.
        for (const char* s : kCaughtSchemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
    }
    UrlCatcher catcher;
    FakePrompts prompts;
};

}  // namespace

TEST_F(AboutBoxTest, ShowsVersionInformationAndContact)
{
    TAboutBox box;
    // The box has a fixed size, and the layout checks below depend on it.
    EXPECT_EQ(box.size(), QSize(298, 301));
    EXPECT_FALSE(box.isModal());
    box.show();
    TVersionInfo& info = GetAppVersionInfo();
    EXPECT_EQ(box.ProductName->text().toStdString(), info.DoGetString("ProductName"));
    EXPECT_EQ(box.Version->text().toStdString(), info.DoGetString("ProductVersion"));
    EXPECT_EQ(box.Copyright->text().toStdString(), info.DoGetString("LegalCopyright"));
    EXPECT_FALSE(box.ProductName->text().isEmpty());
    EXPECT_TRUE(box.ProductName->font().bold());
    EXPECT_EQ(box.Comments->text(), "Application software for Pellix family, Wearix and QTX 7731/7732");
    EXPECT_TRUE(box.Comments->wordWrap());
    EXPECT_TRUE(box.lblContact->text().startsWith("Contact:\n"));
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.OKButton->text(), "OK");
    EXPECT_TRUE(box.OKButton->isDefault());
    EXPECT_FALSE(box.imgTovekLogo->pixmap().isNull());
    EXPECT_TRUE(box.lnklblWeb->text().contains(box.Contact().WebLink));
    EXPECT_TRUE(box.lnklblMail->text().contains(box.Contact().MailLink));
    EXPECT_TRUE(prompts.log.empty());

    // Everything fits the fixed client area: no label is cut off at the
    // bottom of the panel.
    QCoreApplication::sendPostedEvents();
    // The posted events delivered just above carry pending layout requests, so the geometries are
    // final here. Each label must end inside the panel's contents rect and may be at most one
    // pixel shorter than its size hint.
    for (QLabel* l : {box.ProductName, box.Version, box.Copyright, box.Comments, box.imgTovekLogo, box.lblContact,
                      box.lnklblWeb, box.lnklblMail}) {
        const QRect inPanel = l->geometry();
        EXPECT_LE(inPanel.bottom(), box.Panel1->contentsRect().bottom()) << l->objectName().toStdString();
        EXPECT_GE(l->height(), l->sizeHint().height() - 1) << l->objectName().toStdString();
    }
    EXPECT_LE(box.Comments->height(), 60);

    // Drawn offscreen it is not blank.
    QImage image(box.size(), QImage::Format_RGB32);
    // The image is filled black first, so a pixel that is still black at (5, 5) would mean the box
    // painted no background there.
    image.fill(Qt::black);
    box.render(&image);
    EXPECT_NE(image.pixelColor(5, 5), QColor(Qt::black));
}

TEST_F(AboutBoxTest, TextsFollowTheLanguageEachTimeShown)
{
    Localizer localizer;
    // The catalogue comes from the build's binary folder. "de" must have an index above 0, because
    // index 0 is the language the later English checks expect.
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    const int de = localizer.IndexOfCulture("de");
    ASSERT_GT(de, 0);

    TAboutBox box;
    // The language is switched while the box is hidden, so these checks show that the texts are
    // set again each time it is shown.
    localizer.SetCultureIndex(de);
    box.show();
    EXPECT_EQ(box.Comments->text(), "Anwendungssoftware für die Pellix-Familie, Wearix und QTX 7731/7732");
    EXPECT_TRUE(box.lblContact->text().startsWith("Kontakt:\nTelefon:"));
    EXPECT_EQ(box.windowTitle(), "Info");
    box.hide();

    localizer.SetCultureIndex(0);
    box.show();
    EXPECT_EQ(box.Comments->text(), "Application software for Pellix family, Wearix and QTX 7731/7732");
    EXPECT_EQ(box.windowTitle(), "About");

    // An open box follows a switch at once.
    localizer.SetCultureIndex(de);
    // Lets the language change event reach the open box, which updates its texts without being
    // shown again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(box.lblContact->text().startsWith("Kontakt:"));
    EXPECT_EQ(box.OKButton->text(), "OK");
    localizer.SetCultureIndex(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(box.lblContact->text().startsWith("Contact:"));
}

TEST_F(AboutBoxTest, ToggleAndOkHideWithoutDestroying)
{
    TAboutBox box;
    std::vector<bool> seen;
    // Collects every visibilityChanged value. The expected sequence shows that OK reports false in
    // the same way a toggle does.
    QObject::connect(&box, &TAboutBox::visibilityChanged, [&](bool visible) { seen.push_back(visible); });
    box.ToggleVisible();
    EXPECT_TRUE(box.isVisible());
    box.ToggleVisible();
    EXPECT_FALSE(box.isVisible());
    box.ToggleVisible();
    ASSERT_TRUE(box.isVisible());
    box.OKButton->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
    // Shown again after OK: still the same, working box.
    box.ToggleVisible();
    EXPECT_TRUE(box.isVisible());
    EXPECT_FALSE(box.Version->text().isEmpty());
}

TEST_F(AboutBoxTest, AboutActionIsCheckedExactlyWhileTheBoxIsVisible)
{
    TAboutBox box;
    QAction actAbout("&About");
    // ConnectAction makes the action checkable and keeps its check state equal to the box's
    // visibility, whichever way the box is opened or closed.
    box.ConnectAction(&actAbout);
    EXPECT_TRUE(actAbout.isCheckable());
    EXPECT_FALSE(actAbout.isChecked());
    actAbout.trigger();
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(actAbout.isChecked());
    actAbout.trigger();  // chosen while shown: hides it
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(actAbout.isChecked());
    actAbout.trigger();
    box.OKButton->click();  // closed by its own button
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(actAbout.isChecked());
    actAbout.trigger();
    // reject is the path that Escape takes; it has to uncheck the action just as OK does.
    box.reject();  // Escape
    EXPECT_FALSE(actAbout.isChecked());
    actAbout.trigger();
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(actAbout.isChecked());
}

TEST_F(AboutBoxTest, OnlyWebAndMailAddressesAreOpened)
{
    // Only http, https and mailto links that have something after the scheme are accepted.
    // Surrounding spaces and an upper-case scheme are tolerated. An address without a scheme, an
    // empty text and a host that contains a space are refused.
    const struct {
        const char* link;
        bool opened;
    } cases[] = {
        {"https://www.tovek.example/", true},
        {"http://www.tovek.example/radon?x=1", true},
        {"HTTPS://www.tovek.example", true},
        {"mailto:support@tovek.example", true},
        {"  https://www.tovek.example/  ", true},
        {"https://", false},
        {"mailto:", false},
        {"file:///etc/passwd", false},
        {"ftp://tovek.example/file", false},
        {"javascript:alert(1)", false},
        {"smb://host/share", false},
        {"tel:+442079460321", false},
        {"/usr/bin/xterm", false},
        {"www.tovek.example", false},
        {"", false},
        {"https://exa mple.org/", false},
    };
    for (const auto& c : cases) {
        catcher.opened.clear();
        EXPECT_EQ(TAboutBox::OpenLink(QString::fromLatin1(c.link)), c.opened) << c.link;
        // An accepted link reaches the catcher exactly once, and a refused one never does.
        EXPECT_EQ(catcher.opened.size(), c.opened ? 1 : 0) << c.link;
    }
    // Parameters are never added to what is opened.
    catcher.opened.clear();
    // The second argument is dropped: only the URL of the first argument is opened.
    TAboutBox::OpenLink("https://www.tovek.example/", "--new-window file:///etc/passwd");
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl("https://www.tovek.example/"));
}

TEST_F(AboutBoxTest, LinkLabelsOpenTheirAddress)
{
    TAboutContact contact;
    contact.WebLink = "https://web.tovek.example/start";
    contact.MailLink = "mailto:lab@tovek.example";
    TAboutBox box(nullptr, contact);
    // With openExternalLinks off, a label never opens a link by itself; every activation goes
    // through the box's own check.
    EXPECT_FALSE(box.lnklblWeb->openExternalLinks());
    emit box.lnklblWeb->linkActivated(contact.WebLink);
    emit box.lnklblMail->linkActivated(contact.MailLink);
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened[0], QUrl(contact.WebLink));
    EXPECT_EQ(catcher.opened[1], QUrl(contact.MailLink));
    // A link label never hands on anything but a web or mail address.
    emit box.lnklblWeb->linkActivated("file:///home");
    EXPECT_EQ(catcher.opened.size(), 2);
    // The mail label shows the address without its scheme.
    EXPECT_TRUE(box.lnklblMail->text().contains(">lab@tovek.example<"));
    EXPECT_TRUE(prompts.messages().empty());
}

// A desktop without a browser or mail program opens nothing and says
// nothing: the box says so instead of leaving the click unanswered.
TEST_F(AboutBoxTest, LinksWithoutABrowserOrMailProgramAreToldOf)
{
    TAboutContact contact;
    contact.WebLink = "https://web.tovek.example/start";
    contact.MailLink = "mailto:lab@tovek.example";
    TAboutBox box(nullptr, contact);
    std::vector<QUrl> asked;
    // The opener returns false as a desktop with no program for the link would. It is reset to
    // nullptr after the emits so later tests use the default opener.
    SetDesktopOpener([&](const QUrl& u) {
        asked.push_back(u);
        return false;
    });
    emit box.lnklblWeb->linkActivated(contact.WebLink);
    emit box.lnklblMail->linkActivated(contact.MailLink);
    SetDesktopOpener(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    // One warning for each link. The web text names the full URL, while the mail text names the
    // address without its scheme.
    const auto m = prompts.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].type, TMsgDlgType::mtWarning);
    EXPECT_EQ(m[0].text.toStdString(), "No web browser could be started to open https://web.tovek.example/start. "
                                       "Please install one, or open the address in the browser you use.");
    EXPECT_EQ(m[1].text.toStdString(), "No e-mail program could be started to write to lab@tovek.example. Please "
                                       "install one, or write to the address from the e-mail program you use.");
    // The replaced opener took both links, so nothing reached the URL handlers.
    EXPECT_TRUE(catcher.opened.isEmpty());
}

#include "About_test.moc"
