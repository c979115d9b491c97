/*
 * Builds small xlsx packages in memory with libzip and loads them into Workbook. The tests then
 * fill placeholders, repeat row blocks, swap pictures, append sheets and save, and read each
 * result back through a Python openpyxl dump to check values, styles, row heights, anchors and raw
 * part XML. Template assembles the map of part names to contents, WriteZip packs it, and
 * WorkbookTest::Make joins the two inside a per-test temporary folder. ReadBack returns the dump's
 * JSON, and Sheet and CellOf pick into it. A repeated block is driven in a fixed order:
 * BeginRepeat, then NextRepeat before each copy's ReplaceInRepeat calls, then EndRepeat before
 * anything that needs the finished sheet.
 */
#include "Workbook.h"

#include "DateUtils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <map>

namespace {

// Holds only the opening of a relationships part, up to its root element. Each use appends its
// Relationship elements and the closing tag, so the string is never a whole part on its own.
const char* Rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
// Common prefix of relationship types. Each use appends the short name (officeDocument, worksheet,
// styles, sharedStrings, drawing, image).
const char* RelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

using Parts = std::map<std::string, std::string>;

// Packs the part map into a new zip at path, storing every entry name flagged as UTF-8.
void WriteZip(const QString& path, const Parts& parts)
{
    int err = 0;
    // ZIP_TRUNCATE empties an archive already at the path instead of adding entries to it.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(z);
    for (const auto& [name, data] : parts) {
        // With freep 0 libzip does not take over the buffer and reads it only at zip_close. The
        // strings in parts must therefore stay alive until then, and they do, because parts is the
        // caller's map.
        zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8), 0);
    }
    // Entries are compressed and written only here, so a nonzero result means nothing usable
    // reached the disk.
    ASSERT_EQ(zip_close(z), 0);
}

// A workbook with one sheet "Data" and the given sheet data; optional shared
// strings and a drawing.
Parts Template(const std::string& sheetData, const std::vector<std::string>& strings = {},
               const std::string& afterSheetData = {}, const std::string& drawing = {})
{
    // Content types always declare the shared strings and drawing parts, even when no drawing part
    // is written. Every loaded template therefore carries these overrides.
    Parts p;
    p["[Content_Types].xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "<Override PartName=\"/xl/drawings/drawing1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>"
        "</Types>";
    // The package-level relationship that leads a reader to xl/workbook.xml.
    p["_rels/.rels"] = std::string(Rels) + "<Relationship Id=\"rId1\" Type=\"" + RelType +
                       "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    // A single sheet named Data, bound to rId1 of the workbook's own relationships.
    p["xl/workbook.xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // These rIds are numbered within the workbook's relationships part only. The sheet's drawing
    // below can also use rId1 because each rels part keeps its own ids.
    p["xl/_rels/workbook.xml.rels"] = std::string(Rels) + "<Relationship Id=\"rId1\" Type=\"" + RelType +
                                      "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                      "<Relationship Id=\"rId2\" Type=\"" + RelType +
                                      "styles\" Target=\"styles.xml\"/>"
                                      "<Relationship Id=\"rId3\" Type=\"" + RelType +
                                      "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    // Defines two cell formats: index 0 is plain, and index 1 uses font 1, which is bold. A
    // template cell reaches the bold one with s="1".
    p["xl/styles.xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
        "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs>"
        "</styleSheet>";
    // Shared strings are inserted without escaping, so callers pass text without markup
    // characters. Their order sets the index a t="s" cell names: with {"$TITLE", "Keep me"},
    // <v>1</v> reads Keep me.
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
                      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const auto& s : strings) sst += "<si><t>" + s + "</t></si>";
    p["xl/sharedStrings.xml"] = sst + "</sst>";
    // The dimension is fixed at A1 whatever the rows hold. afterSheetData follows sheetData and
    // comes before the drawing element, which is the schema's place for merged cells, conditional
    // formats and validations.
    std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                        "<dimension ref=\"A1\"/><sheetData>" +
                        sheetData + "</sheetData>" + afterSheetData;
    // Only with a drawing does the sheet get its own rels, the drawing part with its rels, and an
    // image.
    if (!drawing.empty()) {
        sheet += "<drawing r:id=\"rId1\"/>";
        p["xl/worksheets/_rels/sheet1.xml.rels"] = std::string(Rels) + "<Relationship Id=\"rId1\" Type=\"" + RelType +
                                                   "drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>";
        p["xl/drawings/drawing1.xml"] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xdr:wsDr "
            "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
            drawing + "</xdr:wsDr>";
        p["xl/drawings/_rels/drawing1.xml.rels"] = std::string(Rels) + "<Relationship Id=\"rId1\" Type=\"" + RelType +
                                                   "image\" Target=\"../media/image1.png\"/></Relationships>";
        // An 8 by 6 gray PNG, encoded in memory, is the image that the drawing's r:embed="rId1"
        // resolves to through the drawing rels.
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(Qt::gray);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        p["xl/media/image1.png"] = png.toStdString();
    }
    // The closing tag comes last so that an optional drawing element stays inside the worksheet.
    p["xl/worksheets/sheet1.xml"] = sheet + "</worksheet>";
    return p;
}

// A picture anchored from (col, row), both 0-based, across two cells, with
// the given width and height in pixels.
std::string TwoCellPicture(int col, int row, int widthPx, int heightPx)
{
    // 9525 EMU make one pixel at 96 dpi, so a width of 400 px gives cx = 3810000.
    const std::string cx = std::to_string(widthPx * 9525), cy = std::to_string(heightPx * 9525);
    // The to-corner is always 4 columns right and 10 rows down from the from-corner, whatever the
    // pixel size. Only the ext element carries the stated size, and r:embed rId1 matches the image
    // relationship Template writes.
    return "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>" + std::to_string(col) +
           "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(row) +
           "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>" + std::to_string(col + 4) +
           "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(row + 10) +
           "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\"/>"
           "<xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch>"
           "</xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
           "</xdr:twoCellAnchor>";
}

// The workbook as openpyxl reads it.
QJsonObject ReadBack(const QString& path)
{
    // Runs the dump script on the saved file. It prints one JSON object on stdout with the sheets,
    // anchors, part texts and entry names the tests inspect.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(CVX_TEST_SOURCE_DIR "/platform/workbook_dump.py"), path});
    // Failures are recorded with EXPECT instead of aborting. Output that is not JSON then parses
    // to an empty object, so the later checks fail with their own messages.
    EXPECT_TRUE(py.waitForFinished(60000));
    const QByteArray err = py.readAllStandardError();
    // The script's stderr is attached to the failure so that a Python error shows in the test log.
    EXPECT_EQ(py.exitCode(), 0) << err.toStdString();
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

// Sheet i of the dump, in workbook order.
QJsonObject Sheet(const QJsonObject& book, int i)
{
    return book.value("sheets").toArray().at(i).toObject();
}

// Looks a cell up by its A1-style reference. A cell the dump does not list gives an empty object,
// whose value reads as null.
QJsonObject CellOf(const QJsonObject& sheet, const char* ref)
{
    return sheet.value("cells").toObject().value(ref).toObject();
}

// Each test gets a fresh temporary folder, which QTemporaryDir removes when the fixture is
// destroyed.
class WorkbookTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QString Make(const char* name, const Parts& parts)
    {
        const QString p = Path(name);
        WriteZip(p, parts);
        return p;
    }
};

// Covers replacement in shared and inline strings, line-break and markup handling, and date cells
// keeping their style.
TEST_F(WorkbookTest, PlaceholdersInSharedAndInlineStringsAndDateTimes)
{
    // Shared indices map as follows: A1 is 0 ($TITLE), C1 is 1, A2 is 2 ($START, bold through
    // s="1"), B2 is 3 (" $F222 ") and C2 is 4 ($END). B1 holds $TITLE inline.
    const QString tpl = Make("t.xlsx",
                             Template("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                      "<c r=\"B1\" t=\"inlineStr\"><is><t>$TITLE</t></is></c>"
                                      "<c r=\"C1\" t=\"s\"><v>1</v></c></row>"
                                      "<row r=\"2\"><c r=\"A2\" s=\"1\" t=\"s\"><v>2</v></c>"
                                      "<c r=\"B2\" t=\"s\"><v>3</v></c><c r=\"C2\" t=\"s\"><v>4</v></c></row>",
                                      {"$TITLE", "Keep me", "$START", " $F222 ", "$END"}));
    Workbook wb;
    wb.Load(tpl);
    EXPECT_EQ(wb.SheetNames(), QStringList({"Data"}));
    // CellRef is read here as sheet index, 1-based row, 1-based column, so A2 gives {0, 2, 1} and
    // B2 gives {0, 2, 2}.
    EXPECT_EQ(wb.FindCell("$START"), (CellRef{0, 2, 1}));
    EXPECT_EQ(wb.FindCell("$F222"), (CellRef{0, 2, 2}));  // blanks around a placeholder do not matter
    EXPECT_FALSE(wb.FindCell("$MISSING").IsValid());

    // The count is cells replaced: the shared $TITLE in A1 and the inline one in B1 give 2.
    EXPECT_EQ(wb.Replace("$TITLE", CellValue::MakeText("Keller <Süd> & Co\r\nzweite Zeile")), 2);
    const double start = DateUtils::EncodeDateTime(2024, 2, 29, 13, 5, 9, 0);
    EXPECT_EQ(wb.Replace("$START", CellValue::MakeDateTime(start)), 1);
    EXPECT_EQ(wb.Replace("$F222", CellValue::MakeNumber(-1.0)), 1);
    EXPECT_EQ(wb.Replace("$END", CellValue::MakeEmpty()), 1);
    wb.Save(Path("out.xlsx"));

    const QJsonObject s = Sheet(ReadBack(Path("out.xlsx")), 0);
    for (const char* ref : {"A1", "B1"})
        EXPECT_EQ(CellOf(s, ref).value("value").toString(), QStringLiteral("Keller <Süd> & Co\nzweite Zeile")) << ref;
    EXPECT_EQ(CellOf(s, "C1").value("value").toString(), QStringLiteral("Keep me"));
    // The date cell keeps its own (bold) style and gains a date format.
    const QJsonObject a2 = CellOf(s, "A2");
    EXPECT_EQ(a2.value("value").toString(), QStringLiteral("2024-02-29T13:05:09"));
    EXPECT_EQ(a2.value("fmt").toString(), QStringLiteral("dd.mm.yyyy hh:mm:ss"));
    EXPECT_TRUE(a2.value("bold").toBool());
    EXPECT_EQ(CellOf(s, "B2").value("value").toDouble(), -1.0);
    // MakeEmpty leaves the cell without a value, which the dump reports as null.
    EXPECT_TRUE(CellOf(s, "C2").value("value").toVariant().isNull());
}

// Checks the row heights Workbook sets for wrapped multi-line text, for a plain cell, a merged
// cell and a row already taller than needed.
TEST_F(WorkbookTest, WrappedCommentRowFitsItsLines)
{
    // Columns of the default width (about 8 characters); row 3's cell is merged over five columns;
    // row 4 is already taller than its text needs.
    const std::string rows = "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c></row>"
                             "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>0</v></c></row>"
                             "<row r=\"4\" ht=\"100\" customHeight=\"1\"><c r=\"B4\" t=\"s\"><v>0</v></c></row>";
    const QString tpl = Make("t.xlsx", Template(rows, {"$COMMENT"},
                                                "<mergeCells count=\"1\"><mergeCell ref=\"B3:F3\"/></mergeCells>"));
    Workbook wb;
    wb.Load(tpl);
    const QString comment = QString(20, QLatin1Char('a')) + QStringLiteral("\r\nend");
    // All three cells share string 0, so one Replace reaches 3 cells.
    EXPECT_EQ(wb.Replace("$COMMENT", CellValue::MakeText(comment)), 3);
    // Wrapping is set per cell after the text is in place, and the heights checked below follow
    // from wrapped text and column widths.
    for (const CellRef& c : {CellRef{0, 2, 2}, CellRef{0, 3, 2}, CellRef{0, 4, 2}}) wb.SetCellWrapped(c);
    wb.Save(Path("out.xlsx"));

    // Heights are in points, at 15 per line here: row 2 needs four lines (60) and row 3 needs two
    // (30).
    const QJsonObject s = Sheet(ReadBack(Path("out.xlsx")), 0);
    const QJsonObject heights = s.value("heights").toObject();
    EXPECT_EQ(heights.value("2").toDouble(), 60.0);  // 20 characters take three lines, then one more
    EXPECT_EQ(heights.value("3").toDouble(), 30.0);  // merged: wide enough for the first line
    EXPECT_EQ(heights.value("4").toDouble(), 100.0); // never shrinks a row
    for (const char* ref : {"B2", "B3", "B4"}) EXPECT_TRUE(CellOf(s, ref).value("wrap").toBool()) << ref;
}

// Expands a one-row block to 3, 1 and 0 copies, and checks that everything below it moves with it:
// the total, the merge, the picture, the dimension, the conditional format and the validation.
TEST_F(WorkbookTest, RepeatedBlockShiftsEverythingBelow)
{
    // Row 2 is the block; below it a total, a merged range and a picture.
    const std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                             "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>2</v></c></row>"
                             "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>3</v></c></row>"
                             "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>4</v></c></row>";
    // The block's values are marked above 100; the total is checked below 0.
    const Parts parts = Template(rows, {"Header", "$ROW_START", "$ROW_222AVG", "$TOTAL_222AVG", "below"},
                                 "<mergeCells count=\"1\"><mergeCell ref=\"A4:B4\"/></mergeCells>"
                                 "<conditionalFormatting sqref=\"B2\"><cfRule type=\"expression\" priority=\"1\">"
                                 "<formula>B2&gt;100</formula></cfRule></conditionalFormatting>"
                                 "<dataValidations count=\"1\"><dataValidation type=\"decimal\" operator=\"greaterThan\" "
                                 "sqref=\"A3\"><formula1>0</formula1></dataValidation></dataValidations>",
                                 TwoCellPicture(1, 5, 40, 30));
    // All three cases load this one file, so each starts from the unchanged template.
    const QString tpl = Make("t.xlsx", parts);

    struct Case {
        int items;
        int totalRow;
        const char* marked;  // where the block's conditional format ends up
    };
    // The conditional format on B2 widens to cover every copy, keeping its relative formula
    // B2>100. It stays B2 for a single copy and disappears when the block is removed.
    for (const Case c : {Case{3, 5, "<conditionalFormatting sqref=\"B2:B4\"><cfRule type=\"expression\" priority=\"1\">"
                                     "<formula>B2&gt;100</formula>"},
                         Case{1, 3, "<conditionalFormatting sqref=\"B2\"><cfRule type=\"expression\" priority=\"1\">"
                                     "<formula>B2&gt;100</formula>"},
                         Case{0, 2, nullptr}}) {
        Workbook wb;
        wb.Load(tpl);
        // The test expects 1 here, where the block is the single row 2 holding both placeholders.
        ASSERT_EQ(wb.BeginRepeat({"$ROW_START", "$ROW_222AVG"}), 1);
        for (int i = 0; i < c.items; ++i) {
            // NextRepeat must precede the replacements of each copy.
            wb.NextRepeat();
            // Uses date serials from 45000 upward, which the check below expects to read back in
            // March 2023.
            EXPECT_EQ(wb.ReplaceInRepeat("$ROW_START", CellValue::MakeDateTime(45000 + i)), 1);
            EXPECT_EQ(wb.ReplaceInRepeat("$ROW_222AVG", CellValue::MakeNumber(100.5 + i)), 1);
        }
        // With zero items EndRepeat removes the template row itself, so the rows below move up by
        // one.
        wb.EndRepeat();
        // The total is replaced only after the block is closed, when it sits at row 2 + items.
        EXPECT_EQ(wb.Replace("$TOTAL_222AVG", CellValue::MakeNumber(7)), 1);
        const QString out = Path("out.xlsx");
        wb.Save(out);

        const QJsonObject book = ReadBack(out);
        const QJsonObject s = Sheet(book, 0);
        // One template row becomes items rows, so the rows below move by items - 1: that is +2 for
        // 3 copies, 0 for 1 and -1 for 0.
        const int shift = c.totalRow - 3;
        for (int i = 0; i < c.items; ++i) {
            const std::string r = std::to_string(2 + i);
            EXPECT_EQ(CellOf(s, ("B" + r).c_str()).value("value").toDouble(), 100.5 + i) << c.items;
            EXPECT_TRUE(CellOf(s, ("A" + r).c_str()).value("value").toString().startsWith("2023-03-")) << c.items;
        }
        const std::string total = "A" + std::to_string(c.totalRow);
        EXPECT_EQ(CellOf(s, total.c_str()).value("value").toDouble(), 7.0) << c.items;
        // The merge A4:B4 follows the shift and becomes A6:B6 for three copies and A3:B3 for none.
        EXPECT_EQ(s.value("merged").toArray(),
                  QJsonArray({QStringLiteral("A%1:B%1").arg(4 + shift)}))
            << c.items;
        EXPECT_EQ(s.value("max_row").toInt(), 4 + shift);
        // The anchor row is 0-based, so row 5 becomes 7, 5 or 4.
        const QJsonObject anchor = book.value("anchors").toObject().value("xl/drawings/drawing1.xml").toArray().at(0).toObject();
        EXPECT_EQ(anchor.value("row").toInt(), 5 + shift) << c.items;
        // No placeholder of the block is left anywhere.
        const QString xml = book.value("parts").toObject().value("xl/worksheets/sheet1.xml").toString();
        EXPECT_FALSE(xml.contains(QStringLiteral("inlineStr\"><is><t>$ROW")));
        // Column B stays in the dimension only while a copy holds B. For example, 3 items give
        // A1:B6 and 0 items give A1:A3.
        const QString dim = QStringLiteral("<dimension ref=\"A1:%1%2\"/>").arg(c.items ? "B" : "A").arg(4 + shift);
        EXPECT_TRUE(xml.contains(dim)) << xml.toStdString();
        if (c.marked)
            EXPECT_TRUE(xml.contains(c.marked)) << xml.toStdString();
        else
            EXPECT_FALSE(xml.contains("conditionalFormatting")) << xml.toStdString();
        // The validation on the total's cell A3 moves with that cell to totalRow.
        EXPECT_TRUE(xml.contains(QStringLiteral("sqref=\"A%1\"").arg(c.totalRow))) << xml.toStdString();
    }
}

// Checks how formulas, defined names and chart series are rewritten when the block is copied or
// removed.
TEST_F(WorkbookTest, RepeatedBlockKeepsFormulasPointingAtTheirCells)
{
    // Row 2 is the block with a formula on its own row; row 3 a spacer;
    // row 4 totals that sum around the block or point below it.
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><f>A2*2</f></c>"
        "<c r=\"D2\"><f t=\"shared\" ref=\"D2:E2\" si=\"0\">B2+$A$1</f></c><c r=\"E2\"><f t=\"shared\" si=\"0\"/></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c></row>"
        "<row r=\"4\"><c r=\"A4\"><f>SUM(A1:A3)</f></c><c r=\"B4\"><f>LOG10($A$5)+Other!A2+SUM('My sheet'!A2:A9)</f></c>"
        "<c r=\"C4\"><f>\"A2\"&amp;A2&amp;RATE2</f></c><c r=\"D4\"><f>SUM(A2:A2)+SUM(A1:A2)</f></c></row>"
        "<row r=\"5\"><c r=\"A5\"><v>100</v></c></row>";
    Parts parts = Template(rows, {"Header", "$ROW_NO", "spacer"});
    // A print area and a named cell below the block, by the sheet's name.
    std::string& book = parts["xl/workbook.xml"];
    // A print area and the name Last go in before the closing tag, both reaching below the block
    // so that they must follow its growth.
    book.insert(book.find("</workbook>"), "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">"
                                          "Data!$A$1:$C$5</definedName><definedName name=\"Last\">'Data'!$A$5"
                                          "</definedName></definedNames>");
    // A chart of the block's values.
    parts["xl/charts/chart1.xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><c:chartSpace "
        "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea><c:barChart>"
        "<c:ser><c:val><c:numRef><c:f>Data!$B$2:$B$2</c:f></c:numRef></c:val></c:ser></c:barChart></c:plotArea>"
        "</c:chart></c:chartSpace>";
    const QString tpl = Make("t.xlsx", parts);

    struct Case {
        int items;
        const char* sum;
        const char* log;
        const char* text;
        const char* names;
        const char* ranges;  // over the block alone, and ending in it
        const char* series;
    };
    // For three copies, ranges and absolute cells below grow by two rows: A1:A3 becomes A1:A5 and
    // $A$5 becomes $A$7. Other sheets' references stay as they are. "A2" as a string and RATE2 as
    // a name stay too, while the bare A2 follows the block to its last copy, A4. With no copies,
    // any reference into the removed row becomes #REF! and ranges ending in it shrink.
    for (const Case c : {Case{3, "=SUM(A1:A5)", "=LOG10($A$7)+Other!A2+SUM('My sheet'!A2:A9)", "=\"A2\"&A4&RATE2",
                              "Data!$A$1:$C$7</definedName><definedName name=\"Last\">'Data'!$A$7<",
                              "=SUM(A2:A4)+SUM(A1:A4)", "<c:f>Data!$B$2:$B$4</c:f>"},
                         Case{0, "=SUM(A1:A2)", "=LOG10($A$4)+Other!A2+SUM('My sheet'!A2:A9)", "=\"A2\"&#REF!&RATE2",
                              "Data!$A$1:$C$4</definedName><definedName name=\"Last\">'Data'!$A$4<",
                              "=SUM(#REF!)+SUM(A1:A1)", "<c:f>Data!#REF!</c:f>"}}) {
        Workbook wb;
        wb.Load(tpl);
        ASSERT_EQ(wb.BeginRepeat({"$ROW_NO"}), 1);
        for (int i = 0; i < c.items; ++i) {
            wb.NextRepeat();
            // The count returned is not checked here, only the saved formulas are.
            wb.ReplaceInRepeat("$ROW_NO", CellValue::MakeNumber(i + 1));
        }
        wb.EndRepeat();
        wb.Save(Path("out.xlsx"));
        const QJsonObject back = ReadBack(Path("out.xlsx"));
        const QJsonObject s = Sheet(back, 0);
        EXPECT_TRUE(back.value("parts").toObject().value("xl/workbook.xml").toString().contains(c.names)) << c.items;
        EXPECT_TRUE(back.value("parts").toObject().value("xl/charts/chart1.xml").toString().contains(c.series))
            << c.items;
        // No copy repeats the shared group of the template's row.
        EXPECT_FALSE(back.value("parts").toObject().value("xl/worksheets/sheet1.xml").toString().contains("shared"));
        for (int i = 0; i < c.items; ++i) {
            const std::string r = std::to_string(2 + i);
            // Relative references in each copy point at that copy's own row, so B3 holds =A3*2.
            EXPECT_EQ(CellOf(s, ("B" + r).c_str()).value("value").toString().toStdString(), "=A" + r + "*2");
            // A formula filled right (shared) reads right in every copy.
            EXPECT_EQ(CellOf(s, ("D" + r).c_str()).value("value").toString().toStdString(), "=B" + r + "+$A$1");
            EXPECT_EQ(CellOf(s, ("E" + r).c_str()).value("value").toString().toStdString(), "=C" + r + "+$A$1");
        }
        // The totals row 4 moves by items - 1, giving row 6 for three copies and row 3 for none.
        const std::string total = std::to_string(4 + c.items - 1);
        EXPECT_EQ(CellOf(s, ("A" + total).c_str()).value("value").toString().toStdString(), c.sum) << c.items;
        EXPECT_EQ(CellOf(s, ("B" + total).c_str()).value("value").toString().toStdString(), c.log) << c.items;
        EXPECT_EQ(CellOf(s, ("C" + total).c_str()).value("value").toString().toStdString(), c.text) << c.items;
        EXPECT_EQ(CellOf(s, ("D" + total).c_str()).value("value").toString().toStdString(), c.ranges) << c.items;
    }
}

// Copies of a block wait outside the sheet and go in at once; anything
// else asked of the workbook in between puts them in first. Either way the
// workbook is the same as written copy by copy: each copy's formulas point
// at its own row and at the rows below where those moved, and its merged
// range repeats with it.
TEST_F(WorkbookTest, RepeatedBlockIsTheSameWhetherOrNotReadInBetween)
{
    // Row 4 is absent. D2 points at its own row (A2), at $A$5 below the block, and at a
    // sheet-qualified cell above it.
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>2</v></c>"
        "<c r=\"D2\"><f>A2+$A$5+Data!A1</f></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>3</v></c></row>"
        "<row r=\"5\"><c r=\"A5\"><v>100</v></c><c r=\"B5\"><f>SUM(A2:A2)</f></c></row>";
    // The merged range B2:C2 lies inside the block row and must be copied with it.
    const QString tpl = Make("t.xlsx", Template(rows, {"Header", "$ROW_NO", "$ROW_NAME", "spacer"},
                                                "<mergeCells count=\"1\"><mergeCell ref=\"B2:C2\"/></mergeCells>"));
    // Index 0 holds the sheet XML written straight through, and index 1 the one written with a
    // read in between.
    QString sheets[2];
    for (const bool readBetween : {false, true}) {
        Workbook wb;
        wb.Load(tpl);
        ASSERT_EQ(wb.BeginRepeat({"$ROW_NO", "$ROW_NAME"}), 1);
        for (int i = 0; i < 4; ++i) {
            wb.NextRepeat();
            // One cell per copy carries $ROW_NO, so the first replacement counts 1.
            EXPECT_EQ(wb.ReplaceInRepeat("$ROW_NO", CellValue::MakeNumber(i + 1)), 1);
            // Twice: the cell holds the number now.
            EXPECT_EQ(wb.ReplaceInRepeat("$ROW_NO", CellValue::MakeNumber(-1)), 0);
            // Reading after the second copy forces the pending copies into the sheet before the
            // remaining two are made.
            if (readBetween && i == 1) {
                // The copies so far are in the sheet for a reader.
                EXPECT_EQ(wb.CellText({0, 3, 1}), "2");
                EXPECT_EQ(wb.FindCells("$ROW_NAME").size(), 2u);  // the template's and this copy's
            }
            // Replacing $ROW_NAME still works after a read has forced the pending copies in.
            EXPECT_EQ(wb.ReplaceInRepeat("$ROW_NAME", CellValue::MakeText(QStringLiteral("row %1").arg(i + 1))), 1);
        }
        wb.EndRepeat();
        const QString out = Path(readBetween ? "between.xlsx" : "straight.xlsx");
        wb.Save(out);
        const QJsonObject book = ReadBack(out);
        const QJsonObject s = Sheet(book, 0);
        // The four copies fill rows 2 to 5, so the spacer goes from row 3 to 6 and row 5 to 8.
        // That turns $A$5 into $A$8 and SUM(A2:A2) into SUM(A2:A5).
        for (int i = 0; i < 4; ++i) {
            const std::string r = std::to_string(2 + i);
            EXPECT_EQ(CellOf(s, ("A" + r).c_str()).value("value").toDouble(), i + 1);
            EXPECT_EQ(CellOf(s, ("B" + r).c_str()).value("value").toString(), QStringLiteral("row %1").arg(i + 1));
            EXPECT_EQ(CellOf(s, ("D" + r).c_str()).value("value").toString().toStdString(), "=A" + r + "+$A$8+Data!A1");
        }
        EXPECT_EQ(CellOf(s, "A6").value("value").toString(), "spacer");
        EXPECT_EQ(CellOf(s, "A8").value("value").toDouble(), 100);
        EXPECT_EQ(CellOf(s, "B8").value("value").toString(), "=SUM(A2:A5)");
        EXPECT_EQ(s.value("merged").toArray(), QJsonArray({"B2:C2", "B3:C3", "B4:C4", "B5:C5"}));
        sheets[readBetween] = book.value("parts").toObject().value("xl/worksheets/sheet1.xml").toString();
    }
    // Identical sheet XML shows that forcing the copies in halfway leaves no trace in the result.
    EXPECT_EQ(sheets[0], sheets[1]);
}

// Replaces a placeholder picture with an image of other proportions and checks the new anchor,
// size and row height.
TEST_F(WorkbookTest, PictureSwapKeepsWidthAndImageProportions)
{
    // The picture of 400 by 123 px is anchored from 0-based column 1, row 2, which is B3, where
    // $CHART sits.
    const QString tpl = Make("t.xlsx", Template("<row r=\"3\"><c r=\"B3\" t=\"s\"><v>0</v></c></row>", {"$CHART"}, {},
                                                TwoCellPicture(1, 2, 400, 123)));
    const QString image = Path("chart.bmp");
    // The replacement image is 1024 by 768 px.
    QImage(1024, 768, QImage::Format_RGB32).save(image, "BMP");

    Workbook wb;
    wb.Load(tpl);
    const CellRef cell = wb.FindCell("$CHART");
    // PictureAt is matched on the anchor's top-left cell: B4 lies inside the anchor's to-range,
    // yet no picture is found there.
    const auto rect = wb.PictureAt(cell);
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->widthPx, 400);
    EXPECT_FALSE(wb.PictureAt({0, 4, 2}).has_value());
    EXPECT_FALSE(wb.ReplacePicture({0, 4, 2}, image));  // nothing anchored there
    // The placeholder text is cleared before the picture is swapped.
    wb.SetCell(cell, CellValue::MakeText(QString()));
    ASSERT_TRUE(wb.ReplacePicture(cell, image));
    // A missing image file throws, whereas a cell without a picture only returns false.
    EXPECT_THROW(wb.ReplacePicture(cell, Path("missing.bmp")), WorkbookError);
    wb.Save(Path("out.xlsx"));

    const QJsonObject book = ReadBack(Path("out.xlsx"));
    const QJsonObject anchor = book.value("anchors").toObject().value("xl/drawings/drawing1.xml").toArray().at(0).toObject();
    EXPECT_EQ(anchor.value("kind").toString(), QStringLiteral("oneCellAnchor"));
    EXPECT_EQ(anchor.value("col").toInt(), 1);
    EXPECT_EQ(anchor.value("row").toInt(), 2);
    // The width stays at 400 px, and the height follows the image, 400 * 768 / 1024 = 300 px, so
    // the template's 123 px is dropped.
    EXPECT_EQ(anchor.value("cx").toDouble(), 400 * 9525.0);
    EXPECT_EQ(anchor.value("cy").toDouble(), 300 * 9525.0);
    // Row 3 grows to fit the new height at 0.75 points per pixel.
    EXPECT_EQ(Sheet(book, 0).value("heights").toObject().value("3").toDouble(), 225.0);  // 300 px
    int media = 0;
    for (const auto& n : book.value("names").toArray()) media += n.toString().startsWith("xl/media/");
    EXPECT_EQ(media, 2);  // the template's picture file stays, the new one joins it
}

// Appends sheets through SheetWriter and checks styles, rich text, number formats, size limits and
// sheet-name cleaning.
TEST_F(WorkbookTest, AppendedSheetsWithStylesAndSuperscripts)
{
    const QString tpl = Make("t.xlsx", Template("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", {"x"}));
    Workbook wb;
    wb.Load(tpl);
    // The name given is cleaned before use: the colon and question mark come back as underscores.
    SheetWriter& meta = wb.AddSheet("Meta: information?");
    // The read-back shows this row style as italic, wrapped, with a medium bottom border.
    const CellStyle head{true, true, true};
    // Columns are 1-based here, so column 1 is A, and 150 px reads back as 150/7 character widths.
    meta.SetColumnWidth(1, 150);
    meta.SetColumnStyle(2, CellStyle{false, false, false, true});
    meta.AddRow();
    meta.SetRowStyle(head);
    // AppendRichText adds runs to the cell just added. A true second argument makes the run a
    // superscript.
    meta.AddText("Dose coefficient\r\n(Radon-222)");
    meta.AppendRichText("\r\nin nSv m");
    meta.AppendRichText("3", true);
    meta.AppendRichText(" (Bq h)");
    meta.AppendRichText("-1", true);
    // The second cell, B1, gets both the row style and column B's style.
    meta.AddText("Right");
    // The height is set from the line count: three lines give 45 points.
    meta.SetRowMultiLineHeight();
    meta.AddRow();
    // The second argument gives the decimals, so 0.4 is written with format 0.0.
    meta.AddNumber(0.4, 1);
    meta.AddNumber(12.25);
    meta.AddDateTime(DateUtils::EncodeDateTime(2024, 1, 2, 3, 4, 5, 0));
    meta.AddEmpty();
    // A NaN is written as the error #NUM!.
    meta.AddNumber(std::nan(""));
    // The text is cut to 32767 characters, the most a cell can hold.
    meta.AddText(QString(40000, QLatin1Char('x')));  // beyond what a cell holds
    EXPECT_EQ(wb.AddSheet("Data").Name(), QStringLiteral("Data (2)"));  // the template has "Data"
    // Names are compared ignoring case: "data" clashes with "Data", and "data (2)" with "Data
    // (2)", so the first free name is "data (3)".
    EXPECT_EQ(wb.AddSheet("data").Name(), QStringLiteral("data (3)"));
    // Names are cut to 31 characters, the sheet-name limit.
    EXPECT_EQ(wb.UniqueSheetName(QString(40, QLatin1Char('x'))), QString(31, QLatin1Char('x')));
    EXPECT_EQ(wb.UniqueSheetName("'[Spectrums]'"), QStringLiteral("_Spectrums_"));
    EXPECT_EQ(wb.UniqueSheetName(""), QStringLiteral("Sheet"));
    wb.Save(Path("out.xlsx"));

    const QJsonObject book = ReadBack(Path("out.xlsx"));
    const QJsonArray sheets = book.value("sheets").toArray();
    // The sheets are Data, the Meta sheet, "Data (2)" and "data (3)". UniqueSheetName only returns
    // a name and adds no sheet.
    ASSERT_EQ(sheets.size(), 4);
    const QJsonObject s = sheets.at(1).toObject();
    EXPECT_EQ(s.value("name").toString(), QStringLiteral("Meta_ information_"));
    const QJsonObject a1 = CellOf(s, "A1");
    EXPECT_EQ(a1.value("value").toString(), QStringLiteral("Dose coefficient\n(Radon-222)\nin nSv m3 (Bq h)-1"));
    EXPECT_TRUE(a1.value("italic").toBool());
    EXPECT_TRUE(a1.value("wrap").toBool());
    EXPECT_EQ(a1.value("bottom").toString(), QStringLiteral("medium"));
    EXPECT_EQ(CellOf(s, "B1").value("halign").toString(), QStringLiteral("right"));  // column style joins the row style
    EXPECT_TRUE(CellOf(s, "B1").value("italic").toBool());
    EXPECT_EQ(s.value("heights").toObject().value("1").toDouble(), 45.0);  // three lines
    EXPECT_NEAR(s.value("widths").toObject().value("A").toDouble(), 150 / 7.0, 0.01);
    EXPECT_EQ(CellOf(s, "A2").value("value").toDouble(), 0.4);
    EXPECT_EQ(CellOf(s, "A2").value("fmt").toString(), QStringLiteral("0.0"));
    EXPECT_EQ(CellOf(s, "B2").value("value").toDouble(), 12.25);
    EXPECT_EQ(CellOf(s, "C2").value("value").toString(), QStringLiteral("2024-01-02T03:04:05"));
    EXPECT_EQ(CellOf(s, "E2").value("value").toString(), QStringLiteral("#NUM!"));
    EXPECT_EQ(CellOf(s, "F2").value("value").toString().size(), 32767);
    // The superscript runs, italic like their cell, straight from the sheet.
    QString xml;
    const QJsonObject parts = book.value("parts").toObject();
    for (auto it = parts.begin(); it != parts.end(); ++it)
        if (it.value().toString().contains("Dose coefficient")) xml = it.value().toString();
    // The check finds the part by its text because the part name of an appended sheet is not fixed
    // here.
    EXPECT_EQ(xml.count(QStringLiteral("<rPr><i/><vertAlign val=\"superscript\"/></rPr><t xml:space=\"preserve\">")), 2);
}

// Writes 65535 rows of 39 numbers to one appended sheet and reads the last row back with a
// separate reader.
TEST_F(WorkbookTest, LargeSheetIsStreamed)
{
    const QString tpl = Make("t.xlsx", Template("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", {"x"}));
    Workbook wb;
    wb.Load(tpl);
    SheetWriter& s = wb.AddSheet("Measuring data");
    for (int r = 0; r < 65535; ++r) {
        s.AddRow();
        // The cell at row r, column c holds r + c/10. The last one, r = 65534 and c = 38, is
        // 65537.8.
        for (int c = 0; c < 39; ++c) s.AddNumber(r + c / 10.0, 1);
    }
    EXPECT_EQ(s.RowCount(), 65535);
    wb.Save(Path("big.xlsx"));
    // Read back by a second, independent reader: last row and last column.
    QProcess py;
    // openpyxl's read-only mode streams the file instead of building the full sheet.
    py.start("/usr/bin/python3",
             {"-c",
              "import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1], read_only=True)['Measuring data'];"
              "rows=list(ws.iter_rows(min_row=65535, max_row=65535, values_only=True)); print(len(rows[0]), rows[0][38])",
              Path("big.xlsx")});
    // Allows up to 300 s for writing and reading a sheet of this size.
    ASSERT_TRUE(py.waitForFinished(300000));
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), QByteArray("39 65537.8"));
}

// Loads a sheet using a namespace prefix and rows and cells without r attributes, then edits and
// repeats its rows.
TEST_F(WorkbookTest, PrefixedNamesAndCellsWithoutReferences)
{
    // Valid sheet XML as some writers produce it: a prefix for the main
    // namespace and rows and cells numbered by position only.
    Parts parts = Template("");
    // Replaces the generated sheet entirely: rows and cells without r take their position, so the
    // first row is row 1 with cells A and B.
    parts["xl/worksheets/sheet1.xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><x:worksheet "
        "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
        "<x:row><x:c t=\"inlineStr\"><x:is><x:t>Label</x:t></x:is></x:c>"
        "<x:c t=\"inlineStr\"><x:is><x:t>$PLACE</x:t></x:is></x:c></x:row>"
        "<x:row r=\"3\"><x:c><x:v>5</x:v></x:c><x:c t=\"inlineStr\"><x:is><x:r><x:t>$</x:t></x:r>"
        "<x:r><x:t>ROW_NO</x:t></x:r></x:is></x:c></x:row></x:sheetData></x:worksheet>";
    Workbook wb;
    wb.Load(Make("t.xlsx", parts));
    EXPECT_EQ(wb.FindCell("$PLACE"), (CellRef{0, 1, 2}));
    EXPECT_EQ(wb.FindCell("$ROW_NO"), (CellRef{0, 3, 2}));  // text split in runs
    wb.Replace("$PLACE", CellValue::MakeText("Keller"));
    // The block is the row 3 cell whose placeholder is split across two runs.
    wb.BeginRepeat({"$ROW_NO"});
    for (int i = 0; i < 2; ++i) {
        wb.NextRepeat();
        wb.ReplaceInRepeat("$ROW_NO", CellValue::MakeNumber(i + 1));
    }
    wb.EndRepeat();
    // Row 2 is not in the sheet and is created. 40 px becomes 30 points.
    wb.SetRowHeightPx(0, 2, 40);  // a row that did not exist
    SheetWriter& extra = wb.AddSheet("More");
    extra.AddText("x");
    wb.Save(Path("out.xlsx"));
    const QJsonObject book = ReadBack(Path("out.xlsx"));
    const QJsonObject s = Sheet(book, 0);
    EXPECT_EQ(CellOf(s, "A1").value("value").toString(), QStringLiteral("Label"));
    EXPECT_EQ(CellOf(s, "B1").value("value").toString(), QStringLiteral("Keller"));
    EXPECT_EQ(CellOf(s, "A3").value("value").toDouble(), 5.0);
    EXPECT_EQ(CellOf(s, "B3").value("value").toDouble(), 1.0);
    EXPECT_EQ(CellOf(s, "B4").value("value").toDouble(), 2.0);
    EXPECT_EQ(s.value("heights").toObject().value("2").toDouble(), 30.0);
    EXPECT_EQ(Sheet(book, 1).value("name").toString(), QStringLiteral("More"));
}

// Checks that every kind of damaged template, from disk or memory, ends in a WorkbookError with a
// message, and that size limits apply.
TEST_F(WorkbookTest, DamagedTemplatesAreClearErrors)
{
    QFile text(Path("notzip.xlsx"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a workbook");
    text.close();

    Parts noWorkbook = Template("");
    noWorkbook.erase("xl/workbook.xml");
    Parts noTypes = Template("");
    noTypes.erase("[Content_Types].xml");
    // This cell's c element is never closed, so the sheet part is not well-formed XML.
    Parts badXml = Template("<row r=\"1\"><c r=\"A1\"><v>1</v></row>");
    Parts noSheet = Template("");
    noSheet.erase("xl/worksheets/sheet1.xml");
    const QString good = Make("good.xlsx", Template("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", {"x"}));
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray bytes = g.readAll();
    // Keeping only the first half of the archive loses the central directory at its end.
    QFile cut(Path("cut.xlsx"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();

    const QString cases[] = {Path("missing.xlsx"), Path("notzip.xlsx"), Make("nowb.xlsx", noWorkbook),
                             Make("notypes.xlsx", noTypes), Make("bad.xlsx", badXml), Make("nosheet.xlsx", noSheet),
                             Path("cut.xlsx")};
    for (const QString& path : cases) {
        Workbook wb;
        try {
            // Load alone may succeed because parts are read later, so FindCell forces the sheet to
            // be read.
            wb.Load(path);
            // A part is read when it is first needed.
            wb.FindCell("$X");
            ADD_FAILURE() << "accepted " << path.toStdString();
        } catch (const WorkbookError& e) {
            // Any message longer than 10 characters passes, so the error must say something.
            EXPECT_GT(std::string(e.what()).size(), 10u);
        }
    }
    // The same archives from memory: refused alike; the good one loads.
    for (const QString& path : cases) {
        QFile f(path);
        // The missing file has nothing to read and is skipped.
        if (!f.open(QIODevice::ReadOnly)) continue;
        Workbook wb;
        try {
            // The second argument names the data in error messages, as the next block checks.
            wb.LoadData(f.readAll(), path);
            wb.FindCell("$X");
            ADD_FAILURE() << "accepted from memory " << path.toStdString();
        } catch (const WorkbookError& e) {
            EXPECT_GT(std::string(e.what()).size(), 10u);
        }
    }
    try {
        Workbook wb;
        wb.LoadData("this is not a workbook", QStringLiteral("named.xlsx"));
        ADD_FAILURE() << "accepted text from memory";
    } catch (const WorkbookError& e) {
        EXPECT_NE(std::string(e.what()).find("named.xlsx"), std::string::npos) << e.what();
    }
    {
        Workbook wb;
        // A workbook loaded from memory saves to disk and loads again with the same cell at A1.
        wb.LoadData(bytes, QStringLiteral("good.xlsx"));
        EXPECT_EQ(wb.FindCell("x"), (CellRef{0, 1, 1}));
        wb.Save(Path("from-memory.xlsx"));
        Workbook again;
        again.Load(Path("from-memory.xlsx"));
        EXPECT_EQ(again.FindCell("x"), (CellRef{0, 1, 1}));
    }

    // Oversize parts are refused before they are unpacked.
    Workbook small;
    // No part of the good template fits in 100 bytes, so loading fails on the limit alone.
    WorkbookLimits limits;
    limits.SetMaxEntryBytes(100);
    small.SetLimits(limits);
    EXPECT_THROW(small.Load(good), WorkbookError);

    // Only the xlsx family can be filled, whatever the letter case.
    EXPECT_FALSE(Workbook::CanFill("report.xls"));
    EXPECT_FALSE(Workbook::CanFill("report.ods"));
    EXPECT_TRUE(Workbook::CanFill("report.XLSX"));
}

// Checks that archives whose parts inflate, or claim to inflate, beyond the limit are refused.
TEST_F(WorkbookTest, ZipBombsAreRefusedBeforeTheyInflate)
{
    const std::string sheet = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    // 32 MB of zeros pack into a few tens of kilobytes.
    Parts bomb = Template(sheet, {"x"});
    // Creates 32 MiB of zeros, as 32 << 20 bytes.
    bomb["xl/media/image1.png"] = std::string(32u << 20, '\0');
    const QString bombPath = Make("bomb.xlsx", bomb);
    EXPECT_LT(QFileInfo(bombPath).size(), 200 * 1024);
    Workbook wb;
    // The refusal comes from the part's inflated size, since the file itself is small.
    EXPECT_THROW(wb.Load(bombPath), WorkbookError);

    // A small template whose directory states gigabytes for one part.
    Parts liar = Template(sheet, {"x"});
    liar["xl/media/image1.png"] = std::string(4096, 'a');
    const QString liarPath = Make("liar.xlsx", liar);
    QFile f(liarPath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const QByteArray name("xl/media/image1.png");
    bool patched = false;
    // Central directory headers start with PK\1\2. In the ZIP format the name length is at offset
    // 28, the name at 46, and the uncompressed size at 24.
    for (qsizetype i = bytes.indexOf("PK\x01\x02"); i >= 0; i = bytes.indexOf("PK\x01\x02", i + 4)) {
        const int nameLength = uchar(bytes[i + 28]) | uchar(bytes[i + 29]) << 8;
        if (bytes.mid(i + 46, nameLength) != name) continue;
        const char size[4] = {'\x00', '\x00', '\x00', '\xF0'};  // 3.75 GiB
        bytes.replace(i + 24, 4, size, 4);
        patched = true;
    }
    // The part must have been found, or the load below would test nothing.
    ASSERT_TRUE(patched);
    f.seek(0);
    f.write(bytes);
    f.close();
    Workbook wl;
    try {
        wl.Load(liarPath);
        ADD_FAILURE() << "a part stated at gigabytes was accepted";
    } catch (const WorkbookError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }

    // The same template with a part of ordinary size loads.
    Workbook ok;
    // The unpatched map, with its 4096-byte part, loads without error.
    EXPECT_NO_THROW(ok.Load(Make("fine.xlsx", liar)));
}

// Checks that a template whose main content type is a macro template keeps its macro format
// through the file extension, the save filter and saving.
TEST_F(WorkbookTest, MacroTemplatesAreSavedInTheirOwnFormat)
{
    const std::string xltm = "application/vnd.ms-excel.template.macroEnabled.main+xml";
    Parts macro = Template("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", {"$T"});
    std::string& types = macro["[Content_Types].xml"];
    const std::string plain = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    // Only the main part's content type changes, which is enough for the package to load as a
    // macro template.
    types.replace(types.find(plain), plain.size(), xltm);
    const QString macroPath = Make("m.xltm", macro);
    const QString plainPath = Make("p.xlsx", Template("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", {"$T"}));

    struct Case {
        QString path;
        const char* ext;
        QString in, out;
    };
    // A name without an extension gains one, and a matching extension in any case is kept. A
    // different extension gets the right one appended.
    const Case cases[] = {
        {macroPath, "xlsm", "rep-dev-20240101--20240102", "rep-dev-20240101--20240102.xlsm"},
        {macroPath, "xlsm", "/r/rep.XLSM", "/r/rep.XLSM"},
        {plainPath, "xlsx", "/r/rep.xlsx", "/r/rep.xlsx"},
        {plainPath, "xlsx", "/r/rep.xlsm", "/r/rep.xlsm.xlsx"},
    };
    for (const Case& c : cases) {
        Workbook wb;
        wb.Load(c.path);
        EXPECT_EQ(wb.FileExtension(), QString::fromUtf8(c.ext));
        EXPECT_TRUE(wb.SaveFilter().endsWith(QStringLiteral("|*.") + c.ext));
        EXPECT_EQ(wb.WithFileExtension(c.in), c.out);
        // Saved as a workbook, it still reads as one with macros.
        const QString out = Path("saved.") + c.ext;
        wb.Save(out);
        Workbook again;
        again.Load(out);
        EXPECT_EQ(again.FileExtension(), QString::fromUtf8(c.ext));
    }
}

// Checks that a save that cannot complete throws, and that saving over the source leaves the
// finished file with no temporary files behind.
TEST_F(WorkbookTest, FailedSaveKeepsTheOldFile)
{
    const QString tpl = Make("t.xlsx", Template("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", {"$T"}));
    Workbook wb;
    wb.Load(tpl);
    // The folder does not exist, so the save fails and throws.
    EXPECT_THROW(wb.Save(Path("no/such/folder/out.xlsx")), WorkbookError);
    // Saving over the template itself replaces it only when complete.
    wb.Replace("$T", CellValue::MakeText("done"));
    wb.Save(tpl);
    EXPECT_EQ(CellOf(Sheet(ReadBack(tpl), 0), "A1").value("value").toString(), QStringLiteral("done"));
    // No file with .tmp in its name is left beside the saved one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp").size(), 0);
}

// Checks that the shipped template holds every placeholder and that one full fill leaves none
// behind.
TEST_F(WorkbookTest, DefaultTemplateHoldsEveryPlaceholder)
{
    // The template is taken from the build tree.
    const QString tpl = QStringLiteral(CVX_BIN_DIR "/Templates/tmp-report.xlsx");
    const QStringList singles = {"$TITLE", "$PERSON", "$START", "$END",   "$PLACE",    "$INSTRUMENT", "$COMMENT",
                                 "$PIC",   "$F222",   "$D222",  "$D220", "$FILENAME", "$CHART",      "$SPECTRUM"};
    const QStringList rows = {
        "$ROW_START",         "$ROW_END",          "$ROW_TIME",         "$ROW_NO",
        "$ROW_222MIN",        "$ROW_222MAX",       "$ROW_222AVG",       "$ROW_222AVG_ERROR",
        "$ROW_222EXP",        "$ROW_222DOSE",      "$ROW_222FAST_MIN",  "$ROW_222FAST_MAX",
        "$ROW_222FAST_AVG",   "$ROW_222FAST_AVG_ERROR", "$ROW_222FAST_EXP", "$ROW_222FAST_DOSE",
        "$ROW_220MIN",        "$ROW_220MAX",       "$ROW_220AVG",       "$ROW_220AVG_ERROR",
        "$ROW_220EXP",        "$ROW_220DOSE",      "$ROW_222PAEC_MIN",  "$ROW_222PAEC_MAX",
        "$ROW_222PAEC",       "$ROW_222PAEC_ERROR", "$ROW_222PAEE",     "$ROW_220PAEC_MIN",
        "$ROW_220PAEC_MAX",   "$ROW_220PAEC",      "$ROW_220PAEC_ERROR", "$ROW_220PAEE",
        "$ROW_TOTAL_EXP",     "$ROW_TOTAL_DOSE"};
    // This count and the 32 below guard the lists against lost or duplicated entries.
    ASSERT_EQ(rows.size(), 34);
    Workbook wb;
    wb.Load(tpl);
    for (const QString& p : singles) EXPECT_TRUE(wb.FindCell(p).IsValid()) << p.toStdString();
    QStringList totals;
    // $ROW_START and $ROW_END have no totals, so the first two entries are skipped.
    for (const QString& p : rows.mid(2)) {
        QString t = p;
        // $ROW_TOTAL_ is replaced first, so $ROW_TOTAL_EXP becomes $TOTAL_EXP and not
        // $TOTAL_TOTAL_EXP.
        t.replace("$ROW_TOTAL_", "$TOTAL_").replace("$ROW_", "$TOTAL_");
        totals << t;
        EXPECT_TRUE(wb.FindCell(t).IsValid()) << t.toStdString();
    }
    ASSERT_EQ(totals.size(), 32);
    EXPECT_TRUE(wb.PictureAt(wb.FindCell("$CHART")).has_value());
    EXPECT_TRUE(wb.PictureAt(wb.FindCell("$SPECTRUM")).has_value());

    // One full fill, read back.
    const CellRef chart = wb.FindCell("$CHART");
    // Each single placeholder gets its own name, lowercased and without $.
    for (const QString& p : singles) wb.Replace(p, CellValue::MakeText(p.mid(1).toLower()));
    const QString image = Path("c.png");
    QImage(1024, 768, QImage::Format_RGB32).save(image);
    ASSERT_TRUE(wb.ReplacePicture(chart, image));
    // All 34 row placeholders sit in the one block row.
    ASSERT_EQ(wb.BeginRepeat(rows), 1);
    for (int i = 0; i < 3; ++i) {
        wb.NextRepeat();
        for (const QString& p : rows) wb.ReplaceInRepeat(p, CellValue::MakeNumber(i));
    }
    wb.EndRepeat();
    // After the block each total is found exactly once.
    for (const QString& t : totals) EXPECT_EQ(wb.Replace(t, CellValue::MakeNumber(9)), 1) << t.toStdString();
    wb.Save(Path("report.xlsx"));
    const QJsonObject s = Sheet(ReadBack(Path("report.xlsx")), 0);
    const QString json = QJsonDocument(s).toJson();
    // A quote followed by $ marks a JSON string that begins with a placeholder.
    EXPECT_FALSE(json.contains("\"$")) << "a placeholder is left";
}

}  // namespace
