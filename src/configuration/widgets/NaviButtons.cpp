/*
 * Lays Back and Next out in a margin-free row, pushed to the right by a leading stretch; both
 * captions pass through Tr, and nothing is connected here.
 */
#include "NaviButtons.h"

#include "Localizer.h"

#include <QHBoxLayout>
#include <QPushButton>

TfraNaviButtons::TfraNaviButtons(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("fraNaviButtons"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    btnPrevious = new QPushButton(Tr("Back"), this);
    btnPrevious->setObjectName(QStringLiteral("btnPrevious"));
    btnNext = new QPushButton(Tr("Next"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    lay->addStretch(1);
    lay->addWidget(btnPrevious);
    lay->addWidget(btnNext);
}
