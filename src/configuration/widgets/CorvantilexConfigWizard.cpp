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
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

QPointer<TfrmConfigWizard> frmConfigWizard;

namespace {
TConfigWizardMainWindow g_mainWindow;

// rgSettingsLocation's items in order; the executable itself is not offered.
constexpr TConfigLocation kLocationItems[7] = {cloSession,        cloAppDir,          cloLocalAppData,    cloRoamingAppData,
                                               cloAllUserAppData, cloRegistryCurUser, cloRegistryAllUsers};
constexpr TConfigLocationType kTypeItems[3] = {cltXmlFile, cltIniFile, cltFileStream};
}  // namespace

void SetConfigWizardMainWindow(const TConfigWizardMainWindow& hooks) { g_mainWindow = hooks; }

// ---------------------------------------------------------------- helpers

TWizardRadioGroup::TWizardRadioGroup(QWidget* parent) : QGroupBox(parent), m_group(new QButtonGroup(this))
{
    new QVBoxLayout(this);
    connect(m_group, &QButtonGroup::idClicked, this, &TWizardRadioGroup::itemClicked);
}

void TWizardRadioGroup::SetItems(const QStringList& items)
{
    const int keep = ItemIndex();
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* rb = new QRadioButton(items[i], this);
        m_group->addButton(rb, i);
        layout()->addWidget(rb);
    }
    SetItemIndex(keep);
}

QStringList TWizardRadioGroup::Items() const
{
    QStringList s;
    for (int i = 0; i < Count(); ++i) s << m_group->button(i)->text();
    return s;
}

int TWizardRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void TWizardRadioGroup::SetItemIndex(int index)
{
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
    return item >= 0 && item < 7 ? kLocationItems[item] : cloRegistryCurUser;
}

TConfigLocationType TfrmConfigWizard::LocationTypeOfItem(int item)
{
    return item >= 0 && item < 3 ? kTypeItems[item] : cltIniFile;
}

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
        btnInstallNormal = new QPushButton(tsStartup);
        btnInstallNormal->setObjectName(QStringLiteral("btnInstallNormal"));
        btnInstallNormal->setFlat(true);
        btnInstallNormal->setMinimumHeight(56);
        btnExtendedOptions = new QPushButton(tsStartup);
        btnExtendedOptions->setObjectName(QStringLiteral("btnExtendedOptions"));
        btnExtendedOptions->setFlat(true);
        btnExtendedOptions->setMinimumHeight(56);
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
        edtDataDirectory = new TFolderEdit(tsCommonSoftwareSetup);
        edtDataDirectory->setObjectName(QStringLiteral("edtDataDirectory"));
        lblConfigDirectory = new QLabel(tsCommonSoftwareSetup);
        edtConfigDirectory = new TFolderEdit(tsCommonSoftwareSetup);
        edtConfigDirectory->setObjectName(QStringLiteral("edtConfigDirectory"));
        lblLanguage = new QLabel(tsCommonSoftwareSetup);
        edtLanguage = new QComboBox(tsCommonSoftwareSetup);
        edtLanguage->setObjectName(QStringLiteral("edtLanguage"));
        rgUnit = new TWizardRadioGroup(tsCommonSoftwareSetup);
        rgUnit->setObjectName(QStringLiteral("rgUnit"));
        btnFinish = new QPushButton(tsCommonSoftwareSetup);
        btnFinish->setObjectName(QStringLiteral("btnFinish"));
        lay->addWidget(lblDataDirectory, 0, 0, 1, 2);
        lay->addWidget(edtDataDirectory, 1, 0, 1, 2);
        lay->addWidget(lblConfigDirectory, 2, 0, 1, 2);
        lay->addWidget(edtConfigDirectory, 3, 0, 1, 2);
        lay->addWidget(lblLanguage, 4, 0);
        lay->addWidget(edtLanguage, 5, 0);
        lay->addWidget(rgUnit, 4, 1, 2, 1);
        lay->setRowStretch(6, 1);
        lay->addWidget(btnFinish, 7, 1, Qt::AlignRight);
    }
    pgcPages->addWidget(tsCommonSoftwareSetup);

    retranslate();
    rgSettingsLocation->SetItemIndex(5);
    rgSettingsFileType->SetItemIndex(1);
    rgUnit->SetItemIndex(0);
    rgSettingsLocationClick();

    connect(btnInstallNormal, &QPushButton::clicked, this, &TfrmConfigWizard::btnInstallNormalClick);
    connect(btnExtendedOptions, &QPushButton::clicked, this, &TfrmConfigWizard::btnExtendedOptionsClick);
    connect(fraExtOptionsNaviButtons->btnNext, &QPushButton::clicked, this,
            &TfrmConfigWizard::fraExtOptionsNaviButtonsbtnNextClick);
    connect(fraExtOptionsNaviButtons->btnPrevious, &QPushButton::clicked, this,
            &TfrmConfigWizard::fraExtOptionsNaviButtonsbtnPreviousClick);
    connect(rgSettingsLocation, &TWizardRadioGroup::itemClicked, this, &TfrmConfigWizard::rgSettingsLocationClick);
    connect(btnFinish, &QPushButton::clicked, this, &TfrmConfigWizard::btnFinishClick);
}

TfrmConfigWizard::~TfrmConfigWizard() = default;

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
    btnFinish->setText(Tr("Finish"));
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

void TfrmConfigWizard::ShowPage(QWidget* page)
{
    pgcPages->setCurrentWidget(page);
    m_pageShown = true;
    txtCaption->setText(pageCaption(page));
}

void TfrmConfigWizard::fillCultures()
{
    edtLanguage->clear();
    Localizer* loc = Localizer::Instance();
    const QStringList titles = loc ? loc->CultureTitles() : QStringList();
    edtLanguage->addItems(titles.isEmpty() ? QStringList{QStringLiteral("English")} : titles);
}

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
        if (index >= edtLanguage->count()) index = 0;
        FConfig->SetLanguage(index);
    } else {
        index = FConfig->Language();
        if (index < 0 || index >= edtLanguage->count()) index = 0;
    }
    edtLanguage->setCurrentIndex(index);
}

int TfrmConfigWizard::ShowModal(TAppConfig& AConfig)
{
    Prepare(AConfig);
    return exec();
}

void TfrmConfigWizard::btnInstallNormalClick()
{
    ShowPage(tsCommonSoftwareSetup);
    FConfigType = cftAuto;
    edtDataDirectory->SetText(TAppConfig::WizardDataDirectory());
    edtConfigDirectory->SetText(TAppConfig::WizardConfigDirectory());
}

void TfrmConfigWizard::btnExtendedOptionsClick()
{
    ShowPage(tsExtendedOptions);
    FConfigType = cftExtended;
    edtDataDirectory->SetText(TAppConfig::WizardDataDirectory());
    edtConfigDirectory->SetText(TAppConfig::WizardConfigDirectory());
}

void TfrmConfigWizard::fraExtOptionsNaviButtonsbtnNextClick() { ShowPage(tsCommonSoftwareSetup); }

void TfrmConfigWizard::fraExtOptionsNaviButtonsbtnPreviousClick() { ShowPage(tsStartup); }

void TfrmConfigWizard::rgSettingsLocationClick()
{
    rgSettingsFileType->setEnabled(IsFileLocation(LocationOfItem(rgSettingsLocation->ItemIndex())));
}

void TfrmConfigWizard::btnFinishClick()
{
    if (!FConfig) return;
    TConfigWizardAnswers a;
    a.Path = FConfigType;
    a.Location = LocationOfItem(rgSettingsLocation->ItemIndex());
    a.LocationType = LocationTypeOfItem(rgSettingsFileType->ItemIndex());
    a.DataDirectory = edtDataDirectory->Text().trimmed();
    a.ConfigDirectory = edtConfigDirectory->Text().trimmed();
    a.Language = edtLanguage->currentIndex() < 0 ? 0 : edtLanguage->currentIndex();
    a.SystemOfUnits = rgUnit->ItemIndex() == 1 ? 1 : 0;

    QString reason;
    if (!FConfig->CheckWizardAnswers(a, reason)) {
        GetPrompts().MessageDlg(reason, TMsgDlgType::mtWarning, mbOK, mbOK);
        return;
    }
    try {
        FConfig->ApplyWizardAnswers(a);
        if (g_mainWindow.window && g_mainWindow.window->isVisible()) {
            if (g_mainWindow.actualPhysicalUnits)
                SetPhysicalUnits(Byte(FConfig->SystemOfUnits()), *g_mainWindow.actualPhysicalUnits);
            if (g_mainWindow.refreshUnits) g_mainWindow.refreshUnits();
            if (Localizer* loc = Localizer::Instance()) loc->SetCultureIndex(FConfig->Language());
        }
        FConfig->MoveSettingsForWizard(a);
    } catch (const std::exception& e) {
        // The step ends before the wizard counts as finished; it stays open.
        GetPrompts().MessageDlg(QString::fromStdString(e.what()), TMsgDlgType::mtError, mbOK, mbOK);
        return;
    }
    FConfigType = cftFinished;
    m_closing = true;
    done(mrOk);
}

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
    }
    return true;
}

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
    if (m_closing || !isVisible()) {
        event->accept();
        return;
    }
    if (FormCloseQuery()) {
        m_closing = true;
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
        frmConfigWizard = w.get();
        return w->ShowModal(config);
    }
};
}  // namespace

void InstallConfigWindows()
{
    static DialogWizardRunner runner;
    SetConfigWizardRunner(&runner);
    SetConfigErrorWindow(&TfrmKqConfigUtilsErrorWin::ShowErrorWin);
}
