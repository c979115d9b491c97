// The calculation page's report: the template edit, the order in which the
// page asks the main window for a saved file, fresh statistics and images, and
// the written workbook as an independent reader (openpyxl) sees it.
#include "FrmCalc.h"

#include "DateUtils.h"
#include "EvaluationTestUtil.h"
#include "FakeOffice.h"
#include "FakePrompts.h"
#include "Format.h"
#include "ResultsGridWidget.h"
#include "TaskProgressWindow.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds a small report template: the given placeholder cells on sheet
// "Report" (shared strings) and two pictures, 400 pixels wide, anchored in
// the cells of "$CHART" and "$SPECTRUM".
const char* const TemplateBuilder = R"PY(
import struct, sys, zipfile, zlib
out, cells = sys.argv[1], sys.argv[2:]
def png(w, h):
    raw = b"".join(b"\x00" + b"\xee\xee\xee" * w for _ in range(h))
    def chunk(k, d):
        return struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
def col_row(ref):
    i = 0
    while ref[i].isalpha():
        i += 1
    c = 0
    for ch in ref[:i]:
        c = c * 26 + ord(ch) - 64
    return c, int(ref[i:])
pairs = [c.split("=", 1) for c in cells]
strings = [v for _, v in pairs]
rows = {}
for n, (ref, v) in enumerate(pairs):
    rows.setdefault(col_row(ref)[1], []).append('<c r="%s" t="s"><v>%d</v></c>' % (ref, n))
sheet_data = "".join('<row r="%d">%s</row>' % (r, "".join(rows[r])) for r in sorted(rows))
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
def anchor(placeholder, rid, pid, h):
    for ref, v in pairs:
        if v == placeholder:
            c, r = col_row(ref)
            return ('<xdr:oneCellAnchor><xdr:from><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>'
                    '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="3810000" cy="%d"/><xdr:pic><xdr:nvPicPr>'
                    '<xdr:cNvPr id="%d" name="P%d"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="%s"/>'
                    '<a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x="0" y="0"/>'
                    '<a:ext cx="3810000" cy="%d"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr>'
                    '</xdr:pic><xdr:clientData/></xdr:oneCellAnchor>' % (c - 1, r - 1, h, pid, pid, rid, h))
    return ""
parts = {
 "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/></Types>',
 "_rels/.rels": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + REL + 'officeDocument" Target="xl/workbook.xml"/></Relationships>',
 "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook ' + NS + '><sheets><sheet name="Report" sheetId="1" r:id="rId1"/></sheets></workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + REL + 'worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="' + REL + 'styles" Target="styles.xml"/><Relationship Id="rId3" Type="' + REL + 'sharedStrings" Target="sharedStrings.xml"/></Relationships>',
 "xl/styles.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs></styleSheet>',
 "xl/sharedStrings.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>' % (len(strings), len(strings), "".join("<si><t>%s</t></si>" % s for s in strings)),
 "xl/worksheets/sheet1.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet ' + NS + '><sheetData>' + sheet_data + '</sheetData><drawing r:id="rId1"/></worksheet>',
 "xl/worksheets/_rels/sheet1.xml.rels": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + REL + 'drawing" Target="../drawings/drawing1.xml"/></Relationships>',
 "xl/drawings/drawing1.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' + anchor("$CHART", "rId1", 2, 2857500) + anchor("$SPECTRUM", "rId2", 3, 1905000) + '</xdr:wsDr>',
 "xl/drawings/_rels/drawing1.xml.rels": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + REL + 'image" Target="../media/chart.png"/><Relationship Id="rId2" Type="' + REL + 'image" Target="../media/spectrum.png"/></Relationships>',
}
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
    z.writestr("xl/media/chart.png", png(400, 300))
    z.writestr("xl/media/spectrum.png", png(400, 200))
)PY";

// Starts python3 at a fixed path and waits up to 60 seconds; a timeout or a nonzero exit records a
// non-fatal failure with the script's stderr and returns false, and stdout is copied into out only
// when the run succeeded.
bool RunPython(const QStringList& args, QByteArray* out = nullptr)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), args);
    // A failed run does not stop the test, so callers must cope with false or with an output left
    // empty.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        ADD_FAILURE() << py.readAllStandardError().toStdString();
        return false;
    }
    if (out) *out = py.readAllStandardOutput();
    return true;
}

// Runs workbook_dump.py on the workbook and parses its stdout as JSON; if the run failed, the
// output is empty, the parsed document is null and its object is empty, so later lookups return
// undefined values and the value checks fail instead of crashing.
QJsonObject ReadBack(const QString& path)
{
    QByteArray out;
    RunPython({QStringLiteral(CVX_TEST_SOURCE_DIR "/platform/workbook_dump.py"), path}, &out);
    return QJsonDocument::fromJson(out).object();
}

// Scans the "sheets" array for the first entry whose "name" matches; if none matches, a failure is
// recorded and an empty object is returned, which makes every Val on it undefined.
QJsonObject SheetNamed(const QJsonObject& book, const QString& name)
{
    for (const auto& s : book.value("sheets").toArray())
        if (s.toObject().value("name").toString() == name) return s.toObject();
    ADD_FAILURE() << "no sheet " << name.toStdString();
    return {};
}

QJsonValue Val(const QJsonObject& sheet, const char* ref)
{
    return sheet.value("cells").toObject().value(ref).toObject().value("value");
}

// The main window: records every call and does what the page relies on.
struct FakeMain : ISignalToMain {
    // Lets the callbacks push file names back into the page as the main window would; SetUp points
    // it at the fixture's frame before the page can signal.
    TFrameCalc* frame = nullptr;
    // Call names in order of arrival; the tests compare the whole vector, so both the order and
    // the count of calls matter.
    std::vector<std::string> calls;
    QString saveAs;  // what "Save as" stores; empty: the user abandons it
    // Image files handed to the page on PrepareReportImages; an empty name leaves the page's image
    // for that slot unset.
    QString chartImage, spectrumImage;
    // Runs inside IntegrationSetChanged, so a test can replace the statistics before the page
    // continues with the report.
    std::function<void()> onIntegration;
    void IntegrationSetChanged(TSenderHandle) override
    {
        calls.push_back("IntegrationSetChanged");
        if (onIntegration) onIntegration();
    }
    void ChartIndexChanged(TSenderHandle) override { calls.push_back("ChartIndexChanged"); }
    void CampaignSelected(TSenderHandle) override { calls.push_back("CampaignSelected"); }
    void MetaListChanged(TSenderHandle) override { calls.push_back("MetaListChanged"); }
    // Sets the image file names synchronously, so the page already has them when this call
    // returns.
    void PrepareReportImages(TSenderHandle) override
    {
        calls.push_back("PrepareReportImages");
        if (!chartImage.isEmpty()) frame->SetChartImageFileName(chartImage);
        if (!spectrumImage.isEmpty()) frame->SetSpectrumImageFileName(spectrumImage);
    }
    bool abortSave = false;  // "Save as" abandoned by throwing
    // The call is recorded before the throw, so an abandoned save still shows up in calls; with
    // saveAs empty the page's file name stays empty, which is how an abandonment looks without an
    // exception.
    void SaveDataFile(TSenderHandle) override
    {
        calls.push_back("SaveDataFile");
        if (abortSave) throw std::runtime_error("save abandoned");
        if (!saveAs.isEmpty()) frame->SetFileName(saveAs);
    }
};

// Statistics for one campaign with a fixed error of 10 and 60 seconds per sample; for example,
// Stats(102, 2) gives a TotalSampleTime of 120.
TIntegralData Stats(Real radon, int samples)
{
    TIntegralData d;
    d.RadonAverage = radon;
    d.RadonAverageError = 10;
    d.NumberOfSamples = samples;
    d.TotalSampleTime = samples * 60;
    d.DataOfOneCampaign = true;
    return d;
}

class FrameCalcReportTest : public ::testing::Test {
protected:
    // Switches to invariant format settings so that the texts written into the report do not
    // depend on the machine's locale; TearDown restores the previous settings.
    void SetUp() override
    {
        saved = GetFormatSettings();
        SetFormatSettings(InvariantFormatSettings());
        main.frame = &frame;
        frame.SetSignalTarget(&main);
        // Records each path the page would open and reports success, so no viewer is launched and
        // the tests can check which file was offered.
        frame.SetReportOpener([this](const QString& p) {
            opened << p;
            return true;
        });

        md.Valid = true;
        md.Header.DeviceFamily = 2;
        md.Header.DeviceType = 1;
        md.RelatedUnitSettings = EvalTest::Units();
        md.SensorValidityMatrix.FValidityArray[viRadon] = true;
        // Four hourly records from 08:00 to 11:00 with radon values 100 to 103; only the first is
        // marked as a sample start point.
        for (int i = 0; i < 4; ++i) {
            TMeasurementRecord r;
            r.SampleTimeStamp = RawData::Time(2024, 3, 1, 8 + i, 0);
            r.SampleInterval = 60;
            r.SampleStartPoint = i == 0;
            r.RadonValues.Radon = 100 + i;
            md.Data.push_back(r);
        }
        md.NumberOfRecords = 4;
        meta[0].Name = "sRadon";
        meta[0].isValid = meta[0].Visible = true;

        // What the main window does after a load, and after a recompute.
        frame.SetAllowSignal(false);
        // With signals switched off, none of these setters reaches FakeMain, so main.calls is
        // empty when each test starts and only the calls a test provokes are compared.
        frame.SetFilePeriod(file);
        frame.SetEvaluationWindow(file);
        // Two integration intervals, 08:00 to 09:00 and 09:00 to 11:00. The report test reads the
        // second statistic (102) in the second interval row and the last one (101, later 101.5,
        // with 3 samples) in the total cells.
        frame.SetExtendedIntegrSet({{EvalTest::At(8, 0), EvalTest::At(9, 0)}, {EvalTest::At(9, 0), EvalTest::At(11, 0)}});
        frame.SetMeasurementData(md);
        frame.SetIntegralDataSet({Stats(100, 1), Stats(102, 2), Stats(101, 3)});
        frame.SetMetaList(meta);
        frame.SetAllowSignal(true);
        // These are set with signals on; the device string "PX1" appears in the file name the page
        // suggests for the report.
        frame.SetFileName("/data/px-1.qdx");
        frame.SetDeviceString("PX1");

        // The two images have different aspect ratios (4:3 and 4:1), so the picture heights in the
        // report show that each image was scaled to the 400-pixel width on its own.
        const QString chart = dir.filePath("chart.bmp");
        const QString spectrum = dir.filePath("spectrum.bmp");
        QImage c(1024, 768, QImage::Format_RGB32);
        c.fill(Qt::white);
        ASSERT_TRUE(c.save(chart, "BMP"));
        QImage s(200, 50, QImage::Format_RGB32);
        s.fill(Qt::blue);
        ASSERT_TRUE(s.save(spectrum, "BMP"));
        main.chartImage = chart;
        main.spectrumImage = spectrum;
    }
    void TearDown() override { SetFormatSettings(saved); }

    // Writes the builder script afresh on each call and runs it with the output path and
    // "REF=placeholder" pairs; a failed run only records a failure, so the returned path may not
    // exist.
    QString Template(const QString& name, const QStringList& cells)
    {
        const QString path = dir.filePath(name);
        const QString builder = dir.filePath("build_template.py");
        QFile f(builder);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(TemplateBuilder);
        f.close();
        RunPython(QStringList{builder, path} + cells);
        return path;
    }
    // Places header, interval-row and total placeholders; $CHART at B7 and $SPECTRUM at B9 also
    // receive the builder's picture anchors.
    QString StandardTemplate()
    {
        return Template("t.xlsx", {"A1=$TITLE", "B1=$START", "C1=$END", "D1=$FILENAME", "A3=$ROW_START",
                                   "B3=$ROW_END", "C3=$ROW_222AVG", "A5=$TOTAL_222AVG", "D5=$TOTAL_NO",
                                   "B7=$CHART", "B9=$SPECTRUM"});
    }

    FormatSettings saved;
    // Holds every file the tests create; it is removed together with its contents when the fixture
    // ends.
    QTemporaryDir dir;
    FakePrompts prompts;
    FakeMain main;
    // Declared after main, so it is destroyed first and main.frame never outlives the page it
    // points to.
    TFrameCalc frame;
    QStringList opened;
    TMeasurementData md;
    TMetaList meta{};
    // 07:00 to 11:00 on the data's day; a chosen span reaching beyond it is clamped to exactly
    // this period.
    const TPeriod file{EvalTest::At(7, 0), EvalTest::At(11, 0)};
};

TEST_F(FrameCalcReportTest, ReportHoldsTheImagesTheClampedPeriodAndTheFramesLabels)
{
    const QString tpl = StandardTemplate();
    frame.SetTemplate(tpl);
    frame.edtTitle->setText("Basement survey");
    frame.mmoComment->setPlainText("first\nsecond");
    // The user picks a span reaching beyond the data: the page evaluates,
    // shows and reports the data's span only.
    frame.dtpickerStart->setDateTime(QDateTime(QDate(2024, 2, 28), QTime(6, 0), Qt::UTC));
    frame.dtpickerEnd->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(18, 0), Qt::UTC));
    // The user's choice of 28 February 06:00 to 5 March 18:00 is cut down to the file's period on
    // 1 March.
    frame.dtpickerStartCloseUp();
    EXPECT_EQ(frame.EvaluationWindow(), file);
    // The recompute the page asks for before the report: fresh statistics.
    main.onIntegration = [this] {
        frame.SetAllowSignal(false);
        frame.SetIntegralDataSet({Stats(100, 1), Stats(102, 2), Stats(101.5, 3)});
        frame.SetAllowSignal(true);
    };
    main.calls.clear();

    // The answer the save dialog returns for the report's target file.
    prompts.fileAnswers = {dir.filePath("out.xlsx")};
    const QString path = frame.btnReportClick();
    ASSERT_EQ(path, dir.filePath("out.xlsx"));
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_EQ(frame.ReportDirectory(), dir.path());
    // The recompute comes before the images, and there is no SaveDataFile because the data already
    // have a file name.
    EXPECT_EQ(main.calls, (std::vector<std::string>{"IntegrationSetChanged", "PrepareReportImages"}));
    // The suggested name carries the evaluated days.
    const auto saveBox = std::find_if(prompts.log.begin(), prompts.log.end(),
                                      [](const PromptLogEntry& e) { return e.kind == PromptLogEntry::SaveFile; });
    ASSERT_NE(saveBox, prompts.log.end());
    // The name is built from the device and the clamped start and end days, which are both
    // 20240301 here.
    EXPECT_TRUE(saveBox->dir.endsWith("rep-PX1-20240301--20240301.xlsx")) << saveBox->dir.toStdString();

    const QJsonObject book = ReadBack(path);
    const QJsonObject s = SheetNamed(book, "Report");
    EXPECT_EQ(Val(s, "A1").toString(), "Basement survey");
    // B1 and C1 hold the clamped window, not the values typed into the pickers.
    EXPECT_EQ(Val(s, "B1").toString(), "2024-03-01T07:00:00");
    EXPECT_EQ(Val(s, "C1").toString(), "2024-03-01T11:00:00");
    EXPECT_EQ(Val(s, "D1").toString(), "/data/px-1.qdx");
    EXPECT_EQ(Val(s, "A3").toString(), "2024-03-01T08:00:00");
    // Two intervals fill rows 3 and 4, so the total placeholders move down from row 5 to row 6,
    // where A6 and D6 are read.
    EXPECT_DOUBLE_EQ(Val(s, "C4").toDouble(), 102);
    // The total of the recompute, not of what the page held before.
    EXPECT_DOUBLE_EQ(Val(s, "A6").toDouble(), 101.5);
    EXPECT_DOUBLE_EQ(Val(s, "D6").toDouble(), 3);
    // The anchors of the first drawing, in template order: the chart first, then the spectrum.
    const QJsonArray anchors = book.value("anchors").toObject().begin().value().toArray();
    ASSERT_EQ(anchors.size(), 2);
    // At 9525 EMU per pixel, the chart's height is 768 × 400 / 1024 = 300 pixels and the
    // spectrum's is 50 × 400 / 200 = 100 pixels.
    EXPECT_EQ(anchors[0].toObject().value("cy").toInt(), 300 * 9525);  // 1024 x 768 at width 400
    EXPECT_EQ(anchors[1].toObject().value("cy").toInt(), 100 * 9525);  // 200 x 50 at width 400

    // A second sheet pairs the page's label texts with the values of the same report.
    const QJsonObject metaSheet = SheetNamed(book, "Meta information");
    EXPECT_EQ(Val(metaSheet, "A1").toString(), frame.lblTitle->text());
    EXPECT_EQ(Val(metaSheet, "C1").toString(), frame.lblStartDateTime->text());
    EXPECT_EQ(Val(metaSheet, "C2").toString(), "2024-03-01T07:00:00");
    EXPECT_EQ(Val(metaSheet, "D2").toString(), "2024-03-01T11:00:00");
    EXPECT_EQ(Val(metaSheet, "G2").toString(), "first\nsecond");
}

TEST_F(FrameCalcReportTest, UnsavedDataGoThroughSaveAsAndAnAbandonedSaveStopsTheReport)
{
    frame.SetTemplate(StandardTemplate());
    // Without a file name, the report must first ask the main window to save the data.
    frame.SetFileName(QString());
    // With saveAs empty, SaveDataFile leaves the name empty, and the report stops after the single
    // request to save.
    EXPECT_TRUE(frame.btnReportClick().isEmpty());
    EXPECT_EQ(main.calls, std::vector<std::string>{"SaveDataFile"});
    ASSERT_EQ(prompts.log.size(), 1u);  // the request to save, nothing after the abandoned save
    EXPECT_TRUE(prompts.log[0].text.startsWith("We do not allow to create reports"));

    // An abandonment that reaches the page as an exception ends it the same way.
    main.calls.clear();
    prompts.log.clear();
    // The save now throws; the page still returns an empty path, and the calls and the prompt
    // count match the silent abandonment.
    main.abortSave = true;
    main.saveAs = dir.filePath("never.qdx");
    EXPECT_TRUE(frame.btnReportClick().isEmpty());
    EXPECT_EQ(main.calls, std::vector<std::string>{"SaveDataFile"});
    EXPECT_EQ(prompts.log.size(), 1u);

    main.abortSave = false;
    main.calls.clear();
    prompts.log.clear();
    // This save sets a file name, so the report continues, and D1 shows the newly saved name.
    main.saveAs = dir.filePath("saved.qdx");
    prompts.fileAnswers = {dir.filePath("r.xlsx")};
    ASSERT_FALSE(frame.btnReportClick().isEmpty());
    // The save comes first; the recompute and the images follow only once the data have a file.
    EXPECT_EQ(main.calls,
              (std::vector<std::string>{"SaveDataFile", "IntegrationSetChanged", "PrepareReportImages"}));
    EXPECT_EQ(Val(SheetNamed(ReadBack(dir.filePath("r.xlsx")), "Report"), "D1").toString(), main.saveAs);
}

TEST_F(FrameCalcReportTest, UnusableTemplatesAreRefusedFirst)
{
    frame.SetFileName(QString());  // would ask for a save
    const QString good = StandardTemplate();
    // The same valid workbook is copied under the names t.csv, T.ODS and T.XLSX; each is refused
    // below, so valid content alone does not make a file a usable template.
    for (const char* name : {"t.csv", "T.ODS", "T.XLSX"}) QFile::copy(good, dir.filePath(name));
    for (const QString& path : {dir.filePath("t.csv"), dir.filePath("T.ODS"), dir.filePath("T.XLSX"),
                                dir.filePath("missing.xlsx"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        prompts.log.clear();
        frame.edtTemplate->setText(path);
        EXPECT_TRUE(frame.btnReportClick().isEmpty());
        ASSERT_EQ(prompts.log.size(), 1u);
        EXPECT_EQ(prompts.log[0].text, "The given file does not exist or is not a template file.");
        // The refusal comes before the request to save, even though the data have no file name.
        EXPECT_TRUE(main.calls.empty());
    }

    // The dialog offers the workbook formats; a file of another kind
    // chosen anyway is refused at once and the former template stays.
    frame.SetTemplate(good);
    prompts.log.clear();
    prompts.fileAnswers = {dir.filePath("t.csv")};
    // The edit's first action opens the file dialog for choosing a template.
    frame.edtTemplate->actions().first()->trigger();
    // Two entries are expected: the file dialog itself, then the refusal of the chosen file.
    ASSERT_EQ(prompts.log.size(), 2u);
    EXPECT_EQ(prompts.log[0].filter, "Excel files (*.xlsx *.xls);;LibreOffice files (*.ods);;"
                                     "Excel workbooks and templates (*.xlsm *.xltx *.xltm)");
    // The dialog opens in the directory of the current template.
    EXPECT_EQ(prompts.log[0].dir, dir.path());
    EXPECT_EQ(prompts.log[1].text, "The given file does not exist or is not a template file.");
    EXPECT_EQ(frame.Template(), good);
    EXPECT_EQ(frame.edtTemplate->text(), good);

    // Leaving the edit with a typed path that is not usable shows 260 and
    // brings the template back; a usable one stays without becoming it.
    prompts.log.clear();
    frame.edtTemplate->setText(dir.filePath("t.csv"));
    // The exit handler checks the typed path when the user leaves the edit.
    frame.edtTemplateExit();
    EXPECT_EQ(prompts.log.size(), 1u);
    EXPECT_EQ(frame.edtTemplate->text(), good);
    const QString other = dir.filePath("other.ods");
    QFile::copy(good, other);
    frame.edtTemplate->setText(other);
    frame.edtTemplateExit();
    EXPECT_EQ(frame.edtTemplate->text(), other);
    // A usable typed path stays in the edit, but the page's template only changes through
    // SetTemplate or the dialog.
    EXPECT_EQ(frame.Template(), good);
}

}  // namespace

namespace {

// Signal 0 only tests whether the process exists; a zombie still exists, so the state letter in
// /proc/<pid>/stat is read as well. If the stat file cannot be read, the process counts as
// running.
bool Running(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    const QByteArray text = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
    const int close = text.lastIndexOf(')');
    // The command name may itself contain ')', so the last one is searched; the state letter comes
    // two characters later, as in "42 (soffice) Z ...".
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

// Returns empty bytes when the file cannot be opened, so a missing file never equals non-empty
// expected content.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts the mouse presses that reach a widget.
struct PressCounter : QObject {
    int Seen = 0;
    // Returning false lets each event go on to the widget; only presses that reach the object the
    // filter is installed on are counted.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress) ++Seen;
        return false;
    }
};

// CPU time the calling thread has used.
double ThreadCpuSeconds()
{
    // Uses the calling thread's CPU clock, so time spent in worker threads and in child processes
    // is not counted.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

// A report through a slow LibreOffice: the work runs off the window's thread
// (a timer of the window keeps firing) under a progress window. "Cancel"
// while the template or the report is converted stops LibreOffice and writes
// nothing: a report of last week under the chosen name stays as it was.
TEST_F(FrameCalcReportTest, SlowConversionsKeepTheWindowRunningAndCancelWritesNothing)
{
    // The later tick count assumes each conversion run lasts about a second.
    FakeOffice office(FakeOffice::Slow, 1.0);
    // The stand-in converts by copying: an .xlsx named .ods does as template.
    const QString tpl = dir.filePath("t.ods");
    ASSERT_TRUE(QFile::copy(StandardTemplate(), tpl));
    frame.SetTemplate(tpl);
    auto* progress = frame.findChild<TTaskProgressWindow*>();
    ASSERT_NE(progress, nullptr);
    // A delay of zero shows the progress window at once, so the timer can see it during the first
    // run.
    progress->SetShowDelayMs(0);
    const QString target = dir.filePath("report.ods");
    // Known content; after a cancelled report it must be unchanged, proving the target was not
    // overwritten.
    const QByteArray lastWeek = "the report of last week";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lastWeek);
    }
    // A listing taken before the cases, so that a cancelled report can be shown to leave no new or
    // temporary files behind.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    struct Case {
        const char* what;
        int cancelInRun;  // LibreOffice's run to cancel: 1 the template's, 2 the report's; 0 none
    };
    for (const Case& c : {Case{"cancel while the template is converted", 1},
                          Case{"cancel while the report is converted", 2}, Case{"no cancel", 0}}) {
        SCOPED_TRACE(c.what);
        prompts.log.clear();
        prompts.fileAnswers = {target};
        opened.clear();
        // The office object lives across all cases, so runs are counted from the start of each
        // case.
        const int runsBefore = office.Runs();
        int ticks = 0;
        bool shown = false;
        QString templateStage;
        PressCounter presses;
        frame.installEventFilter(&presses);
        frame.show();
        QTimer timer;
        timer.setInterval(20);
        // Fires on the window's thread while btnReportClick waits; each tick proves that the event
        // loop is still running.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            if (!progress->isVisible()) return;
            if (!shown) {
                // Blocked as during a download: by an input block, not by
                // modality, so the window system is asked for nothing.
                EXPECT_EQ(progress->windowModality(), Qt::NonModal);
                // A press is sent directly to the page while the progress window is up; the
                // counter shows that it never reached the page.
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                presses.Seen = 0;
                QApplication::sendEvent(&frame, &press);
                EXPECT_EQ(presses.Seen, 0);
            }
            shown = true;
            // For example, run 1 is the template's conversion and run 2 the report's.
            const int run = office.Runs() - runsBefore;
            // The stage text is captured once, during the template's conversion.
            if (run == 1 && templateStage.isEmpty()) templateStage = progress->lblStage->text();
            // Cancelled once LibreOffice has started on it.
            if (c.cancelInRun > 0 && run == c.cancelInRun && progress->btnCancel->isEnabled())
                progress->btnCancel->click();
        });
        timer.start();
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = ThreadCpuSeconds();
        // Returns only after the background work has ended; the timer keeps firing in the
        // meantime.
        const QString saved = frame.btnReportClick();
        const double windowCpu = ThreadCpuSeconds() - cpuBefore;
        const double wallSeconds = wall.nsecsElapsed() / 1e9;
        timer.stop();
        // The window's thread waits for the work's end as an event: it
        // paints and runs its timers, and is idle otherwise.
        EXPECT_LT(windowCpu, 0.3 * wallSeconds + 0.1) << windowCpu << " s of " << wallSeconds << " s";

        EXPECT_TRUE(shown);
        EXPECT_FALSE(progress->isVisible());
        EXPECT_EQ(templateStage.toStdString(), "Converting the template with LibreOffice...");
        EXPECT_TRUE(prompts.messages().empty());
        if (c.cancelInRun) {
            EXPECT_TRUE(saved.isEmpty());
            EXPECT_EQ(office.Runs() - runsBefore, c.cancelInRun);
            // The save dialog comes only after the template was filled.
            EXPECT_EQ(prompts.fileAnswers.size(), c.cancelInRun == 1 ? 1u : 0u);
            EXPECT_EQ(Bytes(target), lastWeek);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
            EXPECT_TRUE(opened.isEmpty());
            const qint64 child = office.ChildPid();
            // Waits up to 100 × 20 ms, two seconds, for the cancelled child process to exit.
            for (int i = 0; i < 100 && Running(child); ++i) QThread::msleep(20);
            EXPECT_FALSE(Running(child));
        } else {
            EXPECT_EQ(saved, target);
            EXPECT_EQ(office.Runs() - runsBefore, 2);
            // Zip archives begin with "PK", so the target now holds a workbook archive instead of
            // the old text.
            EXPECT_TRUE(Bytes(target).startsWith("PK"));
            // The stand-in's "conversion" is a copy: an .xlsx inside.
            const QString readable = dir.filePath("report-read.xlsx");
            ASSERT_TRUE(QFile::copy(target, readable));
            EXPECT_EQ(Val(SheetNamed(ReadBack(readable), "Report"), "D1").toString(), "/data/px-1.qdx");
            EXPECT_EQ(opened, QStringList{target});
            // Two runs of a second each: the window's timer fired all the while.
            EXPECT_GE(ticks, 40);
        }
    }
}
