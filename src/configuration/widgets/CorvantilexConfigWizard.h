#pragma once
// The modal set-up wizard of a first start (or of "Re-run setup wizard"):
// where the settings live, the data and configuration folders, the language
// and the system of units.

#include "CorvantilexConfig.h"
#include "GlobalDefinitions.h"

#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class TfraNaviButtons;

// A push button whose caption wraps onto as many lines as its width needs:
// the start page's two choices are whole sentences.
class TChoiceButton : public QPushButton {
    Q_OBJECT
public:
    explicit TChoiceButton(QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A radio button whose text wraps instead of being cut at the window edge.
class TWrapRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit TWrapRadioButton(const QString& text, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    int indicatorSpace() const;
};

// A titled group of radio buttons with one selected item.
class TWizardRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TWizardRadioGroup(QWidget* parent = nullptr);
    void SetItems(const QStringList& items);  // keeps the selection
    QStringList Items() const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const;
    QWidget* Button(int index) const;

signals:
    void itemClicked(int index);

private:
    QButtonGroup* m_group;
};

// A folder text with a button that opens the folder chooser.
class TFolderEdit : public QWidget {
    Q_OBJECT
public:
    explicit TFolderEdit(QWidget* parent = nullptr);
    QString Text() const;
    void SetText(const QString& text);
    QLineEdit* edit = nullptr;
    QToolButton* btnBrowse = nullptr;
};

class TfrmConfigWizard : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConfigWizard(QWidget* parent = nullptr);
    ~TfrmConfigWizard() override;

    // Shows the start page modally for the settings object; the modal result.
    int ShowModal(TAppConfig& AConfig);
    // The part of ShowModal before the window opens (tests drive the pages
    // without a modal loop).
    void Prepare(TAppConfig& AConfig);

    void ShowPage(QWidget* page);
    TConfigType ConfigType() const { return FConfigType; }

    // Components.
    QFrame* pnlTop = nullptr;
    QLabel* imgSetup = nullptr;
    QLabel* txtCaption = nullptr;
    QStackedWidget* pgcPages = nullptr;
    QWidget* tsStartup = nullptr;
    QLabel* lblStartupAdvice = nullptr;
    QPushButton* btnInstallNormal = nullptr;
    QPushButton* btnExtendedOptions = nullptr;
    QWidget* tsExtendedOptions = nullptr;
    TWizardRadioGroup* rgSettingsLocation = nullptr;
    TWizardRadioGroup* rgSettingsFileType = nullptr;
    TfraNaviButtons* fraExtOptionsNaviButtons = nullptr;
    QWidget* tsCommonSoftwareSetup = nullptr;
    QLabel* lblDataDirectory = nullptr;
    TFolderEdit* edtDataDirectory = nullptr;
    QLabel* lblConfigDirectory = nullptr;
    TFolderEdit* edtConfigDirectory = nullptr;
    QLabel* lblLanguage = nullptr;
    QComboBox* edtLanguage = nullptr;
    TWizardRadioGroup* rgUnit = nullptr;
    // Back to the page the user came from, so a wrong path needs no cancel.
    QPushButton* btnCommonBack = nullptr;
    QPushButton* btnFinish = nullptr;

    // The settings location of each item of rgSettingsLocation.
    static TConfigLocation LocationOfItem(int item);
    static TConfigLocationType LocationTypeOfItem(int item);
    // The culture box index of the first of the user's interface languages
    // ("de-DE", "de") that the catalogue holds; 0 when it holds none.
    static int DefaultCultureIndex(const QStringList& uiLanguages);

public slots:
    void btnInstallNormalClick();
    void btnExtendedOptionsClick();
    void fraExtOptionsNaviButtonsbtnNextClick();
    void fraExtOptionsNaviButtonsbtnPreviousClick();
    void btnCommonBackClick();
    void rgSettingsLocationClick();
    void btnFinishClick();
    // Another language chosen in the culture box: switched at once.
    void edtLanguageChange(int index);
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void fillCultures();
    // The folders shown on the last page: the settings' own on a re-run,
    // the standard places on a first start.
    void ProposeFolders();
    bool FormCloseQuery();
    QString pageCaption(QWidget* page) const;

    TAppConfig* FConfig = nullptr;
    TConfigType FConfigType = cftAuto;
    bool m_closing = false;
    bool m_pageShown = false;
};

// Installs the settings error window and this wizard into the settings
// library. The program calls it once at start.
void InstallConfigWindows();
