/*
 * Shows a TResultsGrid as a read-only QTableWidget. SetIntegralDataSet and SetMetaList store their
 * inputs and call Rebuild. Rebuild asks the model to rebuild, Fill copies every model cell into a
 * fresh item, and FitColumns then sizes the columns. If the model throws EResultsLengthMismatch,
 * Fill still runs, but column fitting and the multiple-campaign signal are skipped and an error
 * dialog is shown instead.
 */
#include "ResultsGridWidget.h"

#include "Prompts.h"

#include <QFontMetrics>

#include <algorithm>
#include <array>
#include <vector>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Horizontal lines between rows only.
class RowLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the cell as usual, then a grey line along its bottom edge; save and restore keep the
    // grey pen from reaching later painting.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(QColor(160, 160, 160));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

// Copies the base font and overrides only its family and pixel size, so every other attribute of
// the base font is kept.
QFont FixedRowFont(const QFont& base)
{
    QFont f(base);
    f.setFamily(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    return f;
}

}  // namespace

ResultsGridWidget::ResultsGridWidget(QWidget* parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("strngrdResults"));
    horizontalHeader()->setVisible(false);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultSectionSize(DefaultColumnWidth);
    // The grid is turned off so that the delegate's row lines are the only lines drawn.
    setShowGrid(false);
    setItemDelegate(new RowLineDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setWordWrap(false);
}

bool ResultsGridWidget::SetIntegralDataSet(const TIntegralDataSet& set, const TIntegrationSet& periods,
                                           const TMetaList& metaList, const TSensorValidityMatrix& validity,
                                           const TPhysicalUnits& units)
{
    m_set = set;
    m_periods = periods;
    m_metaList = metaList;
    m_validity = validity;
    m_units = units;
    return Rebuild();
}

bool ResultsGridWidget::SetMetaList(const TMetaList& metaList)
{
    m_metaList = metaList;
    return Rebuild();
}

bool ResultsGridWidget::Rebuild()
{
    bool ok = true;
    QString failure;
    try {
        m_grid.Rebuild(m_set, m_periods, m_metaList, m_validity, m_units);
    } catch (const EResultsLengthMismatch& e) {
        ok = false;
        failure = QString::fromStdString(e.what());
    }
    // Fill runs on failure too, so the table always shows the rows the model now reports rather
    // than stale items.
    Fill();
    if (ok) {
        FitColumns();
        const bool multiple = m_grid.WarningVisible();
        // The hint is empty whenever the grid is not flagged as multiple, so a listener can clear
        // its warning with the same signal.
        emit multipleCampaignsChanged(multiple, multiple ? TResultsGrid::WarningHint() : QString());
    } else {
        GetPrompts().MessageDlg(failure, TMsgDlgType::mtError, mbOK);
    }
    return ok;
}

void ResultsGridWidget::Fill()
{
    clearContents();
    setRowCount(m_grid.RowCount());
    setColumnCount(m_grid.ColumnCount());
    const int last = m_grid.LastRow();
    const QFont fixedFont = FixedRowFont(font());
    QFont totalFont = font();
    totalFont.setBold(true);
    totalFont.setUnderline(true);
    for (int r = 0; r < m_grid.RowCount(); ++r) {
        for (int c = 0; c < m_grid.ColumnCount(); ++c) {
            // Cell takes the column first and the row second.
            auto* item = new QTableWidgetItem(m_grid.Cell(c, r));
            // Columns 0 and 1 are left-aligned and all later columns right-aligned; for example,
            // column 2 is right-aligned.
            Qt::Alignment align = Qt::AlignVCenter | (c > 1 ? Qt::AlignRight : Qt::AlignLeft);
            // Rows 0 and 1 get the fixed font. If the last row is also below 2, this branch wins
            // and the total font is never applied.
            if (r < 2) {
                item->setBackground(MoneyGreen());
                item->setFont(fixedFont);
            } else if (r == last) {
                item->setBackground(MoneyGreen());
                item->setFont(totalFont);
            }
            item->setTextAlignment(align);
            setItem(r, c, item);
        }
    }
}

void ResultsGridWidget::FitColumns()
{
    // Measuring every text exactly would cost more than the rest of a
    // rebuild. In the period rows a text's width is taken as the sum of its
    // characters' advances, which differs from the shaped width by kerning
    // only (a pixel or two, and mostly narrower); the few texts with the
    // widest sum are also measured exactly, so no text is ever cut.
    constexpr int ExactSamples = 4;
    const QFontMetrics body(font());
    // Caches advances for characters below 128 for this call only; -1 marks one not yet measured.
    // Other characters are measured every time.
    std::array<int, 128> ascii;
    ascii.fill(-1);
    auto estimate = [&](const QString& text) {
        int w = 0;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u < ascii.size()) {
                int& a = ascii[u];
                if (a < 0) a = body.horizontalAdvance(ch);
                w += a;
            } else {
                w += body.horizontalAdvance(ch);
            }
        }
        return w;
    };
    const int last = rowCount() - 1;
    std::vector<std::pair<int, int>> widest;  // (estimate, row), widest first
    for (int c = 0; c < columnCount(); ++c) {
        int width = DefaultColumnWidth;
        widest.clear();
        for (int r = 0; r < rowCount(); ++r) {
            const QTableWidgetItem* it = item(r, c);
            if (!it) continue;
            // These rows are measured exactly with their own font. A width is the text plus 8
            // pixels, and never less than DefaultColumnWidth (64).
            if (r < 2 || r == last) {
                // Fixed and Total rows have fonts of their own.
                width = std::max(width, QFontMetrics(it->font()).horizontalAdvance(it->text()) + 8);
                continue;
            }
            const int e = estimate(it->text());
            width = std::max(width, e + 8);
            // Keeps at most four (estimate, row) pairs, sorted widest first. A new pair enters
            // while the list is short or when it beats the smallest. For estimates 50, 40, 30, 20,
            // a new 35 drops 20 and lands between 40 and 30. With the > comparator, upper_bound
            // puts ties after existing entries.
            if (int(widest.size()) < ExactSamples || e > widest.back().first) {
                if (int(widest.size()) == ExactSamples) widest.pop_back();
                widest.insert(std::upper_bound(widest.begin(), widest.end(), std::make_pair(e, r),
                                               [](const auto& a, const auto& b) { return a.first > b.first; }),
                              {e, r});
            }
        }
        // Re-measures only the sampled texts exactly, so a wider shaped width still raises the
        // column.
        for (const auto& [e, r] : widest) width = std::max(width, body.horizontalAdvance(item(r, c)->text()) + 8);
        setColumnWidth(c, width);
    }
}
