#pragma once
// A settings test: temporary places for every store, a recording error
// window and a scripted wizard.

#include "ConfigTestEnv.h"
#include "CorvantilexConfig.h"

#include <functional>
#include <vector>

struct RecordingWizard : TConfigWizardRunner {
    std::vector<bool> firstStarts;
    std::function<void(TAppConfig&)> action;  // what the user does; nothing by default
    int Run(TAppConfig& config) override
    {
        firstStarts.push_back(config.FirstStart());
        if (action) action(config);
        return 1;
    }
};

class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetConfigErrorWindow([this](const EConfigException& e) {
            errors << e.Message();
            return 2;
        });
        SetConfigWizardRunner(&wizard);
    }
    void TearDown() override
    {
        SetConfigErrorWindow(nullptr);
        SetConfigWizardRunner(nullptr);
    }

    // A settings object as the main window creates it.
    std::unique_ptr<TAppConfig> create() { return TAppConfigManager::Create<TAppConfig>(); }
    // A settings object that did not look for a store yet.
    std::unique_ptr<TAppConfig> bare() { return std::make_unique<TAppConfig>(); }

    static TAppConfigValues sample()
    {
        TAppConfigValues v;
        v.FZrsIp = "10.0.0.7";
        v.FZrsPort = "8008";
        v.FHideRemoteDevices = true;
        v.FLanguage = 1;
        v.FSystemOfUnits = 1;
        v.FLegacyOn = 1;
        v.FComplexity = 3;
        v.FDataDirectory = "/data/Messdaten äö";
        v.FConfigDirectory = "/data/conf";
        v.FTemplate = "/opt/corvantilex/Templates/tmp-report.xlsx";
        v.FIcalDirectory = "/data/ical/";
        v.FReportDirectory = "/data/reports/";
        return v;
    }

    // Settings in the user's registry as a finished wizard leaves them:
    // the sample's values, data in the test's folder, English, SI units,
    // then whatever the test changes.
    void seedUserSettings(const std::function<void(TAppConfig&)>& change = {})
    {
        auto c = bare();
        c->SetValues(sample());
        c->SetDataDirectory(env.path("data"));
        c->SetLanguage(0);
        c->SetSystemOfUnits(0);
        if (change) change(*c);
        c->Location().SetConfigLocation(cloRegistryCurUser, cltIniFile);
        ASSERT_TRUE(c->SaveCurrentSettings());
    }

    QString regKey() const { return QStringLiteral("Software\\Tovek\\Corvantilex\\8"); }

    ConfigTestEnv env;
    RecordingWizard wizard;
    QStringList errors;
};
