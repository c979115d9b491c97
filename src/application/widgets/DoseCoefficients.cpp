#include "DoseCoefficients.h"

#include "Format.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "Prompts.h"
#include "Tovek_DeviceIdentification.h"

#include <QEvent>
#include <QShowEvent>
#include <QGridLayout>
#include <QSignalBlocker>
#include <cmath>


namespace {

QString Fixed2(double v) { return FormatFixed(v, 4, 2); }

// The Wearix PRO keeps the PAEC coefficient g(pot); the Wearix (and any other
// dosimeter shown here) g(EEC) and the equilibrium factor.
bool ProgenyCoefficient(const TWxInitValues& iv)
{
    return ModelDoseConversion(WearixFamily, iv.DeviceType) == TDoseConversion::ProgenyCoefficient;
}

}  // namespace

TDoseCoefficientWindow::TDoseCoefficientWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DoseCoefficientWindow"));
    setModal(true);
    DoseConversionCoefficientLabel = new QLabel(this);
    DoseConversionCoefficientLabel->setObjectName(QStringLiteral("DoseConversionCoefficientLabel"));
    DoseCoefficientComboBox = new QComboBox(this);
    DoseCoefficientComboBox->setObjectName(QStringLiteral("DoseCoefficientComboBox"));
    DoseCoefficientComboBox->setEditable(true);
    DoseCoefficientComboBox->setInsertPolicy(QComboBox::NoInsert);
    DoseCoefficientComboBox->setMinimumContentsLength(32);
    EquilibriumFactorLabel = new QLabel(this);
    EquilibriumFactorLabel->setObjectName(QStringLiteral("EquilibriumFactorLabel"));
    EquilibriumFactorComboBox = new QComboBox(this);
    EquilibriumFactorComboBox->setObjectName(QStringLiteral("EquilibriumFactorComboBox"));
    EquilibriumFactorComboBox->setEditable(true);
    EquilibriumFactorComboBox->setInsertPolicy(QComboBox::NoInsert);
    btnWrite = new QPushButton(this);
    btnWrite->setObjectName(QStringLiteral("btnWrite"));
    // Enter in a list must not write; only the button does.
    btnWrite->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(DoseConversionCoefficientLabel, 0, 0);
    grid->addWidget(DoseCoefficientComboBox, 1, 0);
    grid->addWidget(EquilibriumFactorLabel, 2, 0);
    grid->addWidget(EquilibriumFactorComboBox, 3, 0);
    grid->addWidget(btnWrite, 3, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(DoseCoefficientComboBox, &QComboBox::editTextChanged, this,
            [this](const QString& t) { DoseConversionCoefficientChanged(t); });
    connect(EquilibriumFactorComboBox, &QComboBox::editTextChanged, this,
            [this](const QString& t) { UpdateEquilibriumFactor(t); });
    connect(EquilibriumFactorComboBox, &QComboBox::activated, this,
            [this](int index) { EquilibriumFactorChosen(index); });
    connect(btnWrite, &QPushButton::clicked, this, [this] { TransferDoseConversionFactor(); });

    Retranslate();
}

TDoseCoefficientWindow::~TDoseCoefficientWindow()
{
}

void TDoseCoefficientWindow::Retranslate()
{
    btnWrite->setText(Tr("Write"));
    EquilibriumFactorLabel->setText(Tr("Equilibrium Factor F"));
    ApplyTypeTexts();
}

void TDoseCoefficientWindow::ApplyTypeTexts()
{
    if (ProgenyCoefficient(InitValues))
        DoseConversionCoefficientLabel->setText(Tr("Dose Conversion Coefficient g(pot)"));
    else
        DoseConversionCoefficientLabel->setText(Tr("Dose Conversion Coefficient g(EEC)"));
    setWindowTitle(QString::fromStdString(GetDeviceName(WearixFamily, InitValues.DeviceType)) + Tr(" SN: ") +
                   QString::number(InitValues.DeviceNumber));
}

void TDoseCoefficientWindow::SetComboText(QComboBox* box, const QString& text)
{
    const QSignalBlocker block(box);
    box->setEditText(text);
}

void TDoseCoefficientWindow::InitDoseCoefficientWindow()
{
    m_filling = true;
    m_ownFactorText.clear();
    m_ownFactor = DefaultEquilibriumFactor;
    m_ownKeepsHeldBytes = false;
    Error = 0;
    ClosedBySetButton = false;
    ApplyTypeTexts();
    btnWrite->setFixedHeight(DoseCoefficientComboBox->sizeHint().height());

    const QSignalBlocker blockCoefficient(DoseCoefficientComboBox);
    const QSignalBlocker blockFactor(EquilibriumFactorComboBox);
    DoseCoefficientComboBox->clear();
    EquilibriumFactorComboBox->clear();
    if (ProgenyCoefficient(InitValues)) {
        EquilibriumFactorComboBox->setEnabled(false);
        DoseCoefficientComboBox->addItems({Fixed2(1.10) + Tr(" Sv/(Jh/m³) - Public"),
                                           Fixed2(1.40) + Tr(" Sv/(Jh/m³) - Workers"),
                                           Fixed2(4.20) + Tr(" Sv/(Jh/m³) - Customer A")});
        gPot = InitValues.CAL2 / 10.0;
        DoseCoefficientComboBox->setCurrentIndex(-1);
        DoseCoefficientComboBox->setEditText(Fixed2(gPot) + Tr(" Sv/(Jh/m³)"));
    } else {
        EquilibriumFactorComboBox->setEnabled(true);
        DoseCoefficientComboBox->addItems({Fixed2(6.10) + Tr(" nSv/(Bqh/m³) - Public"),
                                           Fixed2(7.80) + Tr(" nSv/(Bqh/m³) - Workers"),
                                           Fixed2(23.40) + Tr(" nSv/(Bqh/m³) - Customer A")});
        DoseCoefficientComboBox->setCurrentIndex(1);
        for (int i = 2; i <= 10; ++i) EquilibriumFactorComboBox->addItem(Fixed2(i / 10.0));
        EquilibriumFactorComboBox->setCurrentIndex(3);
        gEEC = DefaultGEEC;
        EquilibriumFactor = DefaultEquilibriumFactor;
        const auto f = EquilibriumFactorFromCal(InitValues.CAL1, InitValues.CAL3);
        if (InitValues.CAL1 == 0 || InitValues.CAL2 == 0 || !f) {
            Error = 258;
            ShowOwnFactor(DefaultEquilibriumFactor);
            m_ownKeepsHeldBytes = false;
        } else {
            ShowOwnFactor(*f);
            m_ownKeepsHeldBytes = true;
        }
    }
    m_filling = false;
}

void TDoseCoefficientWindow::ShowOwnFactor(double factor)
{
    EquilibriumFactor = factor;
    m_ownFactor = factor;
    m_ownFactorText = Fixed2(factor);
    SetComboText(EquilibriumFactorComboBox, m_ownFactorText);
}

std::optional<double> TDoseCoefficientWindow::FactorOfText(const QString& text) const
{
    // The entries are the factors themselves ("0.20" to "1.00").
    const auto v = WxParseDecimal(text);
    // Outside the factors that occur indoors (and for a text that is no
    // number) nothing is taken.
    if (!v || *v < 0.2 || *v > 1.0) return std::nullopt;
    return v;
}

std::optional<double> TDoseCoefficientWindow::FactorInForce(const QString& text, bool& own) const
{
    own = text == m_ownFactorText;
    if (own) return m_ownFactor;
    return FactorOfText(text);
}

std::optional<double> TDoseCoefficientWindow::CoefficientOfText(const QString& text) const
{
    // The unit alone (as shown for the value read) or the rest of an entry.
    QStringList suffixes;
    suffixes << (ProgenyCoefficient(InitValues) ? Tr(" Sv/(Jh/m³)") : Tr(" nSv/(Bqh/m³)"));
    for (int i = 0; i < DoseCoefficientComboBox->count(); ++i) {
        const QString entry = DoseCoefficientComboBox->itemText(i);
        const qsizetype blank = entry.indexOf(QLatin1Char(' '));
        if (blank > 0) suffixes << entry.mid(blank);
    }
    return DoseCoefficientOfText(text, suffixes);
}

void TDoseCoefficientWindow::DoseConversionCoefficientChanged(const QString& text)
{
    if (m_filling || text.isEmpty()) return;
    const auto v = CoefficientOfText(text);
    // A text that is no positive number leaves the coefficient as it was:
    // it would otherwise divide the kept dose by zero.
    if (!v || *v <= 0) return;
    if (ProgenyCoefficient(InitValues)) {
        gPot = *v;
        return;
    }
    // Another coefficient keeps the dose per exposure: the factor follows.
    // A factor text that is no factor leaves the window's own in force.
    bool own = false;
    const auto f = FactorInForce(EquilibriumFactorComboBox->currentText(), own);
    const bool keepsHeld = (own || !f) && m_ownKeepsHeldBytes;
    const double product = gEEC * (f ? *f : m_ownFactor);
    gEEC = *v;
    ShowOwnFactor(product / gEEC);
    m_ownKeepsHeldBytes = keepsHeld;
}

void TDoseCoefficientWindow::UpdateEquilibriumFactor(const QString& text)
{
    if (m_filling) return;
    // Every keystroke passes through here: a text that is no factor in range
    // (a half-typed one among them) brings back the factor that stood before
    // the typing, so neither it nor a valid prefix of it ("1" of "1.5")
    // lingers in the dose that another coefficient keeps.
    // A text equal to an entry is no choice yet: typing completes "1" to
    // the entry "1.00" on its way to "1.5".
    bool own = false;
    const auto f = FactorInForce(text, own);
    EquilibriumFactor = f ? *f : m_ownFactor;
}

void TDoseCoefficientWindow::EquilibriumFactorChosen(int index)
{
    // An entry picked from the list stands like a factor the window showed.
    const QString text = EquilibriumFactorComboBox->itemText(index);
    const auto v = FactorOfText(text);
    if (!v) return;
    m_ownFactor = *v;
    m_ownFactorText = text;
    m_ownKeepsHeldBytes = false;
    EquilibriumFactor = *v;
}

void TDoseCoefficientWindow::TransferDoseConversionFactor()
{
    // What the lists show when Write is pressed is what is written: a text
    // that holds no value, or a value the instrument's bytes cannot hold, is
    // refused and the window stays open for a correction.
    const auto coefficient = CoefficientOfText(DoseCoefficientComboBox->currentText());
    if (!coefficient || *coefficient <= 0) {
        GetPrompts().MessageDlg(Tr("The dose conversion coefficient must be a number greater than 0."),
                                TMsgDlgType::mtError, mbOK, mbOK);
        return;
    }
    TWxInitValues iv = InitValues;
    if (ProgenyCoefficient(InitValues)) {
        gPot = *coefficient;
        if (ApplyDoseCoefficientType2(iv, gPot) != 0) {
            GetPrompts().MessageDlg(
                Format(Tr("This instrument can keep g(pot) from 0 to %s Sv/(Jh/m³) only; %s is too large. Nothing "
                          "was written."),
                       {FormatFixed(MaxGPot, 15, 1), DoseCoefficientComboBox->currentText()}),
                TMsgDlgType::mtError, mbOK, mbOK);
            return;
        }
    } else {
        // The window's own factor (kept exact behind its two decimals) is
        // written even outside 0.20 to 1.00: it keeps the dose the
        // instrument already had with another coefficient.
        bool own = false;
        const auto factor = FactorInForce(EquilibriumFactorComboBox->currentText(), own);
        if (!factor) {
            GetPrompts().MessageDlg(Tr("The equilibrium factor must be a number from 0.20 to 1.00."),
                                    TMsgDlgType::mtError, mbOK, mbOK);
            return;
        }
        EquilibriumFactor = *factor;
        // Bytes that would divide by zero stay as they are (Error tells);
        // a dose per exposure nobody changed goes back as the instrument
        // holds it, whatever the rounding of the formula would make of it.
        if (Error == 0 && !(own && m_ownKeepsHeldBytes)) {
            const int r = ApplyDoseCoefficientType1(iv, gEEC, EquilibriumFactor);
            if (r == wxTxOutOfRange) {
                const double maxProduct = MaxDoseProductType1(iv.CAL1, iv.CAL2);
                const double maxFactor = std::floor(maxProduct / gEEC * 100.0) / 100.0;
                GetPrompts().MessageDlg(
                    Format(Tr("This instrument can keep g(EEC) × F from 0 to %s nSv/(Bqh/m³) only (with g(EEC) = "
                              "%s, F up to %s); %s × %s is too large. Nothing was written."),
                           {FormatFixed(maxProduct, 15, 2), FormatFixed(gEEC, 15, 2), FormatFixed(maxFactor, 15, 2),
                            FormatFixed(gEEC, 15, 2), FormatFixed(EquilibriumFactor, 15, 2)}),
                    TMsgDlgType::mtError, mbOK, mbOK);
                return;
            }
            if (r != 0) Error = r;
        }
    }
    InitValues = iv;
    ClosedBySetButton = true;
    accept();
}

void TDoseCoefficientWindow::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) InitDoseCoefficientWindow();
    QDialog::showEvent(event);
}

void TDoseCoefficientWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QDialog::changeEvent(event);
}
