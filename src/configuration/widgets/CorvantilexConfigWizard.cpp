/*
 * Builds and runs the first-start settings wizard: a fixed-size dialog with three stacked pages
 * (start, extended options, common set-up), made from radio groups and buttons whose text wraps.
 * Prepare loads the language, units and location from TAppConfig into the controls. The two start
 * buttons choose the path (cftAuto or cftExtended) and propose folders. Finish collects the
 * answers, has TAppConfig check and then store them, and closes with mrOk. Any other way of
 * closing asks for confirmation and calls CancelWizard, with m_closing keeping a close that is
 * already under way from asking twice. InstallConfigWindows registers a runner that shows a new
 * dialog for each run.
 */
#include "CorvantilexConfigWizard.h"

#include "KqConfigUtilsErrorWin.h"
#include "Localizer.h"
#include "NaviButtons.h"
#include "PhysicalUnits.h"
#include "Prompts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>


namespace {
// rgSettingsLocation's items in order; the executable itself is not offered.
constexpr TConfigLocation kLocationItems[7] = {cloSession,        cloAppDir,          cloLocalAppData,    cloRoamingAppData,
                                               cloAllUserAppData, cloRegistryCurUser, cloRegistryAllUsers};
// Same order as rgSettingsFileType's items; item 1 (INI) is the one selected when the dialog is
// built.
constexpr TConfigLocationType kTypeItems[3] = {cltXmlFile, cltIniFile, cltFileStream};
}  // namespace

// ---------------------------------------------------------------- helpers

namespace {
// Inner margins of a choice button around its text.
constexpr int kChoiceMarginX = 14, kChoiceMarginY = 10;

// Measures text word-wrapped at the given width. A zero or negative width is raised to 1 so
// measuring still works, and the 100000 px tall box leaves the height unbounded.
int WrappedTextHeight(const QFontMetrics& fm, int width, const QString& text)
{
    return fm.boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap, text).height();
}
}  // namespace

// The button takes all the width it is given and asks for a height that follows that width, so a
// layout gives wrapped text enough lines.
TChoiceButton::TChoiceButton(QWidget* parent) : QPushButton(parent)
{
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Text is wrapped in the width left after both side margins, with a 44 px floor. For example,
// width 300 wraps the text at 272 px, and two lines of 16 px give 32 + 20 = 52 px.
int TChoiceButton::heightForWidth(int width) const
{
    return std::max(44, WrappedTextHeight(fontMetrics(), width - 2 * kChoiceMarginX, text()) + 2 * kChoiceMarginY);
}

QSize TChoiceButton::sizeHint() const
{
    // Asks for the single-line width plus margins, capped at 520 px, so a long sentence wraps
    // instead of widening the dialog.
    const int w = std::min(fontMetrics().horizontalAdvance(text()) + 2 * kChoiceMarginX, 520);
    return QSize(w, heightForWidth(w));
}

QSize TChoiceButton::minimumSizeHint() const
{
    // Can shrink to 160 px wide, with the height of the text wrapped at 132 px.
    return QSize(160, heightForWidth(160));
}

void TChoiceButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // The style draws only the button frame; the text is cleared here so it can be drawn wrapped
    // below, which the style would not do.
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, opt);
    // Uses the same margins as heightForWidth, so the painted wrap matches the height that was
    // measured.
    const QRect r = rect().adjusted(kChoiceMarginX, kChoiceMarginY, -kChoiceMarginX, -kChoiceMarginY);
    p.drawItemText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, palette(), isEnabled(), text(),
                   QPalette::ButtonText);
}

TWrapRadioButton::TWrapRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Horizontal room taken by the circle and the gap before the label; heightForWidth and paintEvent
// both subtract it from the text width.
int TWrapRadioButton::indicatorSpace() const
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    return style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &opt, this) +
           style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &opt, this);
}

int TWrapRadioButton::heightForWidth(int width) const
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const int indicator = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &opt, this);
    // The taller of the indicator and the wrapped text. The extra 2 px cover the 1 px offset that
    // paintEvent puts above the text.
    return std::max(indicator, WrappedTextHeight(fontMetrics(), width - indicatorSpace(), text())) + 2;
}

QSize TWrapRadioButton::sizeHint() const
{
    // A one-line width capped at 480 px, so long items wrap inside the group box.
    const int w = std::min(fontMetrics().horizontalAdvance(text()) + indicatorSpace() + 2, 480);
    return QSize(w, heightForWidth(w));
}

QSize TWrapRadioButton::minimumSizeHint() const
{
    // At most 120 px wide, so the group can narrow and let its items wrap.
    const int w = std::min(sizeHint().width(), 120);
    return QSize(w, heightForWidth(w));
}

void TWrapRadioButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // The style draws only the circle. Its rect is limited to one line so the circle sits beside
    // the first line instead of being centred on all of them.
    opt.text.clear();
    // The indicator stands beside the first line.
    opt.rect.setHeight(std::max(fontMetrics().height(), style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight,
                                                                              &opt, this)) + 2);
    p.drawControl(QStyle::CE_RadioButton, opt);
    // The text starts after the indicator space and 1 px down, matching what heightForWidth
    // measured.
    const QRect r = rect().adjusted(indicatorSpace(), 1, 0, 0);
    p.drawItemText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, palette(), isEnabled(), text(),
                   QPalette::WindowText);
}

// The button group belongs to the box. Button ids equal item indices, so idClicked hands on the
// index of the clicked item.
TWizardRadioGroup::TWizardRadioGroup(QWidget* parent) : QGroupBox(parent), m_group(new QButtonGroup(this))
{
    auto* lay = new QVBoxLayout(this);
    lay->setSpacing(3);
    connect(m_group, &QButtonGroup::idClicked, this, &TWizardRadioGroup::itemClicked);
}

void TWizardRadioGroup::SetItems(const QStringList& items)
{
    // Remembers the checked id (-1 when none) so that rebuilding the items in a new language keeps
    // the choice. An index beyond a shorter list leaves nothing checked.
    const int keep = ItemIndex();
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        // The buttons are deleted, not only taken out of the group, so each call rebuilds the list
        // from nothing.
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* rb = new TWrapRadioButton(items[i], this);
        m_group->addButton(rb, i);
        layout()->addWidget(rb);
    }
    SetItemIndex(keep);
}

QStringList TWizardRadioGroup::Items() const
{
    QStringList s;
    // Relies on the ids 0..Count-1 that SetItems assigns.
    for (int i = 0; i < Count(); ++i) s << m_group->button(i)->text();
    return s;
}

int TWizardRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void TWizardRadioGroup::SetItemIndex(int index)
{
    // An index with no button (-1 or out of range) leaves the current selection unchanged.
    if (QAbstractButton* b = m_group->button(index)) b->setChecked(true);
}

int TWizardRadioGroup::Count() const { return int(m_group->buttons().size()); }

QWidget* TWizardRadioGroup::Button(int index) const { return m_group->button(index); }

TFolderEdit::TFolderEdit(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    edit = new QLineEdit(this);
    btnBrowse = new QToolButton(this);
    btnBrowse->setText(QStringLiteral("..."));
    lay->addWidget(edit, 1);
    lay->addWidget(btnBrowse);
    // An empty answer from the prompt leaves the typed path as it is.
    connect(btnBrowse, &QToolButton::clicked, this, [this] {
        const QString dir = GetPrompts().GetExistingDirectory(Tr("Choose a directory"), edit->text());
        if (!dir.isEmpty()) edit->setText(dir);
    });
}

QString TFolderEdit::Text() const { return edit->text(); }
void TFolderEdit::SetText(const QString& text) { edit->setText(text); }

// ---------------------------------------------------------------- wizard

TConfigLocation TfrmConfigWizard::LocationOfItem(int item)
{
    // Maps a radio index to a location. -1 (nothing checked) or an index out of range gives
    // cloRegistryCurUser, the same as item 5, which the constructor selects.
    return item >= 0 && item < 7 ? kLocationItems[item] : cloRegistryCurUser;
}

TConfigLocationType TfrmConfigWizard::LocationTypeOfItem(int item)
{
    // Out of range or -1 gives INI, the same as item 1, which the constructor selects.
    return item >= 0 && item < 3 ? kTypeItems[item] : cltIniFile;
}

// Tries each UI language whole and then by its first part, so "de_AT" is looked up as "de-AT" and
// then as "de". The first match wins; 0 when nothing matches or there is no Localizer.
int TfrmConfigWizard::DefaultCultureIndex(const QStringList& uiLanguages)
{
    Localizer* loc = Localizer::Instance();
    if (!loc) return 0;
    for (QString lang : uiLanguages) {
        lang.replace(QLatin1Char('_'), QLatin1Char('-'));
        int i = loc->IndexOfCulture(lang);
        if (i < 0) i = loc->IndexOfCulture(lang.section(QLatin1Char('-'), 0, 0));
        if (i >= 0) return i;
    }
    return 0;
}

TfrmConfigWizard::TfrmConfigWizard(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConfigWizard"));
    // The fixed size is why the buttons and radio items below wrap their text instead of widening
    // the dialog.
    setFixedSize(597, 370);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    pnlTop = new QFrame(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setAutoFillBackground(true);
    QPalette top = pnlTop->palette();
    top.setColor(QPalette::Window, QColor(0xCC, 0xE5, 0xFF));
    pnlTop->setPalette(top);
    pnlTop->setFixedHeight(64);
    auto* topLay = new QHBoxLayout(pnlTop);
    imgSetup = new QLabel(pnlTop);
    imgSetup->setObjectName(QStringLiteral("imgSetup"));
    imgSetup->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    txtCaption = new QLabel(pnlTop);
    txtCaption->setObjectName(QStringLiteral("txtCaption"));
    QFont f = txtCaption->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    txtCaption->setFont(f);
    txtCaption->setWordWrap(true);
    topLay->addWidget(imgSetup);
    topLay->addWidget(txtCaption, 1);
    root->addWidget(pnlTop);

    pgcPages = new QStackedWidget(this);
    pgcPages->setObjectName(QStringLiteral("pgcPages"));
    root->addWidget(pgcPages, 1);

    // Start page.
    tsStartup = new QWidget(pgcPages);
    tsStartup->setObjectName(QStringLiteral("tsStartup"));
    {
        auto* lay = new QVBoxLayout(tsStartup);
        lblStartupAdvice = new QLabel(tsStartup);
        lblStartupAdvice->setObjectName(QStringLiteral("lblStartupAdvice"));
        lblStartupAdvice->setWordWrap(true);
        lblStartupAdvice->setTextFormat(Qt::PlainText);
        // Raised buttons that wrap their sentence: plainly clickable, never cut.
        btnInstallNormal = new TChoiceButton(tsStartup);
        btnInstallNormal->setObjectName(QStringLiteral("btnInstallNormal"));
        btnExtendedOptions = new TChoiceButton(tsStartup);
        btnExtendedOptions->setObjectName(QStringLiteral("btnExtendedOptions"));
        lay->setContentsMargins(24, 12, 24, 12);
        lay->setSpacing(10);
        lay->addWidget(lblStartupAdvice);
        lay->addWidget(btnInstallNormal);
        lay->addWidget(btnExtendedOptions);
        lay->addStretch(1);
    }
    pgcPages->addWidget(tsStartup);

    // Extended options.
    tsExtendedOptions = new QWidget(pgcPages);
    tsExtendedOptions->setObjectName(QStringLiteral("tsExtendedOptions"));
    {
        auto* lay = new QVBoxLayout(tsExtendedOptions);
        rgSettingsLocation = new TWizardRadioGroup(tsExtendedOptions);
        rgSettingsLocation->setObjectName(QStringLiteral("rgSettingsLocation"));
        rgSettingsFileType = new TWizardRadioGroup(tsExtendedOptions);
        rgSettingsFileType->setObjectName(QStringLiteral("rgSettingsFileType"));
        // Kept hidden, yet its index is still read in btnFinishClick, and rgSettingsLocationClick
        // still switches it on and off.
        rgSettingsFileType->setVisible(false);
        fraExtOptionsNaviButtons = new TfraNaviButtons(tsExtendedOptions);
        fraExtOptionsNaviButtons->setObjectName(QStringLiteral("fraExtOptionsNaviButtons"));
        lay->addWidget(rgSettingsLocation, 1);
        lay->addWidget(rgSettingsFileType);
        lay->addWidget(fraExtOptionsNaviButtons);
    }
    pgcPages->addWidget(tsExtendedOptions);

    // Common set-up.
    tsCommonSoftwareSetup = new QWidget(pgcPages);
    tsCommonSoftwareSetup->setObjectName(QStringLiteral("tsCommonSoftwareSetup"));
    {
        auto* lay = new QGridLayout(tsCommonSoftwareSetup);
        lblDataDirectory = new QLabel(tsCommonSoftwareSetup);
        lblDataDirectory->setWordWrap(true);
        edtDataDirectory = new TFolderEdit(tsCommonSoftwareSetup);
        edtDataDirectory->setObjectName(QStringLiteral("edtDataDirectory"));
        lblConfigDirectory = new QLabel(tsCommonSoftwareSetup);
        lblConfigDirectory->setWordWrap(true);
        edtConfigDirectory = new TFolderEdit(tsCommonSoftwareSetup);
        edtConfigDirectory->setObjectName(QStringLiteral("edtConfigDirectory"));
        lblLanguage = new QLabel(tsCommonSoftwareSetup);
        edtLanguage = new QComboBox(tsCommonSoftwareSetup);
        edtLanguage->setObjectName(QStringLiteral("edtLanguage"));
        edtLanguage->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        lblLanguage->setBuddy(edtLanguage);
        rgUnit = new TWizardRadioGroup(tsCommonSoftwareSetup);
        rgUnit->setObjectName(QStringLiteral("rgUnit"));
        btnCommonBack = new QPushButton(tsCommonSoftwareSetup);
        btnCommonBack->setObjectName(QStringLiteral("btnCommonBack"));
        btnFinish = new QPushButton(tsCommonSoftwareSetup);
        btnFinish->setObjectName(QStringLiteral("btnFinish"));
        btnFinish->setDefault(true);
        lay->addWidget(lblDataDirectory, 0, 0, 1, 3);
        lay->addWidget(edtDataDirectory, 1, 0, 1, 3);
        lay->addWidget(lblConfigDirectory, 2, 0, 1, 3);
        lay->addWidget(edtConfigDirectory, 3, 0, 1, 3);
        // The language box stands on its label's line, the units beside them.
        auto* language = new QHBoxLayout;
        language->addWidget(lblLanguage, 0, Qt::AlignVCenter);
        language->addWidget(edtLanguage, 0, Qt::AlignVCenter);
        language->addStretch(1);
        lay->addLayout(language, 4, 0, 1, 2, Qt::AlignTop);
        lay->addWidget(rgUnit, 4, 2, Qt::AlignTop);
        lay->setRowStretch(5, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(btnCommonBack);
        buttons->addStretch(1);
        buttons->addWidget(btnFinish);
        lay->addLayout(buttons, 6, 0, 1, 3);
        lay->setColumnStretch(1, 1);
    }
    pgcPages->addWidget(tsCommonSoftwareSetup);

    // Texts come first because SetItems creates the radio buttons; the SetItemIndex calls below
    // would do nothing on empty groups.
    retranslate();
    // Defaults: item 5 (registry for this user), item 1 (INI files), item 0 (SI units).
    rgSettingsLocation->SetItemIndex(5);
    rgSettingsFileType->SetItemIndex(1);
    rgUnit->SetItemIndex(0);
    // Called once by hand so that the file-type group's enabled state matches the default location
    // before any click.
    rgSettingsLocationClick();

    // Connected only after the defaults are set, so setting them here triggers no handler.
    connect(btnInstallNormal, &QPushButton::clicked, this, &TfrmConfigWizard::btnInstallNormalClick);
    connect(btnExtendedOptions, &QPushButton::clicked, this, &TfrmConfigWizard::btnExtendedOptionsClick);
    connect(fraExtOptionsNaviButtons->btnNext, &QPushButton::clicked, this,
            &TfrmConfigWizard::fraExtOptionsNaviButtonsbtnNextClick);
    connect(fraExtOptionsNaviButtons->btnPrevious, &QPushButton::clicked, this,
            &TfrmConfigWizard::fraExtOptionsNaviButtonsbtnPreviousClick);
    connect(rgSettingsLocation, &TWizardRadioGroup::itemClicked, this, &TfrmConfigWizard::rgSettingsLocationClick);
    connect(btnFinish, &QPushButton::clicked, this, &TfrmConfigWizard::btnFinishClick);
    connect(btnCommonBack, &QPushButton::clicked, this, &TfrmConfigWizard::btnCommonBackClick);
    connect(edtLanguage, qOverload<int>(&QComboBox::currentIndexChanged), this, &TfrmConfigWizard::edtLanguageChange);
}

TfrmConfigWizard::~TfrmConfigWizard() = default;

// Sets every visible text; runs on LanguageChange too. SetItems keeps each group's selection
// across the rebuild.
void TfrmConfigWizard::retranslate()
{
    setWindowTitle(Tr("Initial setup wizard"));
    lblStartupAdvice->setText(Tr("This assistant will guide you through the configuration of Corvantilex on your computer.\r\n\r\nPlease choose how do you want to use the software:"));
    btnInstallNormal->setText(Tr("Follow Microsoft's recommendations regarding best places for user configuration and data."));
    btnExtendedOptions->setText(Tr("Extended options for experienced users."));
    rgSettingsLocation->setTitle(Tr("Where shall configuraton data be saved?"));
    rgSettingsLocation->SetItems({
        Tr("Nowhere, the settings shall only belong to this session."),
        Tr("Portable in the directory of this program. The program needs write access in this directory."),
        Tr("Local in the application directory of this user and computer."),
        Tr("In the roaming section of the application directory of this user."),
        Tr("For all users of this computer (requires administrator privileges)."),
        Tr("In the Registry for this user."),
        Tr("In the Registry for all users of this computer (requires administrator privileges)."),
    });
    rgSettingsFileType->setTitle(Tr("File format for saving of configuration data"));
    rgSettingsFileType->SetItems({
        Tr("XML files (text files)"),
        Tr("INI files (text files)"),
        Tr("proprietary format (fast but not editable by hand)"),
    });
    fraExtOptionsNaviButtons->btnPrevious->setText(Tr("Previous"));
    fraExtOptionsNaviButtons->btnNext->setText(Tr("Next"));
    lblDataDirectory->setText(Tr("Path of the directory where the measurement data shall be stored:"));
    lblConfigDirectory->setText(Tr("Path of the directory where loadable config files shall be stored:"));
    lblLanguage->setText(Tr("Choose your language:"));
    rgUnit->setTitle(Tr("System of units"));
    rgUnit->SetItems({Tr("SI"), Tr("USCS")});
    btnCommonBack->setText(Tr("Back"));
    btnFinish->setText(Tr("Finish"));
    // The welcome caption is shown only until a page has been shown; after that the current page's
    // caption is repeated in the new language.
    txtCaption->setText(m_pageShown ? pageCaption(pgcPages->currentWidget())
                                    : Tr("Welcome to the initial configuration of Corvantilex"));
}

void TfrmConfigWizard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

QString TfrmConfigWizard::pageCaption(QWidget* page) const
{
    if (page == tsStartup) return Tr("Welcome to the inital setup of Corvantilex");
    if (page == tsExtendedOptions) return Tr("Assistant for extended options");
    if (page == tsCommonSoftwareSetup) return Tr("Input information that is required for regular operation");
    return QString();
}

// Setting m_pageShown makes later retranslations show the page's caption instead of the welcome
// text.
void TfrmConfigWizard::ShowPage(QWidget* page)
{
    pgcPages->setCurrentWidget(page);
    m_pageShown = true;
    txtCaption->setText(pageCaption(page));
}

void TfrmConfigWizard::fillCultures()
{
    // The blocker stops clear() and addItems() from firing edtLanguageChange, which would switch
    // the Localizer's culture while the list is being refilled. With no culture titles, a single
    // "English" item is offered.
    const QSignalBlocker quiet(edtLanguage);
    edtLanguage->clear();
    Localizer* loc = Localizer::Instance();
    const QStringList titles = loc ? loc->CultureTitles() : QStringList();
    edtLanguage->addItems(titles.isEmpty() ? QStringList{QStringLiteral("English")} : titles);
}

void TfrmConfigWizard::edtLanguageChange(int index)
{
    // The wizard speaks the language chosen in it at once.
    Localizer* loc = Localizer::Instance();
    // Switches only when the index differs from the active culture. An empty box (-1) switches
    // nothing.
    if (loc && index >= 0 && index != loc->CultureIndex()) loc->SetCultureIndex(index);
}

// Must run before exec. On a first start the system's UI language is guessed and written to the
// config at once. On a re-run the stored language (0 when out of range) and the stored location
// are shown.
void TfrmConfigWizard::Prepare(TAppConfig& AConfig)
{
    FConfig = &AConfig;
    FConfigType = cftAuto;
    m_closing = false;
    ShowPage(tsStartup);
    fillCultures();
    int index = 0;
    if (FConfig->FirstStart()) {
        index = DefaultCultureIndex(QLocale::system().uiLanguages());
        // A guess beyond the listed items, for example when only the fallback "English" item
        // exists, falls back to 0.
        if (index >= edtLanguage->count()) index = 0;
        FConfig->SetLanguage(index);
    } else {
        index = FConfig->Language();
        if (index < 0 || index >= edtLanguage->count()) index = 0;
        // A re-run starts from the settings in force, so that changing one
        // of them keeps the others.
        for (int item = 0; item < rgSettingsLocation->Count(); ++item)
            if (LocationOfItem(item) == FConfig->Location().Location()) rgSettingsLocation->SetItemIndex(item);
        rgSettingsLocationClick();
    }
    // Unit 1 is USCS, following rgUnit's item order; any other stored value shows SI.
    rgUnit->SetItemIndex(FConfig->SystemOfUnits() == 1 ? 1 : 0);
    {
        const QSignalBlocker quiet(edtLanguage);
        // Set silently and then handed to edtLanguageChange directly, so the Localizer follows
        // even when the box already showed this index and no signal would fire.
        edtLanguage->setCurrentIndex(index);
    }
    edtLanguageChange(index);
}

void TfrmConfigWizard::ProposeFolders()
{
    // On a first start, or before Prepare, TAppConfig's proposed folders are used. On a re-run the
    // stored folders are used, and a proposal only where a stored folder is empty.
    const bool rerun = FConfig && !FConfig->FirstStart();
    const QString data = rerun ? FConfig->DataDirectory() : QString();
    const QString conf = rerun ? FConfig->ConfigDirectory() : QString();
    edtDataDirectory->SetText(data.isEmpty() ? TAppConfig::WizardDataDirectory() : data);
    edtConfigDirectory->SetText(conf.isEmpty() ? TAppConfig::WizardConfigDirectory() : conf);
}

int TfrmConfigWizard::ShowModal(TAppConfig& AConfig)
{
    Prepare(AConfig);
    return exec();
}

// Each start button calls ProposeFolders, which overwrites whatever was typed in the folder fields
// before.
void TfrmConfigWizard::btnInstallNormalClick()
{
    ShowPage(tsCommonSoftwareSetup);
    FConfigType = cftAuto;
    ProposeFolders();
}

void TfrmConfigWizard::btnExtendedOptionsClick()
{
    ShowPage(tsExtendedOptions);
    FConfigType = cftExtended;
    ProposeFolders();
}

void TfrmConfigWizard::fraExtOptionsNaviButtonsbtnNextClick() { ShowPage(tsCommonSoftwareSetup); }

void TfrmConfigWizard::fraExtOptionsNaviButtonsbtnPreviousClick() { ShowPage(tsStartup); }

void TfrmConfigWizard::btnCommonBackClick()
{
    // The path stays as chosen until another start button is pressed.
    ShowPage(FConfigType == cftExtended ? tsExtendedOptions : tsStartup);
}

void TfrmConfigWizard::rgSettingsLocationClick()
{
    // File formats apply only to file locations, so the group is disabled for the session and
    // registry choices.
    rgSettingsFileType->setEnabled(IsFileLocation(LocationOfItem(rgSettingsLocation->ItemIndex())));
}

void TfrmConfigWizard::btnFinishClick()
{
    // Finish before Prepare has no config to write to and does nothing.
    if (!FConfig) return;
    TConfigWizardAnswers a;
    a.Path = FConfigType;
    a.Location = LocationOfItem(rgSettingsLocation->ItemIndex());
    a.LocationType = LocationTypeOfItem(rgSettingsFileType->ItemIndex());
    // Taken as typed: a blank at either end is part of a folder name here.
    a.DataDirectory = edtDataDirectory->Text();
    a.ConfigDirectory = edtConfigDirectory->Text();
    // An empty language box (-1) is stored as language 0.
    a.Language = edtLanguage->currentIndex() < 0 ? 0 : edtLanguage->currentIndex();
    a.SystemOfUnits = rgUnit->ItemIndex() == 1 ? 1 : 0;

    QString reason;
    // CheckWizardAnswers fills reason when it refuses; the warning is shown and the user stays on
    // this page to correct the input.
    if (!FConfig->CheckWizardAnswers(a, reason)) {
        GetPrompts().MessageDlg(reason, TMsgDlgType::mtWarning, mbOK, mbOK);
        return;
    }
    // The main window follows the new units and language only once the
    // settings stand where the user wants them. When they cannot be
    // stored there, the failure has been shown and the wizard stays open
    // with everything as it was, so the user can choose another place.
    try {
        if (!FConfig->StoreWizardAnswers(a)) return;
        const TWizardMainWindow* shown = FConfig->WizardMainWindow();
        // The window hooks are optional: each is checked before it is called, and units and
        // language are applied only while the main window is visible.
        if (shown && shown->Visible && shown->Visible()) {
            if (shown->ActualPhysicalUnits) SetPhysicalUnits(Byte(FConfig->SystemOfUnits()), *shown->ActualPhysicalUnits);
            if (shown->RefreshUnits) shown->RefreshUnits();
            if (Localizer* loc = Localizer::Instance()) loc->SetCultureIndex(FConfig->Language());
        }
    } catch (const std::exception& e) {
        // The step ends before the wizard counts as finished; it stays open.
        GetPrompts().MessageDlg(QString::fromStdString(e.what()), TMsgDlgType::mtError, mbOK, mbOK);
        return;
    }
    // cftFinished lets FormCloseQuery pass without asking, and m_closing makes reject and
    // closeEvent return early while done() closes the dialog.
    FConfigType = cftFinished;
    m_closing = true;
    done(mrOk);
}

// True when the wizard may close. Only Yes continues; No, Cancel and a CancelWizard that throws
// all keep the wizard open.
bool TfrmConfigWizard::FormCloseQuery()
{
    if (FConfigType == cftFinished) return true;
    const int answer = GetPrompts().MessageDlg(
        Tr("Do you really want to abort the configuration?\r\n\r\nIn this case, default settings will be loaded that apply only for this session. The settings will not be saved and at the next start this dialog will be shown once more!"),
        TMsgDlgType::mtWarning, mbYes | mbNo | mbCancel, mbNone, Tr("Cancel the configuration?"));
    if (answer != mrYes) return false;
    if (FConfig) {
        try {
            FConfig->CancelWizard();
        } catch (const std::exception& e) {
            GetPrompts().MessageDlg(QString::fromStdString(e.what()), TMsgDlgType::mtError, mbOK, mbOK);
            return false;
        }
        // The language tried in the wizard goes with it.
        if (Localizer* loc = Localizer::Instance(); loc && loc->CultureIndex() != FConfig->Language())
            loc->SetCultureIndex(FConfig->Language());
    }
    return true;
}

// Escape and the dialog's cancel come here. m_closing prevents a second confirmation when a close
// is already under way.
void TfrmConfigWizard::reject()
{
    if (m_closing) return;
    if (FormCloseQuery()) {
        m_closing = true;
        done(mrCancel);
    }
}

void TfrmConfigWizard::closeEvent(QCloseEvent* event)
{
    // A close that arrives after done() has hidden the dialog, or while it is closing, is accepted
    // without asking.
    if (m_closing || !isVisible()) {
        event->accept();
        return;
    }
    if (FormCloseQuery()) {
        m_closing = true;
        // m_closing is set first so that the reject or close events done() may cause return
        // without asking again.
        QDialog::done(mrCancel);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---------------------------------------------------------------- installation

namespace {
class DialogWizardRunner : public TConfigWizardRunner {
public:
    int Run(TAppConfig& config) override
    {
        // A new window for every run; it goes when the run ends.
        auto w = std::make_unique<TfrmConfigWizard>();
        return w->ShowModal(config);
    }
};
}  // namespace

void InstallConfigWindows()
{
    // The runner is static, so the pointer handed to SetConfigWizardRunner stays valid for the
    // whole program.
    static DialogWizardRunner runner;
    SetConfigWizardRunner(&runner);
    // Configuration errors are shown through the error window's ShowErrorWin.
    SetConfigErrorWindow(&TfrmKqConfigUtilsErrorWin::ShowErrorWin);
}
