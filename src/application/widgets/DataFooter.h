#pragma once
// The footer below the chart: instrument, total period, record count, the
// comment and the campaign box ("Campaign" [all, 1 .. n] "of n"). It shows
// what it is given and reports the campaign the user picks.

#include <QFrame>

class QComboBox;
class QLabel;
class QScrollArea;
struct TMetaDataTexts;

class TDataFooter : public QFrame {
    Q_OBJECT
public:
    explicit TDataFooter(QWidget* parent = nullptr);

    // Components, named as on the form.
    QLabel* lblInstrumentItem = nullptr;
    QLabel* lblDevNumber = nullptr;
    QLabel* lblTotalPeriodItem = nullptr;
    QLabel* lblPeriod = nullptr;
    QLabel* lblTotalRecordsItem = nullptr;
    QLabel* lblTotalRecords = nullptr;
    QLabel* lblCommendItem = nullptr;
    QScrollArea* scrlbxComment = nullptr;
    QLabel* lblComment = nullptr;
    QFrame* pnlCampaigns = nullptr;
    QLabel* lblSeriesLabel = nullptr;
    QComboBox* cbbCampaigns = nullptr;
    QLabel* lblTotalCampaigns = nullptr;

    // The texts of the shown range; placeholderOnly shows "-" everywhere.
    void ShowMetaData(const TMetaDataTexts& texts, bool placeholderOnly);
    // The campaign box for n campaigns (shown from two on), "all" selected.
    void ShowCampaigns(int n);
    // Selects an item of the campaign box without reporting it.
    void SetCampaignItem(int item);
    // Gives the campaign box the focus when it is shown.
    void FocusCampaigns();
    void Retranslate();

signals:
    // The user picked an item of the campaign box (0: all records).
    void campaignChosen(int item);

private:
    bool fUpdatingCampaignBox = false;
    int fCampaignCount = 0;
};
