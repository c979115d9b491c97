#pragma once
// Fills an .xlsx template in place and appends generated sheets.
//
// Everything in the user's template that is not touched (styles, charts,
// page set-up, other sheets, unknown parts) is written back unchanged. Cells
// are found by their whole text (shared or inline strings) and replaced by a
// text, number or date-time; a picture anchored in a cell can be swapped for
// an image file; a block of template rows can be repeated once per item. New
// sheets are written row by row to a temporary file, so a sheet of 65,535
// rows never exists as a document tree in memory.
//
// Only Office Open XML workbooks (.xlsx, .xlsm, .xltx, .xltm) are edited
// here; .ods and .xls reach this layer converted to .xlsx
// (WorkbookConversion.h).
//
// Errors (damaged template, missing parts, oversize entries, failed save)
// raise WorkbookError with a message for the user; the workbook object stays
// usable for destruction only.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct zip;

class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a template may hold at most; tests shrink it. Every part is held
// unpacked and its XML parsed into a tree several times its size, so the
// sums stay within what a desktop can spare; the sizes the archive states
// are checked before anything is unpacked.
struct WorkbookLimits {
    qint64 maxEntryBytes = 64LL * 1024 * 1024;   // one part, unpacked
    qint64 maxTotalBytes = 256LL * 1024 * 1024;  // all parts, unpacked
    int maxEntries = 20000;
    // Unpacked to packed size beyond which a part above ratioFloorBytes is
    // taken for a bomb (deflate tops out near 1000:1; real sheets and
    // pictures stay far below this).
    qint64 maxRatio = 200;
    qint64 ratioFloorBytes = 4LL * 1024 * 1024;
    void SetMaxEntryBytes(qint64 v) { maxEntryBytes = v; }
    void SetMaxTotalBytes(qint64 v) { maxTotalBytes = v; }
    void SetMaxEntries(int v) { maxEntries = v; }
    void SetMaxRatio(qint64 v) { maxRatio = v; }
};

// A value for a cell.
struct CellValue {
    enum Kind { Empty, Text, Number, DateTime } kind = Empty;
    QString text;
    double number = 0;  // a number, or days since 1899-12-30 for DateTime

    static CellValue MakeEmpty() { return {}; }
    static CellValue MakeText(const QString& t) { return {Text, t, 0}; }
    static CellValue MakeNumber(double v) { return {Number, {}, v}; }
    static CellValue MakeDateTime(double dt) { return {DateTime, {}, dt}; }
};

// A cell of a template sheet: sheet index from 0, row and column from 1.
struct CellRef {
    int sheet = -1;
    int row = 0;
    int col = 0;
    bool IsValid() const { return sheet >= 0 && row > 0 && col > 0; }
    bool operator==(const CellRef&) const = default;
};

// "A1" <-> (row 1, col 1). Parse gives false for anything else.
QString CellName(int row, int col);
bool ParseCellName(const QString& name, int& row, int& col);
// Column letters of a 1-based column ("A", "AB").
QString ColumnName(int col);

// Where a picture sits: the anchor cell (0-based, as in the drawing), the
// offsets into it and the size in pixels (96 dpi).
struct PictureRect {
    int col = 0;
    int row = 0;
    qint64 colOffsetEmu = 0;
    qint64 rowOffsetEmu = 0;
    double widthPx = 0;
    double heightPx = 0;
};

// Formatting of a cell in an appended sheet.
struct CellStyle {
    bool wrap = false;
    bool italic = false;
    bool bottomBorder = false;  // medium, black
    bool alignRight = false;
    int decimals = -1;          // numbers: fixed decimals; -1 general
    bool dateTime = false;      // date-time number format
    bool operator==(const CellStyle&) const = default;
    // Flags of both (decimals and date-time of `other` where it sets them).
    CellStyle MergedWith(const CellStyle& other) const;
};

// A run of rich text.
struct TextRun {
    QString text;
    bool superscript = false;
};

class Workbook;

// A sheet appended to the workbook, written row by row. Calls apply to the
// current row and its last cell. Rows are flushed to disk as the next row
// starts, so only the current row is in memory.
class SheetWriter {
public:
    ~SheetWriter();
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    QString Name() const;

    // Starts the next row (the first call starts row 1).
    void AddRow();
    void AddEmpty();
    void AddText(const QString& text);
    void AddNumber(double value, int decimals = -1);
    void AddDateTime(double dateTime);
    // Appends runs to the last cell (which becomes a rich-text cell).
    void AppendRichText(const QString& text, bool superscript = false);

    // Style of the last cell (merged into what it has).
    void SetCellStyle(const CellStyle& style);
    // Style of every cell of the current row, also cells added later.
    void SetRowStyle(const CellStyle& style);
    // Row height of the current row fitted to its line count.
    void SetRowMultiLineHeight();
    // Column width in pixels and an optional style its cells take (1-based).
    void SetColumnWidth(int col, double pixels);
    void SetColumnStyle(int col, const CellStyle& style);

    int RowCount() const { return m_row; }

private:
    friend class Workbook;
    struct Impl;
    explicit SheetWriter(Workbook* wb, const QString& name, const QString& rowsFile);
    void FlushRow();
    void Finish();

    Workbook* m_wb;
    QString m_name;
    QString m_rowsFile;
    int m_row = 0;
    std::unique_ptr<Impl> d;
};

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    void SetLimits(const WorkbookLimits& limits) { m_limits = limits; }

    // Whether the layer can fill a file of this name (".xlsx", ".xlsm", ".xltx", ".xltm").
    static bool CanFill(const QString& path);

    void Load(const QString& path);
    // The same from a workbook already in memory; `name` stands for it in
    // messages.
    void LoadData(const QByteArray& bytes, const QString& name);

    // The format the loaded workbook is saved in: "xlsx", or "xlsm" when it
    // carries macros (a spreadsheet program refuses such a workbook named
    // ".xlsx"). The save dialog's filter in the program's form, and a file
    // name given that extension when it has another.
    QString FileExtension() const;
    QString SaveFilter() const;
    QString WithFileExtension(const QString& path) const;
    // Writes to a temporary file beside `path` and renames it on success; the
    // old file survives any failure.
    void Save(const QString& path);

    QStringList SheetNames() const;

    // First cell (sheets in order, rows then columns) whose whole text,
    // leading and trailing blanks ignored, is `text`.
    CellRef FindCell(const QString& text);
    std::vector<CellRef> FindCells(const QString& text);
    QString CellText(const CellRef& cell);

    // Replaces every cell holding `placeholder`; returns how many.
    int Replace(const QString& placeholder, const CellValue& value);
    void SetCell(const CellRef& cell, const CellValue& value);
    // Wrapped text and a row height for the cell's line count.
    void SetCellWrapped(const CellRef& cell);
    void SetRowHeightPx(int sheet, int row, double pixels);

    // Date-time cells get a copy of their own style with this number format.
    void SetDateTimeFormat(const QString& excelFormat) { m_dateFormat = excelFormat; }

    // The first picture anchored in the cell, if any.
    std::optional<PictureRect> PictureAt(const CellRef& cell);
    // Swaps the first picture anchored in the cell for the image file: same
    // place and width, height from the image's proportions; the cell's row
    // takes that height. False when no picture is anchored there; raises
    // when the image cannot be read.
    bool ReplacePicture(const CellRef& cell, const QString& imageFile);

    // Repeated blocks: in each sheet, the rows from the first to the last that
    // hold one of the placeholders. Next writes one more copy of every block
    // (in order, where the block stood); ReplaceInRepeat fills the latest
    // copies; End removes the template blocks and closes the gaps.
    // Everything below moves with the rows: merged ranges, pictures,
    // formulas of every sheet, defined names (print areas), chart series,
    // conditional formats and validations. What covered the template block
    // covers all copies; a single reference into it points at the last copy
    // (#REF! when there is none). Returns the number of sheets with a block.
    int BeginRepeat(const QStringList& rowPlaceholders);
    void NextRepeat();
    int ReplaceInRepeat(const QString& placeholder, const CellValue& value);
    void EndRepeat();

    // Appends a sheet; the name is made valid and unique. The writer lives
    // until the workbook is saved or destroyed.
    SheetWriter& AddSheet(const QString& name);
    // A valid sheet name not yet used (Excel's rules: 1..31 characters, none
    // of []:*?/\, no leading or trailing apostrophe, unique ignoring case).
    QString UniqueSheetName(const QString& wanted) const;

private:
    friend class SheetWriter;
    struct Impl;
    // Reads the parts of an opened archive (and discards it).
    void LoadArchive(zip* z, const QString& path);
    std::unique_ptr<Impl> d;
    WorkbookLimits m_limits;
    QString m_dateFormat = QStringLiteral("dd.mm.yyyy hh:mm:ss");
};
