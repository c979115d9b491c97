/*
 * Builds and runs the calculation page: a scrolling meta-data form (title, person, evaluation
 * period pickers, iCal filter, place, instrument, comment, person in charge, dose coefficients),
 * the results grid with frozen label and unit rows, and the template edit with the report button.
 * The owner first gives the file period, measurement data and periods; the frame clamps the
 * evaluation window to the file period, shows it in the pickers and clips the extended periods to
 * it. It then calls Signal so the main window (set by Initialize) computes statistics, which come
 * back through ShowStatistics and rebuild the grid. ShowNewData turns signalling off while it sets
 * several values at once. A report checks the template, gathers ReportData and hands it with the
 * frame itself to TWorkbookReport.
 */
#include "FrmCalc.h"

#include "DateUtils.h"
#include "Errors.h"
#include "Format.h"
#include "Guarded.h"
#include "IcalPeriodFilter.h"
#include "Localizer.h"
#include "NamedWidgets.h"
#include "Prompts.h"
#include "PythonEngine.h"
#include "ResultsGridWidget.h"
#include "SharedData.h"
#include "TaskProgressWindow.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimeEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// --- date-time pickers -------------------------------------------------------

// The pickers show wall-clock values without a zone; UTC keeps every value
// representable (no daylight-saving gap or repeated hour).
const QDateTime& PickerEpoch()
{
    // The static local is built once on first use; ToPicker and FromPicker both count milliseconds
    // from this point, so the two conversions mirror each other.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return epoch;
}

// Adds the value's millisecond count to the epoch; for example a count of 86 400 000 gives
// 1899-12-31 00:00 UTC.
QDateTime ToPicker(TDateTime value)
{
    return PickerEpoch().addMSecs(DateUtils::ToMilliseconds(value));
}

TDateTime FromPicker(const QDateTime& value)
{
    // Converting to UTC first keeps a value of another time spec counted from the same UTC epoch
    // that ToPicker used.
    return DateUtils::FromMilliseconds(PickerEpoch().msecsTo(value.toUTC()));
}

// The program's date pattern ("dd.mm.yyyy") in Qt's notation.
QString QtDatePattern(const QString& pattern)
{
    QString out = pattern;
    // Qt reads a lowercase 'm' as minutes and 'M' as month, so "dd.mm.yyyy" becomes "dd.MM.yyyy".
    out.replace(QLatin1Char('m'), QLatin1Char('M'));
    // Two-digit years (English (US) "m/d/yy") would read typed dates as
    // 19xx: the pickers always show four.
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    // The lookarounds grow only a lone "yy": "M/d/yy" becomes "M/d/yyyy", while "yyyy" is left as
    // it is.
    out.replace(shortYear, QStringLiteral("yyyy"));
    // The '/' stands for the program's own separator: with '-' set, "M/d/yyyy" becomes "M-d-yyyy".
    out.replace(QLatin1Char('/'), GetFormatSettings().DateSeparator);
    // An empty program pattern falls back to the day.month.year form.
    return out.isEmpty() ? QStringLiteral("dd.MM.yyyy") : out;
}


// --- dose edits --------------------------------------------------------------

// A non-negative number in fixed-point notation with the program's decimal
// separator; nothing for any other text.
std::optional<double> ParseDose(const QString& text)
{
    // Accepts only ASCII digits and at most one decimal separator, so signs, exponents and group
    // separators all fail. With ',' as separator, "1,5" gives 1.5.
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    const QChar sep = GetFormatSettings().DecimalSeparator;
    int separators = 0;
    for (const QChar c : t) {
        if (c == sep) {
            ++separators;
        } else if (!c.isDigit() || c.unicode() > 127) {
            return std::nullopt;
        }
    }
    // A second separator, or a separator standing alone, is no number.
    if (separators > 1 || t == QString(sep)) return std::nullopt;
    QString c = t;
    c.replace(sep, QLatin1Char('.'));
    bool ok = false;
    // The C locale parses the '.' form, whatever the system locale is.
    const double v = QLocale::c().toDouble(c, &ok);
    // Infinite or unparsable results give nothing, so callers fall back to the last accepted
    // value.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Refuses a keystroke (Invalid) for a wrong character, a second separator or a value above the
// maximum. An empty text or a lone separator stays Intermediate so the user can go on typing. With
// maximum 1.0, "0,7" is Acceptable and "1,2" is refused outright.
class TDoseValidator : public QValidator {
public:
    TDoseValidator(double maximum, QObject* parent) : QValidator(parent), m_max(maximum) {}
    State validate(QString& input, int&) const override
    {
        const QString t = input.trimmed();
        if (t.isEmpty()) return Intermediate;
        const QChar sep = GetFormatSettings().DecimalSeparator;
        for (const QChar c : t)
            if (c != sep && (!c.isDigit() || c.unicode() > 127)) return Invalid;
        if (t.count(sep) > 1) return Invalid;
        const std::optional<double> v = ParseDose(t);
        if (!v) return Intermediate;  // a lone separator while typing
        return *v <= m_max ? Acceptable : Invalid;
    }

private:
    double m_max;
};

// Dynamic property on each dose edit that holds the last accepted value; DoseCoefficients and
// edtFRnChange fall back to it when the text does not parse.
const char* const LastValueProperty = "cvxLastValue";

// The default number text: up to 15 significant digits, the program's
// decimal separator.
QString DefaultNumberText(double value)
{
    // The 'g' format uses up to 15 significant digits, so 2.5 with ',' as separator shows as
    // "2,5".
    QString s = QString::number(value, 'g', 15);
    s.replace(QLatin1Char('.'), GetFormatSettings().DecimalSeparator);
    return s;
}

// --- frozen label and unit rows of the results grid --------------------------

// Shows only the first two rows of the grid's model.
class THeaderRowsModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // The model is flat, so the parent is ignored; only source rows 0 and 1 pass.
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override { return sourceRow < 2; }
};

// A view of the grid's label and unit rows laid over the top of the grid's
// viewport, so they stay in place while the period rows scroll beneath.
class TFrozenHeaderRows : public QTableView {
public:
    // A child of the grid, placed over the top of its viewport. It shows the same model through
    // the proxy and uses the same delegate, so the two rows look like the grid's own. Widths,
    // heights and horizontal scroll follow the grid through the connections below.
    explicit TFrozenHeaderRows(QTableView* base) : QTableView(base), m_base(base), m_viewport(base->viewport())
    {
        setObjectName(QStringLiteral("strngrdResultsFixedRows"));
        m_proxy = new THeaderRowsModel(this);
        // Rows come and go only with a rebuild; an edited cell never moves.
        m_proxy->setDynamicSortFilter(false);
        m_proxy->setSourceModel(base->model());
        setModel(m_proxy);
        setFocusPolicy(Qt::NoFocus);
        // Without headers or scroll bars, the overlay's cells line up with the viewport's cells
        // exactly.
        horizontalHeader()->hide();
        verticalHeader()->hide();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        setShowGrid(base->showGrid());
        setItemDelegate(base->itemDelegate());
        // The overlay neither selects nor edits; it only shows the rows.
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollMode(base->horizontalScrollMode());
        setWordWrap(false);

        // Mirroring the horizontal scroll value keeps the columns in step; this works only because
        // column widths are copied as well.
        connect(base->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(), &QScrollBar::setValue);
        connect(base->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int section, int, int size) { setColumnWidth(section, size); });
        // Only the first two rows set the overlay's height, so other row resizes are ignored.
        connect(base->verticalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
            if (section < 2) Relayout();
        });
        QAbstractItemModel* m = base->model();
        // Any change of rows or columns may change the copied widths, heights or the row count, so
        // each of them relays out.
        connect(m, &QAbstractItemModel::modelReset, this, &TFrozenHeaderRows::Relayout);
        connect(m, &QAbstractItemModel::rowsInserted, this, &TFrozenHeaderRows::Relayout);
        connect(m, &QAbstractItemModel::rowsRemoved, this, &TFrozenHeaderRows::Relayout);
        connect(m, &QAbstractItemModel::columnsInserted, this, &TFrozenHeaderRows::Relayout);
        connect(m, &QAbstractItemModel::columnsRemoved, this, &TFrozenHeaderRows::Relayout);
        // The filter catches the viewport's resizes and moves (see eventFilter).
        base->viewport()->installEventFilter(this);
        Relayout();
    }

    // Copies every column width and the heights of the first two rows, then covers the viewport's
    // top with exactly that height. For example, rows of 24 and 24 pixels give a 48-pixel overlay.
    // With no rows the height is 0 and the overlay hides.
    void Relayout()
    {
        // The grid's parts go before this view when the grid is destroyed.
        if (!m_viewport) return;
        const int columns = m_base->model()->columnCount();
        for (int c = 0; c < columns; ++c) setColumnWidth(c, m_base->columnWidth(c));
        const int rows = std::min(2, m_base->model()->rowCount());
        int height = 0;
        for (int r = 0; r < rows; ++r) {
            setRowHeight(r, m_base->rowHeight(r));
            height += m_base->rowHeight(r);
        }
        // The viewport is a child of the grid, as this view is, so its geometry is already in the
        // right coordinates.
        const QRect vp = m_base->viewport()->geometry();
        setGeometry(vp.left(), vp.top(), vp.width(), height);
        setVisible(height > 0);
        // Raising keeps the overlay above the viewport, its sibling.
        raise();
        // Widths may have just changed, so the scroll position is synced again.
        horizontalScrollBar()->setValue(m_base->horizontalScrollBar()->value());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The QPointer turns null once the viewport is destroyed, so a late event does nothing.
        if (m_viewport && watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            Relayout();
        return QTableView::eventFilter(watched, event);
    }

private:
    QTableView* m_base;
    QPointer<QWidget> m_viewport;
    THeaderRowsModel* m_proxy;
};

// The meta data's scroll area asks for all the room its panel wants (a plain
// scroll area caps its wish), and makes do with a few lines.
class TMetaDataScroll : public QScrollArea {
public:
    explicit TMetaDataScroll(QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("scrlMetaData"));
        // The fields take the focus, as they did without the scrolling.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
    }
    // Adds the scroll bar's width to the panel's wish, so that a shown bar does not cover the
    // editors.
    QSize sizeHint() const override
    {
        if (!widget()) return QScrollArea::sizeHint();
        const QSize hint = widget()->sizeHint();
        return QSize(hint.width() + verticalScrollBar()->sizeHint().width(), hint.height());
    }
    // The height floor is three text lines, so the splitter can shrink the panel that far and let
    // it scroll.
    QSize minimumSizeHint() const override
    {
        if (!widget()) return QScrollArea::minimumSizeHint();
        return QSize(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width(),
                     3 * fontMetrics().height());
    }
};

// Text and last value both start at 0, so DoseCoefficients has a fallback before any value is set.
QLineEdit* NewDoseEdit(QWidget* parent, const char* name, double maximum)
{
    auto* e = NewNamed<QLineEdit>(parent, name);
    e->setValidator(new TDoseValidator(maximum, e));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setMaximumWidth(90);
    e->setProperty(LastValueProperty, 0.0);
    e->setText(QStringLiteral("0"));
    return e;
}

QLabel* NewUnitLabel(QWidget* parent, const char* name)
{
    auto* l = NewNamed<QLabel>(parent, name);
    l->setTextFormat(Qt::RichText);
    // Rich text gives the superscripts; ShowDoseLayout replaces this text when the data bring a
    // unit.
    l->setText(QStringLiteral("nSv m<sup>3</sup> (Bq h)<sup>-1</sup>"));
    return l;
}

}  // namespace

// ---------------------------------------------------------------------------

TFrameCalc::TFrameCalc(QWidget* parent) : QWidget(parent), fMeasurementData(std::make_shared<const TMeasurementData>())
{
    // fMeasurementData starts as empty data, never null, so later dereferences hold before any
    // data arrive.
    setObjectName(QStringLiteral("frmclc"));
    m_icalFilter = std::make_unique<TIcalPeriodFilter>(m_icalScriptFolder);
    m_report = std::make_unique<TWorkbookReport>();
    // A report of a large data set, and LibreOffice's conversions, take long:
    // their progress shows in a window of its own with "Cancel".
    m_report->SetProgress(new TTaskProgressWindow(this));
    // Retranslate sets the texts of widgets that BuildControls creates, so it must run after it.
    BuildControls();
    Retranslate();
}

TFrameCalc::~TFrameCalc() = default;

void TFrameCalc::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);

    // Panes that cannot collapse keep the meta data and the results from vanishing when the
    // splitter is dragged.
    splitter = NewNamed<QSplitter>(this, "splitter");
    splitter->setOrientation(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter, 1);

    // Meta data: label left, editor right. On a low screen they scroll, so
    // that the results and the report button below keep their room.
    auto* metaScroll = new TMetaDataScroll(splitter);
    pnlMetaData = NewNamed<QGroupBox>(metaScroll, "pnlMetaData");
    metaScroll->setWidget(pnlMetaData);
    // The page's own background shows through, as without the scrolling.
    pnlMetaData->setAutoFillBackground(false);
    metaScroll->viewport()->setAutoFillBackground(false);
    auto* grid = new QGridLayout(pnlMetaData);
    // Column 3 takes the spare width; editors added by addRow span columns 1 to 3.
    grid->setColumnStretch(3, 1);
    int row = 0;
    // Puts the label in column 0 and the editor over columns 1 to 3, then moves to the next row; a
    // null editor leaves the row to the label.
    auto addRow = [&](QLabel* label, QWidget* editor) {
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        if (editor) grid->addWidget(editor, row, 1, 1, 3);
        ++row;
    };

    lblTitle = NewNamed<QLabel>(pnlMetaData, "lblTitle");
    edtTitle = NewNamed<QLineEdit>(pnlMetaData, "edtTitle");
    addRow(lblTitle, edtTitle);

    lblPerson = NewNamed<QLabel>(pnlMetaData, "lblPerson");
    edtPerson = NewNamed<QLineEdit>(pnlMetaData, "edtPerson");
    addRow(lblPerson, edtPerson);

    // Period: start and end, each a date picker (full date and time) and a
    // time picker (time of day).
    lblPeriod = NewNamed<QLabel>(pnlMetaData, "lblPeriod");
    auto* period = new QWidget(pnlMetaData);
    auto* pg = new QGridLayout(period);
    pg->setContentsMargins(0, 0, 0, 0);
    lblStartDateTime = NewNamed<QLabel>(period, "lblStartDateTime");
    lblEndDateTime = NewNamed<QLabel>(period, "lblEndDateTime");
    dtpickerStart = NewNamed<QDateTimeEdit>(period, "dtpickerStart");
    dtpickerEnd = NewNamed<QDateTimeEdit>(period, "dtpickerEnd");
    dtpickerStartTime = NewNamed<QTimeEdit>(period, "dtpickerStartTime");
    dtpickerEndTime = NewNamed<QTimeEdit>(period, "dtpickerEndTime");
    for (QDateTimeEdit* d : {dtpickerStart, dtpickerEnd}) {
        // UTC matches PickerEpoch, so ToPicker values are shown without any zone shift.
        d->setTimeSpec(Qt::UTC);
        d->setCalendarPopup(true);
        d->calendarWidget()->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
        // Sets the earliest date the date pickers accept, the same bound Initialize sets again.
        d->setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC));
        d->setDisplayFormat(QtDatePattern(GetFormatSettings().ShortDateFormat));
        // The frame's eventFilter catches focus-out to apply the period.
        d->installEventFilter(this);
        // The drop-down closed with a chosen day.
        auto closeUp = [this] {
            if (m_closeUpPending) return;
            m_closeUpPending = true;
            QTimer::singleShot(0, this, [this] {
                m_closeUpPending = false;
                // dtpickerStartCloseUp reads both the start and the end picker, so it serves both
                // date pickers.
                Guarded([this] { dtpickerStartCloseUp(); });
            });
        };
        connect(d->calendarWidget(), &QCalendarWidget::clicked, this, closeUp);
        connect(d->calendarWidget(), &QCalendarWidget::activated, this, closeUp);
    }
    for (QTimeEdit* t : {dtpickerStartTime, dtpickerEndTime}) {
        t->setTimeSpec(Qt::UTC);
        t->setDisplayFormat(QtTimePattern(GetFormatSettings().LongTimeFormat, GetFormatSettings()));
        t->installEventFilter(this);
    }
    // A time change only merges the time into its date picker; the window is recomputed on
    // close-up or focus-out.
    connect(dtpickerStartTime, &QTimeEdit::timeChanged, this, [this] { Guarded([this] { dtpickerStartTimeChange(); }); });
    connect(dtpickerEndTime, &QTimeEdit::timeChanged, this, [this] { Guarded([this] { dtpickerEndTimeChange(); }); });
    pg->addWidget(lblStartDateTime, 0, 0, 1, 2);
    pg->addWidget(dtpickerStart, 1, 0);
    pg->addWidget(dtpickerStartTime, 1, 1);
    pg->addWidget(lblEndDateTime, 0, 2, 1, 2);
    pg->addWidget(dtpickerEnd, 1, 2);
    pg->addWidget(dtpickerEndTime, 1, 3);
    pg->setColumnStretch(4, 1);
    addRow(lblPeriod, period);

    // iCal filter.
    lblFilter = NewNamed<QLabel>(pnlMetaData, "lblFilter");
    auto* filter = new QWidget(pnlMetaData);
    auto* fl = new QHBoxLayout(filter);
    fl->setContentsMargins(0, 0, 0, 0);
    edtIcal = NewNamed<QLineEdit>(filter, "edtIcal");
    // The trailing action inside the edit opens the file dialog.
    QAction* icalDialog = edtIcal->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QLineEdit::TrailingPosition);
    icalDialog->setObjectName(QStringLiteral("actIcalDialog"));
    connect(icalDialog, &QAction::triggered, this, [this] { Guarded([this] { ChooseIcalFile(); }); });
    chkIcal = NewNamed<QCheckBox>(filter, "chkIcal");
    // clicked is not emitted by setChecked, so a box ticked in code goes through SetIcalTicked,
    // which calls chkIcalClick itself.
    connect(chkIcal, &QCheckBox::clicked, this, [this] { Guarded([this] { chkIcalClick(); }); });
    fl->addWidget(edtIcal, 1);
    fl->addWidget(chkIcal);
    addRow(lblFilter, filter);

    lblPlace = NewNamed<QLabel>(pnlMetaData, "lblPlace");
    edtPlace = NewNamed<QLineEdit>(pnlMetaData, "edtPlace");
    addRow(lblPlace, edtPlace);

    lblInstrument = NewNamed<QLabel>(pnlMetaData, "lblInstrument");
    lblInstrumentValue = NewNamed<QLabel>(pnlMetaData, "lblInstrumentValue");
    lblInstrumentValue->setTextFormat(Qt::PlainText);
    addRow(lblInstrument, lblInstrumentValue);

    lblComment = NewNamed<QLabel>(pnlMetaData, "lblComment");
    mmoComment = NewNamed<QPlainTextEdit>(pnlMetaData, "mmoComment");
    mmoComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoComment->setMaximumHeight(80);
    addRow(lblComment, mmoComment);

    lblPic = NewNamed<QLabel>(pnlMetaData, "lblPic");
    edtPic = NewNamed<QLineEdit>(pnlMetaData, "edtPic");
    addRow(lblPic, edtPic);

    // Dose: column heads, then the radon and the thoron row.
    lblDoseParam = NewNamed<QLabel>(pnlMetaData, "lblDoseParam");
    lblEqui = NewNamed<QLabel>(pnlMetaData, "lblEqui");
    lblCoeff = NewNamed<QLabel>(pnlMetaData, "lblCoeff");
    grid->addWidget(lblDoseParam, row, 0);
    grid->addWidget(lblEqui, row, 1);
    grid->addWidget(lblCoeff, row, 2);
    ++row;
    lblDoseRn = NewNamed<QLabel>(pnlMetaData, "lblDoseRn");
    // The equilibrium factor is capped at 1.0; the dose coefficients have no upper bound.
    edtFRn = NewDoseEdit(pnlMetaData, "edtFRn", 1.0);
    edtDRn = NewDoseEdit(pnlMetaData, "edtDRn", std::numeric_limits<double>::max());
    lblUnit222 = NewUnitLabel(pnlMetaData, "lblUnit222");
    grid->addWidget(lblDoseRn, row, 0);
    grid->addWidget(edtFRn, row, 1);
    grid->addWidget(edtDRn, row, 2);
    grid->addWidget(lblUnit222, row, 3);
    ++row;
    lblDoseTh = NewNamed<QLabel>(pnlMetaData, "lblDoseTh");
    edtDTh = NewDoseEdit(pnlMetaData, "edtDTh", std::numeric_limits<double>::max());
    lblUnit220 = NewUnitLabel(pnlMetaData, "lblUnit220");
    grid->addWidget(lblDoseTh, row, 0);
    grid->addWidget(edtDTh, row, 2);
    grid->addWidget(lblUnit220, row, 3);
    ++row;
    // The stretch row below the last one soaks up spare height, so the rows keep their natural
    // heights.
    grid->setRowStretch(row, 1);
    // Losing focus commits a dose edit (see eventFilter and edtFRnChange).
    for (QLineEdit* e : {edtFRn, edtDRn, edtDTh}) e->installEventFilter(this);

    // Results.
    pnlResults = NewNamed<QGroupBox>(splitter, "pnlResults");
    auto* rl = new QVBoxLayout(pnlResults);
    strngrdResults = new ResultsGridWidget(pnlResults);
    // However low the page, the label and unit rows, a period and the Total
    // row stay in sight.
    strngrdResults->setMinimumHeight(4 * strngrdResults->verticalHeader()->defaultSectionSize() +
                                     strngrdResults->horizontalScrollBar()->sizeHint().height() +
                                     2 * strngrdResults->frameWidth());
    rl->addWidget(strngrdResults);
    // The overlay is parented to the grid, which owns and deletes it.
    new TFrozenHeaderRows(strngrdResults);
    // Extra height goes to the results, not to the meta data.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);

    // Template, report button, warning.
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlReport"));
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    edtTemplate = NewNamed<QLineEdit>(bottom, "edtTemplate");
    QAction* templateDialog =
        edtTemplate->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QLineEdit::TrailingPosition);
    templateDialog->setObjectName(QStringLiteral("actTemplateDialog"));
    connect(templateDialog, &QAction::triggered, this, [this] { Guarded([this] { ChooseTemplate(); }); });
    edtTemplate->installEventFilter(this);
    btnReport = NewButton(bottom, "btnReport");
    connect(btnReport, &QPushButton::clicked, this, [this] { Guarded([this] { btnReportClick(); }); });
    imgWarning = NewNamed<QLabel>(bottom, "imgWarning");
    imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));
    imgWarning->hide();
    // The grid reports whether its rows span several campaigns; the icon and its hint follow.
    connect(strngrdResults, &ResultsGridWidget::multipleCampaignsChanged, this,
            [this](bool multiple, const QString& hint) {
                imgWarning->setVisible(multiple);
                imgWarning->setToolTip(hint);
            });
    bl->addWidget(edtTemplate, 1);
    bl->addWidget(btnReport);
    bl->addWidget(imgWarning);
    outer->addWidget(bottom);
}

void TFrameCalc::Retranslate()
{
    pnlMetaData->setTitle(Tr("Meta data"));
    lblTitle->setText(Tr("Title / Project"));
    lblPerson->setText(Tr("Exposed person or group"));
    lblPeriod->setText(Tr("Period"));
    lblStartDateTime->setText(Tr("Start Datetime"));
    lblEndDateTime->setText(Tr("End Datetime"));
    lblFilter->setText(Tr("Filter"));
    edtIcal->setPlaceholderText(Tr("Import an iCal file"));
    edtIcal->setToolTip(Tr("Choose an iCalendar file to filter your measuring data."));
    chkIcal->setText(Tr("iCal active"));
    lblPlace->setText(Tr("Place"));
    lblInstrument->setText(Tr("Instrument"));
    lblComment->setText(Tr("Comment"));
    lblPic->setText(Tr("Person in charge"));
    lblDoseParam->setText(Tr("Dose"));
    lblEqui->setText(Tr("Equilibrium factor"));
    lblCoeff->setText(Tr("Dose coefficient"));
    lblDoseRn->setText(Tr("Radon-222"));
    lblDoseTh->setText(Tr("Radon-220 (Thoron)"));
    pnlResults->setTitle(Tr("Results"));
    edtTemplate->setToolTip(TWorkbookReport::TemplateHint());
    btnReport->setText(Tr("Report/Export"));
    // A hidden icon gets its tooltip with the next multipleCampaignsChanged, so only a shown one
    // needs retranslating here.
    if (!imgWarning->isHidden()) imgWarning->setToolTip(TResultsGrid::WarningHint());
}

void TFrameCalc::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
        // Only a template the user has not edited is re-resolved, because SetTemplate picks the
        // program's template for the language shown.
        if (edtTemplate->text() == FTemplate) SetTemplate(FTemplate);
        // The grid's labels and units are translated texts too.
        if (!FIntegralDataSet.empty()) strngrdResults->SetMetaList(fMetaList);
    }
    QWidget::changeEvent(event);
}

bool TFrameCalc::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Opening a drop-down or a menu is no exit.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            if (watched == dtpickerStart || watched == dtpickerEnd || watched == dtpickerStartTime ||
                watched == dtpickerEndTime) {
                Guarded([this] { dtpickerStartCloseUp(); });
            } else if (watched == edtFRn || watched == edtDRn || watched == edtDTh) {
                auto* edit = static_cast<QLineEdit*>(watched);
                Guarded([this, edit] { edtFRnChange(edit); });
            } else if (watched == edtTemplate) {
                Guarded([this] { edtTemplateExit(); });
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- properties ----------------------------------------------------------------

namespace {
// The culture name of the language shown ("en", "de").
QString ShownCulture()
{
    const Localizer* loc = Localizer::Instance();
    // Empty when there is no Localizer instance or the index has no name.
    return loc ? loc->CultureNames().value(loc->CultureIndex()) : QString();
}
}  // namespace

void TFrameCalc::SetTemplate(const QString& value)
{
    // The program's own template comes in the language shown.
    FTemplate = TWorkbookReport::TemplateForLanguage(value, ShownCulture());
    edtTemplate->setText(FTemplate);
}

QString TFrameCalc::ReportDirectory() const
{
    return m_report->ReportDirectory();
}

void TFrameCalc::SetReportDirectory(const QString& value)
{
    m_report->SetReportDirectory(value);
}

void TFrameCalc::SetMetaList(const TMetaList& value)
{
    fMetaList = value;
    // The grid keeps the statistics with the periods they were computed
    // for, so new columns never meet periods changed since. Before the first
    // statistics there is nothing to show.
    if (!FIntegralDataSet.empty()) strngrdResults->SetMetaList(fMetaList);
}

void TFrameCalc::SetFilePeriod(const TPeriod& value)
{
    FFilePeriod = value;
    // From now on ClampedToFilePeriod limits windows to this period.
    m_hasFilePeriod = true;
    ShowInPickers(value);
    // Periods from before belong to another file, so they are dropped. The window is reset to the
    // whole file without clamping and without a signal.
    FExtendedIntegrSet.clear();
    FEvaluationWindow = FFilePeriod;
    FIntegrationSet.clear();
}

void TFrameCalc::SetMeasurementData(const TMeasurementData& value)
{
    SetMeasurementData(std::make_shared<const TMeasurementData>(value));
}

void TFrameCalc::SetMeasurementData(std::shared_ptr<const TMeasurementData> value)
{
    // A null pointer becomes empty data, keeping fMeasurementData non-null.
    if (!value) value = std::make_shared<const TMeasurementData>();
    fMeasurementData = std::move(value);
    const TValidityArray& v = fMeasurementData->SensorValidityMatrix.FValidityArray;
    // The validity flags are cached from fixed slots of the validity array; ShowDoseLayout reads
    // fPaecValid.
    fRadonSlowValid = v[0];
    fRadonFastValid = v[1];
    fThoronValid = v[2];
    fPaecValid = v[5];
    fUnits = fMeasurementData->RelatedUnitSettings;
    ShowDoseLayout();
}

void TFrameCalc::ShowDoseLayout()
{
    const bool paec = fPaecValid;
    // Radon's unit label shows the PAEC unit on a PAEC instrument and the general unit otherwise;
    // an empty unit keeps the label's previous text.
    const QString unit = QString::fromStdString(paec ? fUnits.DoseCoefficientUnitPaec : fUnits.DoseCoefficientUnit);
    const QString paecUnit = QString::fromStdString(fUnits.DoseCoefficientUnitPaec);
    if (!unit.isEmpty()) lblUnit222->setText(unit);
    if (!paecUnit.isEmpty()) lblUnit220->setText(paecUnit);
    // A PAEC instrument measures the progeny itself: no equilibrium factor,
    // but a thoron dose coefficient.
    lblDoseTh->setHidden(!paec);
    edtDTh->setHidden(!paec);
    lblUnit220->setHidden(!paec);
    lblEqui->setHidden(paec);
    edtFRn->setHidden(paec);
}

TDoseCoefficients TFrameCalc::DoseCoefficients() const
{
    // Unparsable text (half-typed, or only a separator) gives the edit's last accepted value
    // instead.
    auto value = [](const QLineEdit* e) {
        const std::optional<double> v = ParseDose(e->text());
        return v ? *v : e->property(LastValueProperty).toDouble();
    };
    TDoseCoefficients d;
    d.EquilibriumFactorRadon = value(edtFRn);
    d.DoseCoefficientRadon = value(edtDRn);
    d.DoseCoefficientThoron = value(edtDTh);
    return d;
}

void TFrameCalc::SetDoseCoefficients(const TDoseCoefficients& value)
{
    auto show = [](QLineEdit* e, double v) {
        // SignificantDecimals picks the decimals: 2.5 gives 1 and 1/3 gives the limit of 8. The
        // stored property keeps the full value.
        const int decimals = SignificantDecimals(8, v);
        e->setText(FormatFixed(v, 18, decimals));
        e->setProperty(LastValueProperty, v);
    };
    show(edtFRn, value.EquilibriumFactorRadon);
    show(edtDRn, value.DoseCoefficientRadon);
    show(edtDTh, value.DoseCoefficientThoron);
}

void TFrameCalc::SetIntegralDataSet(const TIntegralDataSet& value)
{
    FIntegralDataSet = value;
    RebuildGrid();
}

void TFrameCalc::RebuildGrid()
{
    // The units come from the data shown now, so the grid's headers match them.
    fUnits = fMeasurementData->RelatedUnitSettings;
    strngrdResults->SetIntegralDataSet(FIntegralDataSet, FIntegrationSet, fMetaList,
                                       fMeasurementData->SensorValidityMatrix, fUnits);
}

void TFrameCalc::SetExtendedIntegrSet(const TIntegrationSet& value)
{
    FExtendedIntegrSet = value;
    // The new periods are clipped to the present window; no signal is sent here.
    FIntegrationSet = ClipToEvaluationWindow(FExtendedIntegrSet, FEvaluationWindow);
}

void TFrameCalc::ShowPeriods(const TIntegrationSet& periods, const TPeriod& window)
{
    // The periods are set first, so SetEvaluationWindow clips the new ones and signals at most
    // once.
    SetExtendedIntegrSet(periods);
    SetEvaluationWindow(window);
}

void TFrameCalc::ShowStatistics(const TSharedData& data)
{
    SetMeasurementData(data.SharedMeasurementData());
    SetIntegralDataSet(data.IntegralDataSet());
}

void TFrameCalc::ShowNewData(const TSharedData& data, const TPeriod& filePeriod, const QString& fileName)
{
    // Signals are off while coefficients, validity, file period and window change together, so the
    // main window is not asked for statistics halfway through.
    SetAllowSignal(false);
    SetDoseCoefficients(data.DoseCoefficients());
    SetDataValid(data.MeasurementData().Valid);
    SetFilePeriod(filePeriod);
    SetEvaluationWindow(filePeriod);
    SetAllowSignal(true);
    SetFileName(fileName);
}

TIntegrationSet TFrameCalc::integrationSet() const
{
    // Computed afresh from the extended set and the window; it matches FIntegrationSet whenever
    // the two were updated together.
    return ClipToEvaluationWindow(FExtendedIntegrSet, FEvaluationWindow);
}

void TFrameCalc::SetEvaluationWindow(const TPeriod& value)
{
    // The window is clamped to the file's span first, so the pickers and the clipped periods never
    // reach outside it.
    FEvaluationWindow = ClampedToFilePeriod(value);
    ShowInPickers(FEvaluationWindow);
    FIntegrationSet = ClipToEvaluationWindow(FExtendedIntegrSet, FEvaluationWindow);
    // With no periods inside the window there is nothing to evaluate, so no signal is sent.
    if (!FIntegrationSet.empty()) Signal();
}

// --- pickers ---------------------------------------------------------------------

void TFrameCalc::ShowInPickers(const TPeriod& window)
{
    // The blockers keep the time pickers' timeChanged handlers from running while values are
    // shown.
    const QSignalBlocker b1(dtpickerStart), b2(dtpickerStartTime), b3(dtpickerEnd), b4(dtpickerEndTime);
    const QDateTime start = ToPicker(window.StartDateTime);
    const QDateTime end = ToPicker(window.EndDateTime);
    dtpickerStart->setDateTime(start);
    dtpickerStartTime->setTime(start.time());
    dtpickerEnd->setDateTime(end);
    dtpickerEndTime->setTime(end.time());
    // Remembering the exact values lets PickerStart and PickerEnd give them back unchanged for an
    // untouched picker, instead of their round trip through milliseconds.
    m_shownStart = window.StartDateTime;
    m_shownEnd = window.EndDateTime;
}

void TFrameCalc::ShowEndInPickers(TDateTime value)
{
    const QSignalBlocker b1(dtpickerEnd), b2(dtpickerEndTime);
    const QDateTime end = ToPicker(value);
    dtpickerEnd->setDateTime(end);
    dtpickerEndTime->setTime(end.time());
    m_shownEnd = value;
}

TDateTime TFrameCalc::PickerStart() const
{
    const QDateTime v = dtpickerStart->dateTime();
    // Only a picker the user changed is converted back from its shown value.
    return v == ToPicker(m_shownStart) ? m_shownStart : FromPicker(v);
}

TDateTime TFrameCalc::PickerEnd() const
{
    const QDateTime v = dtpickerEnd->dateTime();
    return v == ToPicker(m_shownEnd) ? m_shownEnd : FromPicker(v);
}

TPeriod TFrameCalc::ClampedToFilePeriod(const TPeriod& window) const
{
    // Without a file period the window passes unchanged.
    if (!m_hasFilePeriod) return window;
    const TDateTime lo = FFilePeriod.StartDateTime;
    // Taking the larger value keeps lo <= hi, which std::clamp requires, even for a file period
    // that ends before it starts. For a file span of 1.0 to 3.0, a window of 0.5 to 2.0 becomes
    // 1.0 to 2.0. A start after the end is not corrected here.
    const TDateTime hi = std::max(FFilePeriod.StartDateTime, FFilePeriod.EndDateTime);
    TPeriod p;
    p.StartDateTime = std::clamp(window.StartDateTime, lo, hi);
    p.EndDateTime = std::clamp(window.EndDateTime, lo, hi);
    return p;
}

void TFrameCalc::dtpickerStartTimeChange()
{
    QDateTime d = dtpickerStart->dateTime();
    d.setTime(dtpickerStartTime->time());
    // Blocking the date picker keeps the merge from raising its own change signals.
    const QSignalBlocker b(dtpickerStart);
    dtpickerStart->setDateTime(d);
}

void TFrameCalc::dtpickerEndTimeChange()
{
    QDateTime d = dtpickerEnd->dateTime();
    d.setTime(dtpickerEndTime->time());
    const QSignalBlocker b(dtpickerEnd);
    dtpickerEnd->setDateTime(d);
}

void TFrameCalc::dtpickerStartCloseUp()
{
    const TDateTime start = PickerStart();
    TDateTime end = PickerEnd();
    // An end before the start is moved up to the start, giving an empty window rather than a
    // reversed one.
    if (start > end) end = start;
    // The window is what gets evaluated, so the pickers show it: a report
    // states exactly the evaluated span.
    FEvaluationWindow = ClampedToFilePeriod({start, end});
    ShowInPickers(FEvaluationWindow);
    FIntegrationSet = ClipToEvaluationWindow(FExtendedIntegrSet, FEvaluationWindow);
    // Unlike SetEvaluationWindow, this signals even when no period falls inside the window.
    Signal();
}

// --- dose edits ---------------------------------------------------------------------

int TFrameCalc::SignificantDecimals(int maxDecimals, Real value)
{
    // Counts the decimals needed to show the value: each pass multiplies by 10 until the fraction
    // is gone. For 2.5, the first pass gives 25 and stops, so the result is 1.
    Real x = value;
    Real a = std::trunc(x);
    int n = 0;
    // Each step moves one decimal in front of the point; a value that never
    // becomes whole (or is not finite) stops at the limit.
    while (n < maxDecimals && std::isfinite(x) && x - std::trunc(x) != 0 && x - a > 1e-10) {
        ++n;
        x *= 10;
        // The 1e-10 nudge lets a product just below a whole number (2.99999999995) count as that
        // number: x - a becomes negative and the loop ends.
        a = std::trunc(x + 1e-10);
    }
    // This also maps a negative maxDecimals to 0.
    return std::max(0, std::min(n, maxDecimals));
}

void TFrameCalc::edtFRnChange(QLineEdit* edit)
{
    if (!edit) return;
    const std::optional<double> v = ParseDose(edit->text());
    // hasAcceptableInput also applies the validator's maximum, so a parsable value above it is not
    // accepted.
    if (v && edit->hasAcceptableInput()) {
        edit->setProperty(LastValueProperty, *v);
    } else {
        // Half-typed or out of range: the last accepted value returns.
        const double last = edit->property(LastValueProperty).toDouble();
        edit->setText(FormatFixed(last, 18, SignificantDecimals(8, last)));
    }
    // The tooltip shows the accepted value at full precision, whatever the edit shows.
    edit->setToolTip(DefaultNumberText(edit->property(LastValueProperty).toDouble()));
    // A changed coefficient changes the results, but only when there are periods to evaluate.
    if (!FIntegrationSet.empty()) Signal();
}

// --- signals -----------------------------------------------------------------------

void TFrameCalc::Signal()
{
    // Nothing is sent before Initialize has given a target, or while ShowNewData has signals off.
    if (m_signalTarget && FAllowSignal) m_signalTarget->IntegrationSetChanged(this);
}

TIntegrationSet TFrameCalc::ClipToEvaluationWindow(const TIntegrationSet& list, const TPeriod& window)
{
    return TSharedData::ClipToEvaluationWindow(list, window);
}

// --- initialisation and the iCal filter ------------------------------------------------

void TFrameCalc::Initialize(ISignalToMain* window, PythonEngine* engine)
{
    // A null window keeps any target set before.
    if (window) m_signalTarget = window;
    FPythonEngine = engine;
    // Without Python only the calendar filter is lost; the data still get
    // their statistics below.
    if (engine) Guarded([this, engine] { m_icalFilter->Bind(*engine); });
    for (QDateTimeEdit* d : {dtpickerStart, dtpickerEnd})
        d->setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC));
    // Resets the periods to the present pickers and signals; a ticked box then imports its file
    // again.
    ClearIcalFilter();
    if (chkIcal->isChecked()) ImportIcalFilter(edtIcal->text());
}

void TFrameCalc::SetIcalScriptFolder(const QString& folder)
{
    m_icalScriptFolder = folder;
    // The new filter replaces the old one, and is bound at once if an engine is already known.
    m_icalFilter = std::make_unique<TIcalPeriodFilter>(folder);
    if (FPythonEngine) Guarded([this] { m_icalFilter->Bind(*FPythonEngine); });
}

void TFrameCalc::ClearIcalFilter()
{
    // Without the filter no periods remain; the window comes from the pickers, clamped to the
    // file.
    FExtendedIntegrSet.clear();
    FIntegrationSet.clear();
    // Only the file's span can be evaluated; the pickers show what is.
    FEvaluationWindow = ClampedToFilePeriod({PickerStart(), PickerEnd()});
    ShowInPickers(FEvaluationWindow);
    Signal();
}

void TFrameCalc::SetIcalTicked(bool ticked)
{
    // Nothing happens when the box already has this state, so ticking it twice never imports
    // twice.
    if (chkIcal->isChecked() == ticked) return;
    {
        const QSignalBlocker b(chkIcal);
        chkIcal->setChecked(ticked);
    }
    // Applies the new state as a user's click would, because setChecked emits no clicked signal.
    chkIcalClick();
}

void TFrameCalc::chkIcalClick()
{
    if (chkIcal->isChecked())
        ImportIcalFilter(edtIcal->text());
    else
        ClearIcalFilter();
}

void TFrameCalc::ImportIcalFilter(const QString& fileName)
{
    using R = TIcalPeriodFilter::TImportResult;
    // The filter gets the pickers' span, the file period and the window, and returns its result
    // with both period sets.
    const TIcalPeriodFilter::TImport r =
        m_icalFilter->ImportIcalFilter(fileName, PickerStart(), PickerEnd(), FFilePeriod, FEvaluationWindow);
    switch (r.Result) {
    case R::Accepted:
        FExtendedIntegrSet = r.ExtendedIntegrSet;
        FIntegrationSet = r.IntegrationSet;
        // Accepted periods with none inside the window send no signal.
        if (!FIntegrationSet.empty()) Signal();
        break;
    case R::NoFile:
    case R::AllOutside:
        // A missing file or periods all outside the window untick the box, which clears the filter
        // through chkIcalClick.
        SetIcalTicked(false);
        break;
    case R::Failed:
        // A failed import leaves the sets and the box as they were.
        break;
    }
}

void TFrameCalc::ChooseIcalFile()
{
    // The filter string pairs each description with its patterns, in the '|'-separated form
    // GetOpenFileName takes; the dialog opens in the folder last used.
    const QString name = GetPrompts().GetOpenFileName(Tr("Choose an iCalendar file to filter your measuring data."),
                                                      FIcalDirectory,
                                                      Tr("iCal files (*.ics)") + QStringLiteral("|*.ics;*.ical|") +
                                                          Tr("All files (*.*)") + QStringLiteral("|*.*"));
    // An empty name means the dialog was cancelled.
    edtIcalAfterDialog(name, !name.isEmpty());
}

void TFrameCalc::edtIcalAfterDialog(const QString& fileName, bool accepted)
{
    if (!accepted) return;
    edtIcal->setText(fileName);
    // The folder is remembered for the next dialog.
    FIcalDirectory = QFileInfo(fileName).absolutePath();
    // An already active filter takes the new file at its next import.
    SetIcalTicked(true);
}

// --- results -----------------------------------------------------------------------

TResultsRow TFrameCalc::GetResultsRow(int index) const
{
    // The result accessors below all read from the grid, which holds the statistics.
    return strngrdResults->GetResultsRow(index);
}

const TResults& TFrameCalc::Results() const
{
    return strngrdResults->Grid().Results();
}

const TResultsRow& TFrameCalc::Summary() const
{
    return strngrdResults->Grid().Summary();
}

int TFrameCalc::LastRow() const
{
    return strngrdResults->LastRow();
}

int TFrameCalc::LastCol() const
{
    return strngrdResults->LastCol();
}

// --- report ------------------------------------------------------------------------

TReportData TFrameCalc::ReportData() const
{
    // Collects the fields as shown and the labels in the language shown, so the report carries the
    // current captions.
    TReportData d;
    TReportMetaData& m = d.Meta;
    m.Title = edtTitle->text();
    m.Person = edtPerson->text();
    m.Place = edtPlace->text();
    m.Instrument = lblInstrumentValue->text();
    m.Comment = mmoComment->toPlainText();
    m.PersonInCharge = edtPic->text();
    m.FileName = fFileName;
    // The period comes from the pickers, which after close-up show the evaluated window.
    m.Start = PickerStart();
    m.End = PickerEnd();
    m.DoseCoefficients = DoseCoefficients();
    TReportLabels& l = d.Labels;
    l.Title = lblTitle->text();
    l.Person = lblPerson->text();
    l.Start = lblStartDateTime->text();
    l.End = lblEndDateTime->text();
    l.Place = lblPlace->text();
    l.Instrument = lblInstrument->text();
    l.Comment = lblComment->text();
    l.PersonInCharge = lblPic->text();
    l.Equilibrium = lblEqui->text();
    l.Coefficient = lblCoeff->text();
    l.DoseRn = lblDoseRn->text();
    l.DoseTh = lblDoseTh->text();
    // These are pointers into data the frame holds, so the report data must not outlive the frame
    // or a change of its data.
    d.MeasurementData = fMeasurementData.get();
    d.Results = &strngrdResults->Grid();
    d.EvaluationWindow = FEvaluationWindow;
    d.DeviceString = fDeviceString;
    d.ChartImageFileName = fChartImageFileName;
    d.SpectrumImageFileName = fSpectrumImageFileName;
    return d;
}

void TFrameCalc::SetReportOpener(std::function<bool(const QString&)> opener)
{
    m_report->SetOpener(std::move(opener));
}

void TFrameCalc::ChooseTemplate()
{
    const QString chosen = TWorkbookReport::ChooseTemplate(FTemplate);
    edtTemplateAfterDialog(chosen, !chosen.isEmpty());
}

void TFrameCalc::edtTemplateAfterDialog(const QString& fileName, bool accepted)
{
    if (!accepted) return;
    // A file the workbook layer cannot fill is refused at once.
    if (!TWorkbookReport::IsUsableTemplate(fileName)) {
        // Shows the program's error for an unusable template and restores the template the edit
        // showed before.
        ShowError(260);
        edtTemplate->setText(FTemplate);
        return;
    }
    edtTemplate->setText(fileName);
    FTemplate = fileName;
}

void TFrameCalc::edtTemplateExit()
{
    // Only a path the user typed is judged; leaving the edit untouched says
    // nothing new.
    if (edtTemplate->text() == FTemplate) return;
    // TemplateEditExit decides what text the edit keeps; FTemplate itself is not changed here.
    edtTemplate->setText(TWorkbookReport::TemplateEditExit(edtTemplate->text(), FTemplate));
}

QString TFrameCalc::btnReportClick()
{
    const QString path = edtTemplate->text();
    // Refused before anything else happens (no save, no images).
    if (!TWorkbookReport::IsUsableTemplate(path)) {
        ShowError(260);
        return {};
    }
    // Hands the template, the collected data and the frame itself to the report, and returns what
    // it returns; an empty result means no report.
    return m_report->ReportButtonClick(path, ReportData(), *this);
}

QString TFrameCalc::SaveDataFile()
{
    // Without a main window there is nothing to save through, so the present file name is
    // returned.
    if (!m_signalTarget) return fFileName;
    try {
        m_signalTarget->SaveDataFile(this);
    } catch (const std::exception&) {
        // "Save as" shows its own errors; an abandoned save ends the report
        // without a further word.
        return {};
    }
    // Returns fFileName as it stands after the save.
    return fFileName;
}

void TFrameCalc::PrepareReportImages(const QString& chartFile, const QString& spectrumFile)
{
    // The chart cursor may have replaced the total by the statistics of the
    // record under it; the report is written from freshly computed ones.
    Signal();
    if (!m_signalTarget) return;
    // The main window writes its own images first; the copies below are made from them.
    m_signalTarget->PrepareReportImages(this);
    // The report owns its copies, as PNG whatever the main window wrote.
    auto copy = [](const QString& from, const QString& to) {
        // A missing name on either side, or a source that is not a file, skips that copy.
        if (from.isEmpty() || to.isEmpty() || !QFileInfo(from).isFile()) return;
        const QImage image(from);
        // An image that cannot be read is skipped without a word.
        if (!image.isNull()) image.save(to, "PNG");
    };
    copy(fChartImageFileName, chartFile);
    copy(fSpectrumImageFileName, spectrumFile);
}
