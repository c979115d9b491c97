/*
 * Builds a four-column grid: item captions in column 0, their values in column 1, and the comment
 * caption and a scrollable, wrapping comment in columns 2 and 3. The campaign panel sits under the
 * comment. ShowMetaData fills the values, ShowCampaigns rebuilds the campaign box and Retranslate
 * sets the captions again. fUpdatingCampaignBox is set around each change the code makes to the
 * box, so campaignChosen reports only the user's picks. fCampaignCount lets Retranslate rebuild
 * the "of n" text.
 */
#include "DataFooter.h"

#include "Localizer.h"
#include "SeriesDescriptions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

TDataFooter::TDataFooter(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("grdpnlValues"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 2);
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lblInstrumentItem = label("lblInstrumentItem");
    lblDevNumber = label("lblDevNumber");
    lblTotalPeriodItem = label("lblTotalPeriodItem");
    lblPeriod = label("lblPeriod");
    lblTotalRecordsItem = label("lblTotalRecordsItem");
    lblTotalRecords = label("lblTotalRecords");
    lblCommendItem = label("lblCommendItem");
    scrlbxComment = new QScrollArea(this);
    scrlbxComment->setObjectName(QStringLiteral("scrlbxComment"));
    scrlbxComment->setFrameShape(QFrame::NoFrame);
    scrlbxComment->setWidgetResizable(true);
    scrlbxComment->setMaximumHeight(44);
    // Created without a parent; setWidget places it in the scroll area, which then owns it.
    lblComment = new QLabel;
    lblComment->setObjectName(QStringLiteral("lblComment"));
    lblComment->setWordWrap(true);
    lblComment->setTextFormat(Qt::PlainText);
    lblComment->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrlbxComment->setWidget(lblComment);
    // Plain text, so values taken from data are never read as markup.
    for (QLabel* l : {lblDevNumber, lblPeriod, lblTotalRecords}) l->setTextFormat(Qt::PlainText);

    pnlCampaigns = new QFrame(this);
    pnlCampaigns->setObjectName(QStringLiteral("pnlCampaigns"));
    auto* campLayout = new QHBoxLayout(pnlCampaigns);
    campLayout->setContentsMargins(0, 0, 0, 0);
    lblSeriesLabel = new QLabel(pnlCampaigns);
    lblSeriesLabel->setObjectName(QStringLiteral("lblSeriesLabel"));
    cbbCampaigns = new QComboBox(pnlCampaigns);
    cbbCampaigns->setObjectName(QStringLiteral("cbbCampaigns"));
    cbbCampaigns->setMinimumWidth(70);
    lblTotalCampaigns = new QLabel(pnlCampaigns);
    lblTotalCampaigns->setObjectName(QStringLiteral("lblTotalCampaigns"));
    lblSeriesLabel->setBuddy(cbbCampaigns);
    campLayout->addWidget(lblSeriesLabel);
    campLayout->addWidget(cbbCampaigns);
    campLayout->addWidget(lblTotalCampaigns);
    campLayout->addStretch();
    // Stays hidden until ShowCampaigns gets two or more campaigns.
    pnlCampaigns->hide();
    connect(cbbCampaigns, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 arrives when clear() empties the box. That index and the changes made while the
        // flag is set are not reported.
        if (!fUpdatingCampaignBox && index >= 0) emit campaignChosen(index);
    });

    grid->addWidget(lblInstrumentItem, 0, 0);
    grid->addWidget(lblDevNumber, 0, 1);
    grid->addWidget(lblTotalPeriodItem, 1, 0);
    grid->addWidget(lblPeriod, 1, 1);
    grid->addWidget(lblTotalRecordsItem, 2, 0);
    grid->addWidget(lblTotalRecords, 2, 1);
    grid->addWidget(lblCommendItem, 0, 2, Qt::AlignTop);
    grid->addWidget(scrlbxComment, 0, 3, 2, 1);
    grid->addWidget(pnlCampaigns, 2, 2, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);
}

void TDataFooter::ShowMetaData(const TMetaDataTexts& t, bool placeholderOnly)
{
    if (placeholderOnly) {
        // The comment keeps its last text, and the two item captions go back to their default
        // texts.
        for (QLabel* l : {lblDevNumber, lblPeriod, lblTotalRecords}) l->setText(QStringLiteral("-"));
        lblTotalPeriodItem->setText(Tr("Total Period:"));
        lblTotalRecordsItem->setText(Tr("Total Records:"));
        return;
    }
    lblDevNumber->setText(t.DevNumber);
    lblPeriod->setText(t.Period);
    lblTotalRecords->setText(t.TotalRecords);
    lblComment->setText(t.Comment);
    // An empty caption keeps the caption already shown.
    if (!t.TotalPeriodItem.isEmpty()) lblTotalPeriodItem->setText(t.TotalPeriodItem);
    if (!t.TotalRecordsItem.isEmpty()) lblTotalRecordsItem->setText(t.TotalRecordsItem);
}

void TDataFooter::ShowCampaigns(int n)
{
    fCampaignCount = n;
    // With n = 1 the panel hides. With n = 3 the items are all, 1, 2, 3 and the label reads "of
    // 3", so item i is campaign i and item 0 is all records.
    pnlCampaigns->setVisible(n >= 2);
    lblTotalCampaigns->setText(Tr("of") + QLatin1Char(' ') + QString::number(n));
    // clear() and the first addItem change the current index, and those changes must not reach
    // campaignChosen.
    fUpdatingCampaignBox = true;
    cbbCampaigns->clear();
    cbbCampaigns->addItem(Tr("all"));
    for (int i = 1; i <= n; ++i) cbbCampaigns->addItem(QString::number(i));
    cbbCampaigns->setCurrentIndex(0);
    fUpdatingCampaignBox = false;
}

void TDataFooter::SetCampaignItem(int item)
{
    fUpdatingCampaignBox = true;
    cbbCampaigns->setCurrentIndex(item);
    fUpdatingCampaignBox = false;
}

void TDataFooter::FocusCampaigns()
{
    // isHidden checks only the panel's own flag; the window's visibility is tested separately, and
    // focus is set only when both allow it.
    if (!pnlCampaigns->isHidden() && window()->isVisible()) cbbCampaigns->setFocus();
}

void TDataFooter::Retranslate()
{
    lblInstrumentItem->setText(Tr("Instrument:"));
    lblCommendItem->setText(Tr("Comment:"));
    lblSeriesLabel->setText(Tr("Campaign"));
    lblTotalCampaigns->setText(Tr("of") + QLatin1Char(' ') + QString::number(fCampaignCount));
    // Only item 0 is text; the numbered items need no translation.
    if (cbbCampaigns->count() > 0) cbbCampaigns->setItemText(0, Tr("all"));
}
