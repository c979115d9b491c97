/*
 * Loads and saves the program's twelve settings through any access manager and drives the
 * first-run wizard. ReadSettings and WriteSettings serve the INI and registry stores alike,
 * handling "Connectivity" before "General"; the stream form carries the same twelve values as
 * plain strings in kStreamKeys order. A wizard run first records the values and the location it
 * starts from, then hands the object to the installed runner, or cancels at once when none is set.
 * The runner is one file-wide pointer that this code never owns or deletes.
 */
#include "CorvantilexConfig.h"

#include "Localizer.h"
#include "SpecialFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Set through SetConfigWizardRunner; while it is null, RunConfigWizard goes straight to
// CancelWizard.
TConfigWizardRunner* g_runner = nullptr;

constexpr const char* kConnectivity = "Connectivity";
constexpr const char* kGeneral = "General";

// The settings stream's strings: section and key of each, in stream order.
struct StreamKey {
    const char* section;
    const char* key;
};
// The position in this table is what LoadFromStream uses to choose the field and to treat indices
// 2 to 6 as integers, so it must keep the order of SaveToStream's list.
constexpr StreamKey kStreamKeys[12] = {
    {kConnectivity, "ZrsIp"},  {kConnectivity, "ZrsPort"},     {kConnectivity, "HideRemoteDevices"},
    {kGeneral, "Language"},    {kGeneral, "SystemOfUnits"},    {kGeneral, "LegacyOn"},
    {kGeneral, "Complexity"},  {kGeneral, "DataDirectory"},    {kGeneral, "ConfigDirectory"},
    {kGeneral, "Template"},    {kGeneral, "IcalDirectory"},    {kGeneral, "ReportDirectory"},
};

// Only a forward slash counts as a separator: "D:/meas" becomes "D:/meas/", "D:/meas/" stays as it
// is, and a path ending in a backslash still gets a '/' added.
QString withTrailingSeparator(const QString& p)
{
    return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}
}  // namespace

void SetConfigWizardRunner(TConfigWizardRunner* runner) { g_runner = runner; }
TConfigWizardRunner* GetConfigWizardRunner() { return g_runner; }

const QString TAppConfig::SectionMessage = QStringLiteral(
    "An error occured while loading the settings!\r\n\r\nCannot open section\r\n\r\n%s\r\n\r\nin configuration file!");
const QString TAppConfig::KeyMessage = QStringLiteral(
    "An error occured while loading the settings!\r\n\r\nCannot find section\r\n\r\n%s\r\n\r\n, key\r\n\r\n%s\r\n\r\nin the "
    "configuration file!");

void TAppConfig::GetAppIdentity(QString& company, QString& product, QString& version) const
{
    company = QStringLiteral("Tovek");
    product = QStringLiteral("Corvantilex");
    version = QStringLiteral("8");
}

// Each section is read only if it opens. When "Connectivity" fails, "General" is still tried; when
// "General" fails, the method returns. Any field not read keeps its previous value.
void TAppConfig::ReadSettings(TCustomAccessManager& access)
{
    TCustomAccessManager* am = &access;
    const QString con = QString::fromLatin1(kConnectivity);
    const QString gen = QString::fromLatin1(kGeneral);
    if (am->InitReadLocation(con, SectionMessage)) {
        m_v.FZrsIp = am->ReadString(QStringLiteral("ZrsIp"), KeyMessage);
        m_v.FZrsPort = am->ReadString(QStringLiteral("ZrsPort"), KeyMessage);
        // Any nonzero integer counts as true, which matches the 1 or 0 that WriteSettings stores.
        m_v.FHideRemoteDevices = am->ReadInteger(QStringLiteral("HideRemoteDevices"), KeyMessage) != 0;
    }
    if (!am->InitReadLocation(gen, SectionMessage)) return;
    m_v.FLanguage = am->ReadInteger(QStringLiteral("Language"), KeyMessage);
    m_v.FSystemOfUnits = am->ReadInteger(QStringLiteral("SystemOfUnits"), KeyMessage);
    m_v.FLegacyOn = am->ReadInteger(QStringLiteral("LegacyOn"), KeyMessage);
    m_v.FComplexity = am->ReadInteger(QStringLiteral("Complexity"), KeyMessage);
    m_v.FDataDirectory = am->ReadString(QStringLiteral("DataDirectory"), KeyMessage);
    m_v.FConfigDirectory = am->ReadString(QStringLiteral("ConfigDirectory"), KeyMessage);
    m_v.FTemplate = am->ReadString(QStringLiteral("Template"), KeyMessage);
    m_v.FIcalDirectory = am->ReadString(QStringLiteral("IcalDirectory"), KeyMessage);
    m_v.FReportDirectory = am->ReadString(QStringLiteral("ReportDirectory"), KeyMessage);
}

// Uses the same sections and order as ReadSettings. A section that cannot be opened for writing is
// skipped, and the other one is still written.
void TAppConfig::WriteSettings(TCustomAccessManager& access)
{
    TCustomAccessManager* am = &access;
    if (am->InitWriteLocation(QString::fromLatin1(kConnectivity), SectionMessage)) {
        am->WriteString(QStringLiteral("ZrsIp"), m_v.FZrsIp);
        am->WriteString(QStringLiteral("ZrsPort"), m_v.FZrsPort);
        am->WriteInteger(QStringLiteral("HideRemoteDevices"), m_v.FHideRemoteDevices ? 1 : 0);
    }
    if (!am->InitWriteLocation(QString::fromLatin1(kGeneral), SectionMessage)) return;
    am->WriteInteger(QStringLiteral("Language"), m_v.FLanguage);
    am->WriteInteger(QStringLiteral("SystemOfUnits"), m_v.FSystemOfUnits);
    am->WriteInteger(QStringLiteral("LegacyOn"), m_v.FLegacyOn);
    am->WriteInteger(QStringLiteral("Complexity"), m_v.FComplexity);
    am->WriteString(QStringLiteral("DataDirectory"), m_v.FDataDirectory);
    am->WriteString(QStringLiteral("ConfigDirectory"), m_v.FConfigDirectory);
    am->WriteString(QStringLiteral("Template"), m_v.FTemplate);
    am->WriteString(QStringLiteral("IcalDirectory"), m_v.FIcalDirectory);
    am->WriteString(QStringLiteral("ReportDirectory"), m_v.FReportDirectory);
}

// The registry parent path is ignored. Both kinds of store go through the shared read and write
// code, so they hold the same keys.
void TAppConfig::SaveToIni(TINIAccessManager& ini) { WriteSettings(ini); }
void TAppConfig::SaveToRegistry(TRegAccessManager& reg, const QString&) { WriteSettings(reg); }
void TAppConfig::LoadFromIni(TINIAccessManager& ini) { ReadSettings(ini); }
void TAppConfig::LoadFromRegistry(TRegAccessManager& reg, const QString&) { ReadSettings(reg); }

void TAppConfig::SaveToStream(TConfigStream& stream)
{
    // The order of these entries must match kStreamKeys. The bool goes out as "1" or "0" so the
    // integer check in LoadFromStream accepts it.
    const QStringList s = {m_v.FZrsIp,
                           m_v.FZrsPort,
                           m_v.FHideRemoteDevices ? QStringLiteral("1") : QStringLiteral("0"),
                           QString::number(m_v.FLanguage),
                           QString::number(m_v.FSystemOfUnits),
                           QString::number(m_v.FLegacyOn),
                           QString::number(m_v.FComplexity),
                           m_v.FDataDirectory,
                           m_v.FConfigDirectory,
                           m_v.FTemplate,
                           m_v.FIcalDirectory,
                           m_v.FReportDirectory};
    for (const QString& v : s) WriteStreamString(stream, v);
}

void TAppConfig::LoadFromStream(TConfigStream& stream)
{
    // Reads exactly one string per table entry, in table order. The first string that is missing
    // or is not a number where one is needed raises an exception naming that entry's section and
    // key, which fill the two %s places of KeyMessage.
    for (int i = 0; i < 12; ++i) {
        const QString section = QString::fromLatin1(kStreamKeys[i].section);
        const QString key = QString::fromLatin1(kStreamKeys[i].key);
        bool ok = false;
        const QString text = ReadStreamString(stream, &ok);
        if (!ok) throw ELoadConfigException(FormatConfigMessage(KeyMessage, {section, key}));
        int n = 0;
        // Indices 2 to 6 are HideRemoteDevices, Language, SystemOfUnits, LegacyOn and Complexity.
        // For example, the text "1" at index 2 gives n = 1 and so true. All other strings, even
        // empty ones, are taken as they are.
        const bool isNumber = i >= 2 && i <= 6;
        if (isNumber && !ConfigText::ToInteger(text, n))
            throw ELoadConfigException(FormatConfigMessage(KeyMessage, {section, key}));
        switch (i) {
        case 0: m_v.FZrsIp = text; break;
        case 1: m_v.FZrsPort = text; break;
        case 2: m_v.FHideRemoteDevices = n != 0; break;
        case 3: m_v.FLanguage = n; break;
        case 4: m_v.FSystemOfUnits = n; break;
        case 5: m_v.FLegacyOn = n; break;
        case 6: m_v.FComplexity = n; break;
        case 7: m_v.FDataDirectory = text; break;
        case 8: m_v.FConfigDirectory = text; break;
        case 9: m_v.FTemplate = text; break;
        case 10: m_v.FIcalDirectory = text; break;
        case 11: m_v.FReportDirectory = text; break;
        }
    }
}

QString TAppConfig::StandardDataDirectory()
{
    return SpecialFolders::Get(TSpecialFolder::sfUserDocuments) + QStringLiteral("/Tovek/Data");
}

QString TAppConfig::WizardDataDirectory() { return StandardDataDirectory(); }

QString TAppConfig::WizardConfigDirectory()
{
    return SpecialFolders::Get(TSpecialFolder::sfUserDocuments) + QStringLiteral("/Tovek/Conf");
}

void TAppConfig::ApplyStandardSettings()
{
    m_v.FSystemOfUnits = 0;
    // The path is assigned before the folder is created, so when creation fails FDataDirectory
    // already holds the standard path while the language is still the old one.
    m_v.FDataDirectory = StandardDataDirectory();
    if (!QDir().mkpath(m_v.FDataDirectory)) throw EInOutError("Cannot create the output directory. Check permissions!");
    m_v.FLanguage = 0;
}

void TAppConfig::RunConfigWizard(bool FirstStart)
{
    // m_firstStart also decides how ApplyWizardAnswers and CancelWizard behave. The snapshot taken
    // here is what CancelWizard restores after a re-run.
    m_firstStart = FirstStart;
    m_beforeWizard = m_v;
    m_locationBeforeWizard = Location().Location();
    m_typeBeforeWizard = Location().InternalLocationType();
    if (g_runner)
        g_runner->Run(*this);
    else
        CancelWizard();
}

void TAppConfig::RerunConfigWizard(const TWizardMainWindow& mainWindow)
{
    m_wizardMainWindow = &mainWindow;
    // This guard clears the pointer when the method leaves, even by an exception, so
    // WizardMainWindow() is non-null only while a re-run is in progress.
    struct Reset {
        const TWizardMainWindow*& p;
        ~Reset() { p = nullptr; }
    } reset{m_wizardMainWindow};
    RunConfigWizard(false);
}

bool TAppConfig::CheckWizardAnswers(const TConfigWizardAnswers& a, QString& reason) const
{
    // Trimming is used only to test for emptiness; mkpath gets the text as typed. The checks run
    // in order and the first failure supplies the reason. The configuration folder is never
    // created here.
    if (a.DataDirectory.trimmed().isEmpty()) {
        reason = Tr("Please enter the directory for the measurement data.");
        return false;
    }
    if (a.ConfigDirectory.trimmed().isEmpty()) {
        reason = Tr("Please enter the directory for the configuration files.");
        return false;
    }
    if (!QDir().mkpath(a.DataDirectory)) {
        reason = Tr("The directory %s cannot be created. Check permissions!").replace(QStringLiteral("%s"), a.DataDirectory);
        return false;
    }
    return true;
}

void TAppConfig::ApplyWizardAnswers(const TConfigWizardAnswers& a)
{
    // A re-run keeps a template of the user's own (the program's own ones
    // are named "tmp-report..."), and the iCal and report folders as long
    // as the data folder stays.
    const bool rerun = !m_firstStart;
    // For example, on a re-run with the old data folder "D:/m" and the answer "D:/m", an iCal
    // folder of "D:/m/cal/" is kept; with the answer "E:/x" it becomes "E:/x/". On a first start
    // sameData and ownTemplate are always false, so the template and both folders are replaced.
    const bool sameData = rerun && a.DataDirectory == m_v.FDataDirectory;
    const bool ownTemplate =
        rerun && !m_v.FTemplate.isEmpty() && !QFileInfo(m_v.FTemplate).fileName().startsWith(QLatin1String("tmp-report"));
    m_v.FDataDirectory = a.DataDirectory;
    m_v.FConfigDirectory = a.ConfigDirectory;
    if (!ownTemplate) m_v.FTemplate = SpecialFolders::ExeDir() + QStringLiteral("/Templates/tmp-report.xlsx");
    if (!sameData || m_v.FIcalDirectory.isEmpty()) m_v.FIcalDirectory = withTrailingSeparator(a.DataDirectory);
    if (!sameData || m_v.FReportDirectory.isEmpty()) m_v.FReportDirectory = withTrailingSeparator(a.DataDirectory);
    m_v.FLanguage = a.Language;
    m_v.FSystemOfUnits = a.SystemOfUnits;
}

bool TAppConfig::MoveSettingsForWizard(const TConfigWizardAnswers& a)
{
    // cftFinished leaves the location as it is and counts as success.
    switch (a.Path) {
    case cftAuto: return Location().SetConfigLocation(cloRegistryCurUser, cltDefault);
    case cftPortable: return Location().SetConfigLocation(cloAppDir, cltIniFile);
    case cftExtended: return Location().SetConfigLocation(a.Location, a.LocationType);
    case cftFinished: break;
    }
    return true;
}

bool TAppConfig::StoreWizardAnswers(const TConfigWizardAnswers& a)
{
    // Only a true result keeps the applied answers. A false result or an exception restores this
    // copy.
    const TAppConfigValues before = m_v;
    try {
        ApplyWizardAnswers(a);
        if (MoveSettingsForWizard(a)) return true;
    } catch (...) {
        m_v = before;
        throw;
    }
    m_v = before;
    return false;
}

void TAppConfig::CancelWizard()
{
    // A first start has no earlier state to return to. A re-run goes back to the values and
    // location that RunConfigWizard recorded.
    if (m_firstStart) {
        Location().UseSessionOnly();
        LoadStandardSettings();
        return;
    }
    m_v = m_beforeWizard;
    Location().Restore(m_locationBeforeWizard, m_typeBeforeWizard);
}
