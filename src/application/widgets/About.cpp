/*
 * Builds the About dialog's widgets in code, fills them from the program's version information
 * when shown, and checks each clicked link before handing it to the desktop. The constructor lays
 * out the panel and calls Retranslate, so captions and links exist before the first show.
 * showEvent then runs FormShow, centres the box on its screen and emits visibilityChanged, which
 * ConnectAction uses to keep the main window's action checked; hideEvent emits the false
 * counterpart. A language change refills the whole box while it is visible, and only the captions
 * and links while it is hidden.
 */
#include "About.h"

#include "ApplicationVersionHelper.h"
#include "DesktopServices.h"
#include "Guarded.h"
#include "Localizer.h"
#include "Prompts.h"

#include <QAction>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>


namespace {

// The maker's logo, drawn rather than shipped as a file.
QPixmap TovekLogo()
{
    // The pixmap is made at twice the logical size with a device pixel ratio of 2, so the 150 by
    // 40 logo takes the same room in the layout but stays sharp on high-density screens.
    const QSize size(150, 40);
    QPixmap pixmap(size * 2);
    pixmap.setDevicePixelRatio(2.0);
    // Filled transparent first so the corners outside the rounded frame let the panel show
    // through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(1, 1, size.width() - 2, size.height() - 2), 8, 8);
    p.fillPath(frame, QColor(0, 84, 110));
    // Three decay dots, brightest first.
    const QColor dots[] = {QColor(255, 200, 40), QColor(240, 150, 40), QColor(220, 100, 40)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(dots[i]);
        p.setPen(Qt::NoPen);
        // Each dot sits 11 pixels right of the one before and has one pixel less radius: centres
        // at x 16, 27 and 38, radii 4.5, 3.5 and 2.5.
        p.drawEllipse(QPointF(16 + i * 11, 20), 4.5 - i, 4.5 - i);
    }
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(f);
    p.setPen(Qt::white);
    // The text starts at x = 46, just right of the last dot (centre 38, radius 2.5, edge 40.5),
    // and its rectangle ends 4 pixels short of the right edge (46 + 100 = 146 of 150).
    p.drawText(QRectF(46, 0, size.width() - 50, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("TOVEK"));
    return pixmap;
}

// Link labels render the anchor made by LinkHtml but only emit linkActivated; the constructor
// connects that signal to lnklblWebLinkClick, which passes the address through OpenLink's checks.
QLabel* MakeLinkLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::RichText);
    // The box decides what is opened, never the label on its own.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* AOwner, const TAboutContact& contact) : QDialog(AOwner), m_contact(contact)
{
    setObjectName(QStringLiteral("AboutBox"));
    // Only a title and a close button are requested, so the box offers no minimise or maximise
    // buttons to go with its fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(298, 301);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setLineWidth(1);

    ProductName = new QLabel(Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    Version = new QLabel(Panel1);
    Version->setObjectName(QStringLiteral("Version"));
    Copyright = new QLabel(Panel1);
    Copyright->setObjectName(QStringLiteral("Copyright"));
    Comments = new QLabel(Panel1);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setWordWrap(true);
    // The fixed width and 60 pixel height cap keep a long translated comment wrapping inside the
    // fixed-size box instead of widening it.
    Comments->setFixedWidth(265);
    Comments->setMaximumHeight(60);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgTovekLogo = new QLabel(Panel1);
    imgTovekLogo->setObjectName(QStringLiteral("imgTovekLogo"));
    imgTovekLogo->setPixmap(TovekLogo());
    lblContact = new QLabel(Panel1);
    lblContact->setObjectName(QStringLiteral("lblContact"));
    lblContact->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the number can be copied
    lnklblWeb = MakeLinkLabel(Panel1, "lnklblWeb");
    lnklblMail = MakeLinkLabel(Panel1, "lnklblMail");
    // Plain text shows these texts literally, so a '<' in a version string or a translation is
    // never read as markup.
    for (QLabel* label : {ProductName, Version, Copyright})
        label->setTextFormat(Qt::PlainText);
    Comments->setTextFormat(Qt::PlainText);
    lblContact->setTextFormat(Qt::PlainText);

    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(12, 8, 12, 8);
    panelLayout->setSpacing(3);
    panelLayout->addWidget(ProductName);
    panelLayout->addWidget(Version);
    panelLayout->addWidget(Copyright);
    panelLayout->addSpacing(4);
    panelLayout->addWidget(Comments);
    panelLayout->addStretch(1);
    panelLayout->addWidget(imgTovekLogo, 0, Qt::AlignLeft);
    panelLayout->addSpacing(4);
    panelLayout->addWidget(lblContact);
    panelLayout->addWidget(lnklblWeb);
    panelLayout->addWidget(lnklblMail);

    OKButton = new QPushButton(this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(OKButton);
    buttonRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(Panel1, 1);
    layout->addLayout(buttonRow);

    connect(lnklblWeb, &QLabel::linkActivated, this, &TAboutBox::lnklblWebLinkClick);
    // Both labels share one slot; the link text it receives says which address is meant.
    connect(lnklblMail, &QLabel::linkActivated, this, &TAboutBox::lnklblWebLinkClick);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

    // Sets the title, button text and links before the first show; the texts from the version
    // information wait for FormShow.
    Retranslate();
}

TAboutBox::~TAboutBox()
{
}

QString TAboutBox::LinkHtml(const QString& href, const QString& text)
{
    // Both the address and the visible text are HTML-escaped, so a quote or ampersand in them
    // cannot end the href attribute or start markup of its own.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), text.toHtmlEscaped());
}

void TAboutBox::Retranslate()
{
    setWindowTitle(Tr("About"));
    OKButton->setText(Tr("OK"));
    // The links show their address; a mail link without its scheme.
    QString mailText = m_contact.MailLink;
    // The check ignores case, so 'MAILTO:x@y' shows as 'x@y' too; the 7 characters cut are the
    // scheme and its colon.
    if (mailText.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) mailText = mailText.mid(7);
    lnklblWeb->setText(LinkHtml(m_contact.WebLink, m_contact.WebLink));
    lnklblMail->setText(LinkHtml(m_contact.MailLink, mailText));
}

void TAboutBox::FormShow()
{
    // The version information is read on every show, not once in the constructor. FormShow then
    // ends with Retranslate, so each show also refreshes the title, button and links.
    TVersionInfo& info = GetAppVersionInfo();
    ProductName->setText(QString::fromStdString(info.DoGetString("ProductName")));
    Version->setText(QString::fromStdString(info.DoGetString("ProductVersion")));
    Copyright->setText(QString::fromStdString(info.DoGetString("LegalCopyright")));
    Comments->setText(Tr("Application software for Pellix family, Wearix and QTX 7731/7732"));
    lblContact->setText(Tr("Contact:") + QLatin1Char('\n') + Tr("Phone: +44 20 7946 0321"));
    Retranslate();
}

void TAboutBox::ToggleVisible()
{
    // hide() and show() reach hideEvent and showEvent, which emit visibilityChanged, so a bound
    // action follows the box.
    if (isVisible()) hide();
    else show();
}

void TAboutBox::ConnectAction(QAction* actAbout)
{
    if (!actAbout) return;
    // The action starts with the box's current state; after that, visibilityChanged sets its check
    // mark, so closing by OK or the title bar unchecks it too.
    actAbout->setCheckable(true);
    actAbout->setChecked(isVisible());
    connect(actAbout, &QAction::triggered, this, [this] { ToggleVisible(); });
    connect(this, &TAboutBox::visibilityChanged, actAbout, &QAction::setChecked);
}

void TAboutBox::lnklblWebLinkClick(const QString& link)
{
    OpenLink(link, QString());
}

void TAboutBox::OKButtonClick()
{
    close();  // hidden, not destroyed
}

bool TAboutBox::IsOpenableLink(const QUrl& url)
{
    // Relative addresses are refused outright, so a bare path or name without a scheme never
    // reaches the desktop.
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    // Web addresses need a host: 'http:foo' parses as valid and absolute, but its host is empty,
    // so it is refused.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    // A mailto address needs a non-blank path, the part after the colon that holds the recipient.
    if (scheme == QLatin1String("mailto")) return !url.path().trimmed().isEmpty();
    return false;
}

bool TAboutBox::OpenLink(const QString& linkText, const QString& parameters)
{
    Q_UNUSED(parameters);
    // Blanks around the text are trimmed first. StrictMode makes malformed input yield an invalid
    // URL rather than a corrected one, and IsOpenableLink then refuses it.
    const QUrl url(linkText.trimmed(), QUrl::StrictMode);
    if (!IsOpenableLink(url)) return false;
    return OpenAddressOrTell(url);
}

void TAboutBox::showEvent(QShowEvent* event)
{
    // FormShow runs before the base show, so the labels already hold their texts when the box
    // appears.
    Guarded([this] { FormShow(); });
    QDialog::showEvent(event);
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // Centres the frame, title bar included, on the screen's available area. Example: an area
        // of (0,0) 1920 by 1040 has centre (959, 519), so a 310 by 340 frame moves to (804, 349).
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    emit visibilityChanged(true);
}

void TAboutBox::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    emit visibilityChanged(false);
}

void TAboutBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // While visible, everything is refilled, because FormShow also translates the comment and
        // contact lines. While hidden, only Retranslate's part is updated; FormShow fills the rest
        // at the next show.
        if (isVisible()) Guarded([this] { FormShow(); });
        else Retranslate();
    }
    QDialog::changeEvent(event);
}
