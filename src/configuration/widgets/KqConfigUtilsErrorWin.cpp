/*
 * Builds the settings error dialog with fixed pixel geometry and gives it one static entry point.
 * The window opens at the collapsed height of 96, so the read-only details box, placed from y=96
 * down, lies outside it; the Details button switches the fixed height to 241 to show that box.
 * ShowErrorWin creates a parentless instance, puts the exception's message into the details box
 * and runs it modally.
 */
#include "KqConfigUtilsErrorWin.h"

#include "Prompts.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>


TfrmKqConfigUtilsErrorWin::TfrmKqConfigUtilsErrorWin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmKqConfigUtilsErrorWin"));
    setWindowTitle(QStringLiteral("Fehler beim Laden der Einstellungen"));
    setModal(true);
    // A fixed size keeps the user from resizing, so the height alone decides whether memError can
    // be seen.
    setFixedSize(385, kCollapsedHeight);

    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setTextFormat(Qt::PlainText);
    lblError->setText(QStringLiteral(
        "Beim Laden der Einstellungen ist ein Fehler aufgetreten!\r\n\r\nSollen die Einstellungen repariert werden?"));
    lblError->setGeometry(8, 4, 369, 56);
    lblError->setWordWrap(true);

    btnDetails = new QPushButton(QStringLiteral("Details"), this);
    btnDetails->setObjectName(QStringLiteral("btnDetails"));
    btnDetails->setGeometry(8, 64, 75, 25);
    btnRepair = new QPushButton(QStringLiteral("Reparieren"), this);
    btnRepair->setObjectName(QStringLiteral("btnRepair"));
    btnRepair->setGeometry(221, 64, 75, 25);
    btnRepair->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(302, 64, 75, 25);

    memError = new QPlainTextEdit(this);
    memError->setObjectName(QStringLiteral("memError"));
    memError->setReadOnly(true);
    memError->setGeometry(7, 96, 371, 137);

    connect(btnDetails, &QPushButton::clicked, this, &TfrmKqConfigUtilsErrorWin::btnDetailsClick);
    // Only "Reparieren" ends with mrYes; callers of ShowErrorWin read that as the choice to
    // repair.
    connect(btnRepair, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TfrmKqConfigUtilsErrorWin::btnDetailsClick()
{
    // Any height other than the collapsed one counts as expanded, so each click alternates 96 and
    // 241.
    setFixedSize(385, height() == kCollapsedHeight ? kExpandedHeight : kCollapsedHeight);
}

// Escape and the title-bar close end with mrCancel instead of QDialog::Rejected.
void TfrmKqConfigUtilsErrorWin::reject() { done(mrCancel); }

int TfrmKqConfigUtilsErrorWin::ShowErrorWin(const EConfigException& AException)
{
    auto w = std::make_unique<TfrmKqConfigUtilsErrorWin>();
    w->memError->setPlainText(AException.Message());
    const int r = w->exec();
    // A plain Rejected (0) from exec is mapped to mrCancel, so callers see mrYes or mrCancel.
    return r == QDialog::Rejected ? int(mrCancel) : r;
}
