#pragma once
// The program's settings: twelve values in the sections "Connectivity" and
// "General", their load and save for every kind of store, the standard
// values and what the first-run wizard decides.

#include "GlobalDefinitions.h"
#include "KqConfigUtils.h"

#include <QString>
#include <functional>
#include <stdexcept>

// An input/output failure of the settings (the standard data folder cannot be
// created).
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stored values, in the order of the keys and of the settings stream.
struct TAppConfigValues {
    QString FZrsIp;
    QString FZrsPort;
    bool FHideRemoteDevices = false;
    int FLanguage = 0;
    int FSystemOfUnits = 0;
    int FLegacyOn = 0;
    int FComplexity = 0;
    QString FDataDirectory;
    QString FConfigDirectory;
    QString FTemplate;
    QString FIcalDirectory;
    QString FReportDirectory;
    bool operator==(const TAppConfigValues&) const = default;
};

// The path a wizard run took.
enum TConfigType { cftAuto, cftPortable, cftExtended, cftFinished };

// What the user answered in the wizard.
struct TConfigWizardAnswers {
    TConfigType Path = cftAuto;
    TConfigLocation Location = cloRegistryCurUser;   // cftExtended only
    TConfigLocationType LocationType = cltIniFile;    // cftExtended only
    QString DataDirectory;
    QString ConfigDirectory;
    int Language = 0;
    int SystemOfUnits = 0;
};

class TAppConfig;

// Runs the modal first-run wizard for a settings object. The window library
// installs the real one; tests install their own; without one a first start
// goes on with standard settings for this session.
class TConfigWizardRunner {
public:
    virtual ~TConfigWizardRunner() = default;
    virtual int Run(TAppConfig& config) = 0;
};
void SetConfigWizardRunner(TConfigWizardRunner* runner);  // not owned; nullptr removes it
TConfigWizardRunner* GetConfigWizardRunner();

// What a re-run of the wizard from the menu needs of the main window: whether
// it is shown, its unit settings and its refresh after a change of the
// system of units.
struct TWizardMainWindow {
    std::function<bool()> Visible;
    TPhysicalUnits* ActualPhysicalUnits = nullptr;
    std::function<void()> RefreshUnits;
};

class TAppConfig : public TAppConfigManager {
public:
    TAppConfig() = default;

    static const QString SectionMessage;
    static const QString KeyMessage;

    // Properties.
    QString ZrsIp() const { return m_v.FZrsIp; }
    void SetZrsIp(const QString& v) { m_v.FZrsIp = v; }
    QString ZrsPort() const { return m_v.FZrsPort; }
    void SetZrsPort(const QString& v) { m_v.FZrsPort = v; }
    bool HideRemoteDevices() const { return m_v.FHideRemoteDevices; }
    void SetHideRemoteDevices(bool v) { m_v.FHideRemoteDevices = v; }
    int Language() const { return m_v.FLanguage; }
    void SetLanguage(int v) { m_v.FLanguage = v; }
    int SystemOfUnits() const { return m_v.FSystemOfUnits; }
    void SetSystemOfUnits(int v) { m_v.FSystemOfUnits = v; }
    int LegacyOn() const { return m_v.FLegacyOn; }
    void SetLegacyOn(int v) { m_v.FLegacyOn = v; }
    int Complexity() const { return m_v.FComplexity; }
    void SetComplexity(int v) { m_v.FComplexity = v; }
    QString DataDirectory() const { return m_v.FDataDirectory; }
    void SetDataDirectory(const QString& v) { m_v.FDataDirectory = v; }
    QString ConfigDirectory() const { return m_v.FConfigDirectory; }
    void SetConfigDirectory(const QString& v) { m_v.FConfigDirectory = v; }
    QString Template() const { return m_v.FTemplate; }
    void SetTemplate(const QString& v) { m_v.FTemplate = v; }
    QString IcalDirectory() const { return m_v.FIcalDirectory; }
    void SetIcalDirectory(const QString& v) { m_v.FIcalDirectory = v; }
    QString ReportDirectory() const { return m_v.FReportDirectory; }
    void SetReportDirectory(const QString& v) { m_v.FReportDirectory = v; }
    bool FirstStart() const { return m_firstStart; }

    const TAppConfigValues& Values() const { return m_v; }
    void SetValues(const TAppConfigValues& v) { m_v = v; }

    void SaveToIni(TINIAccessManager& ini) override;
    void SaveToStream(TConfigStream& stream) override;
    void SaveToRegistry(TRegAccessManager& reg, const QString& parentPath) override;
    void LoadFromIni(TINIAccessManager& ini) override;
    // A missing, damaged or mistyped string raises ELoadConfigException
    // naming its section and key; the strings read before it stay loaded.
    void LoadFromStream(TConfigStream& stream) override;
    void LoadFromRegistry(TRegAccessManager& reg, const QString& parentPath) override;
    void RunConfigWizard(bool FirstStart) override;
    // The wizard run again from the main window's menu.
    void RerunConfigWizard(const TWizardMainWindow& mainWindow);
    // The main window of the run under way; nullptr on a first start.
    const TWizardMainWindow* WizardMainWindow() const { return m_wizardMainWindow; }
    // System of units SI, language 0, the standard data folder (created;
    // EInOutError when that fails). Everything else stays.
    void ApplyStandardSettings() override;
    void GetAppIdentity(QString& company, QString& product, QString& version) const override;

    // The standard data folder: "Tovek/Data" in the user's documents folder.
    static QString StandardDataDirectory();
    // The wizard's proposals: the standard data folder and "Tovek/Conf" beside it.
    static QString WizardDataDirectory();
    static QString WizardConfigDirectory();

    // The wizard's Finish, in two steps around the main window's refresh.
    // Refuses (false, a translated reason) an empty folder or a data folder
    // that cannot be created; nothing is changed then.
    bool CheckWizardAnswers(const TConfigWizardAnswers& a, QString& reason) const;
    // Stores the answers in the values.
    void ApplyWizardAnswers(const TConfigWizardAnswers& a);
    // Moves the settings to the answered location; false when the store
    // there cannot be written (shown in the settings error window): the
    // location then stays as it was.
    bool MoveSettingsForWizard(const TConfigWizardAnswers& a);
    // Both, or neither: when the move fails (false) or raises, the values
    // are put back as they were, so the wizard can stay open on them.
    bool StoreWizardAnswers(const TConfigWizardAnswers& a);
    // The wizard's Cancel. Deletes no store: a first start runs this session
    // from memory with standard settings; a re-run puts back the values and
    // the location the run started with.
    void CancelWizard();

private:
    void ReadSettings(TCustomAccessManager& access);
    void WriteSettings(TCustomAccessManager& access);

    TAppConfigValues m_v;
    bool m_firstStart = false;
    const TWizardMainWindow* m_wizardMainWindow = nullptr;
    // What a re-run of the wizard started from.
    TAppConfigValues m_beforeWizard;
    TConfigLocation m_locationBeforeWizard = cloNone;
    TInternalConfigLocationType m_typeBeforeWizard = icltNone;
};
