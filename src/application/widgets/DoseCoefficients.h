#pragma once
// The window in which the dose conversion of a Wearix dosimeter is changed:
// g(EEC) and the equilibrium factor F for type 1, g(pot) for type 2. The
// instrument keeps them as calibration bytes of its init values; the window
// converts between the two. The caller reads InitValues before showing it
// modally and writes them back when ClosedBySetButton is set and Error is 0.

#include "WearixAccess.h"
#include "WearixPanelLogic.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <optional>

class TDoseCoefficientWindow : public QDialog {
    Q_OBJECT
public:
    explicit TDoseCoefficientWindow(QWidget* parent = nullptr);
    ~TDoseCoefficientWindow() override;

    TWxInitValues InitValues;
    double gEEC = DefaultGEEC;
    double EquilibriumFactor = 0.5;
    double gPot = 0;
    // 0 or 258 (calibration bytes that would divide by zero). A result that
    // does not fit its calibration byte is told in the window, which stays
    // open.
    int Error = 0;
    bool ClosedBySetButton = false;

    QLabel* DoseConversionCoefficientLabel = nullptr;
    QComboBox* DoseCoefficientComboBox = nullptr;
    QLabel* EquilibriumFactorLabel = nullptr;
    QComboBox* EquilibriumFactorComboBox = nullptr;
    QPushButton* btnWrite = nullptr;

    // Prepares lists and values from InitValues (runs on every showing).
    void InitDoseCoefficientWindow();
    void DoseConversionCoefficientChanged(const QString& text);
    void UpdateEquilibriumFactor(const QString& text);
    // An entry of the factor list picked by the user.
    void EquilibriumFactorChosen(int index);
    void TransferDoseConversionFactor();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();
    void ApplyTypeTexts();
    void SetComboText(QComboBox* box, const QString& text);
    // The factor a text of the factor list gives; nothing for a text that is
    // no factor from 0.20 to 1.00.
    std::optional<double> FactorOfText(const QString& text) const;
    // The factor a text of the factor list stands for: the window's own
    // (exact, `own` set) while its text is shown, else the typed or chosen
    // one; nothing for a text that is no factor from 0.20 to 1.00.
    std::optional<double> FactorInForce(const QString& text, bool& own) const;
    // The coefficient a text of the coefficient list gives: the whole number
    // before the unit or the rest of an entry.
    std::optional<double> CoefficientOfText(const QString& text) const;
    // Shows a factor the window worked out itself; it stands until the user
    // types a factor in range or chooses one.
    void ShowOwnFactor(double factor);
    bool m_filling = false;
    // The window's own factor keeps the dose per exposure the instrument's
    // bytes hold (nothing changed, or only the coefficient with the factor
    // following): Write then gives the bytes back exactly as read.
    bool m_ownKeepsHeldBytes = false;
    // The factor list's text as the window last wrote it, and the factor
    // behind it (exact: the text holds two decimals of it).
    QString m_ownFactorText;
    double m_ownFactor = DefaultEquilibriumFactor;
};
