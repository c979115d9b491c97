// The program's side of a LibreOffice conversion, against a stand-in
// "soffice" (the real one is exercised by the report format tests).
#include "WorkbookConversion.h"

#include "FakeOffice.h"
#include "TempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Alive and not a zombie waiting for its parent.
bool Running(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return false;
    const QByteArray stat = Read(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) != "Z";
}

TEST(WorkbookFormat, ByExtensionInAnyCase)
{
    struct Case {
        const char* name;
        std::optional<WorkbookFormat> format;
    };
    const Case cases[] = {
        {"a.xlsx", WorkbookFormat::Xlsx}, {"a.XLTX", WorkbookFormat::Xlsx}, {"a.xlsm", WorkbookFormat::Xlsm},
        {"a.xltm", WorkbookFormat::Xlsm}, {"a.Ods", WorkbookFormat::Ods},   {"a.xls", WorkbookFormat::Xls},
        {"a.csv", std::nullopt},          {"xlsx", std::nullopt},           {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(WorkbookFormatOf(c.name), c.format) << c.name;
    EXPECT_FALSE(NeedsOffice(WorkbookFormat::Xlsx));
    EXPECT_FALSE(NeedsOffice(WorkbookFormat::Xlsm));
    EXPECT_TRUE(NeedsOffice(WorkbookFormat::Ods));
    EXPECT_TRUE(NeedsOffice(WorkbookFormat::Xls));
}

class OfficeConversion : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
    OfficeConverter converter;
};

TEST_F(OfficeConversion, OneRunConvertsEveryFileUnderNamesOfItsOwn)
{
    FakeOffice office(FakeOffice::Copy);
    // Names a command line must never see: a leading dash, blanks, quotes.
    Write(Path("-rf report.ods"), "first");
    Write(Path("it's \"old\".xls"), "second");
    std::vector<ConversionJob> jobs{{Path("-rf report.ods"), Path("out one.xlsx")},
                                    {Path("it's \"old\".xls"), Path("out two.xlsx")},
                                    {Path("missing.ods"), Path("out three.xlsx")}};
    converter.Convert(jobs, WorkbookFormat::Xlsx);
    EXPECT_EQ(office.Runs(), 1);
    EXPECT_TRUE(jobs[0].converted);
    EXPECT_TRUE(jobs[1].converted);
    EXPECT_FALSE(jobs[2].converted);
    EXPECT_EQ(Read(Path("out one.xlsx")), "first");
    EXPECT_EQ(Read(Path("out two.xlsx")), "second");
    EXPECT_FALSE(QFileInfo::exists(Path("out three.xlsx")));

    const QStringList args = office.Arguments();
    EXPECT_TRUE(args.contains("--headless"));
    EXPECT_EQ(args.value(args.indexOf("--convert-to") + 1), "xlsx:Calc MS Excel 2007 XML");
    // Its own profile, inside the process's private folder.
    const QString profile = QStringLiteral("-env:UserInstallation=file://") + ProcessTempFolder() + "/office-profile";
    EXPECT_TRUE(args.contains(profile)) << args.join(' ').toStdString();
    for (const QString& a : args) {
        EXPECT_FALSE(a.contains("report") || a.contains("old")) << a.toStdString();
        if (!a.startsWith('-') && a.contains('/')) {
            EXPECT_TRUE(a.startsWith(ProcessTempFolder())) << a.toStdString();
        }
    }
    // Its working files go with the run.
    EXPECT_TRUE(QDir(ProcessTempFolder()).entryList({"convert-*"}, QDir::Dirs).isEmpty());
}

// A file LibreOffice cannot read: whether its run ends normally without an
// output or with an exit code of its own (and half an output behind), the
// file is simply not converted, the same for the caller either way, and
// the target stays as it was. What happened goes to the log.
TEST_F(OfficeConversion, AFailedRunIsAFileNotConvertedWhateverTheExitCode)
{
    struct Case {
        FakeOffice::Behaviour behaviour;
        const char* logged;
    };
    for (const Case& c : {Case{FakeOffice::NoOutput, "LibreOffice could not convert every file"},
                          Case{FakeOffice::HalfAndFail, "LibreOffice converted nothing (exit code 1)"}}) {
        SCOPED_TRACE(c.logged);
        FakeOffice office(c.behaviour);
        Write(Path("in.xlsx"), "a whole workbook");
        Write(Path("old.ods"), "keep me");
        std::vector<ConversionJob> jobs{{Path("in.xlsx"), Path("old.ods")}};
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
            if (type == QtWarningMsg) warnings << m;
        });
        EXPECT_NO_THROW(converter.Convert(jobs, WorkbookFormat::Ods));
        qInstallMessageHandler(previous);
        EXPECT_FALSE(jobs[0].converted);
        EXPECT_EQ(Read(Path("old.ods")), "keep me");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        ASSERT_EQ(warnings.size(), 1) << warnings.join('|').toStdString();
        EXPECT_TRUE(warnings[0].startsWith(c.logged)) << warnings[0].toStdString();
    }
}

TEST_F(OfficeConversion, AnOverrunStopsTheOfficeAndWhatItStarted)
{
    FakeOffice office(FakeOffice::Hang);
    OfficeConversionTimeouts t;
    t.SetRunMs(3000);
    converter.SetTimeouts(t);
    Write(Path("in.xlsx"), "x");
    std::vector<ConversionJob> jobs{{Path("in.xlsx"), Path("out.xls")}};
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(converter.Convert(jobs, WorkbookFormat::Xls), WorkbookError);
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_FALSE(QFileInfo::exists(Path("out.xls")));
    const qint64 child = office.ChildPid();
    ASSERT_GT(child, 0);
    for (int i = 0; i < 100 && Running(child); ++i) QThread::msleep(20);
    EXPECT_FALSE(Running(child));
}

// A cancel from another thread (the progress window's) stops LibreOffice in
// the middle of its run: the file it would replace stays as it was, and the
// half output it had begun is not taken.
TEST_F(OfficeConversion, ACancelStopsTheOfficeAndKeepsTheFileItWouldReplace)
{
    FakeOffice office(FakeOffice::Slow, 30);
    Write(Path("in.xlsx"), "a whole workbook");
    Write(Path("old.ods"), "keep me");
    std::vector<ConversionJob> jobs{{Path("in.xlsx"), Path("old.ods")}};
    TaskControl control;
    std::unique_ptr<QThread> canceller(QThread::create([&] {
        for (int i = 0; i < 500 && office.ChildPid() <= 0; ++i) QThread::msleep(10);
        control.Cancel();
    }));
    canceller->start();
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(converter.Convert(jobs, WorkbookFormat::Ods, &control), TaskCancelled);
    canceller->wait();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(jobs[0].converted);
    EXPECT_EQ(Read(Path("old.ods")), "keep me");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    const qint64 child = office.ChildPid();
    ASSERT_GT(child, 0);
    for (int i = 0; i < 100 && Running(child); ++i) QThread::msleep(20);
    EXPECT_FALSE(Running(child));
}

TEST_F(OfficeConversion, WithoutOfficeNothingIsWritten)
{
    FakeOffice office(FakeOffice::Missing);
    EXPECT_TRUE(OfficeConverter::FindOffice().isEmpty());
    Write(Path("in.xlsx"), "x");
    std::vector<ConversionJob> jobs{{Path("in.xlsx"), Path("out.ods")}};
    try {
        converter.Convert(jobs, WorkbookFormat::Ods);
        ADD_FAILURE() << "no error";
    } catch (const OfficeMissingError& e) {
        EXPECT_STREQ(e.what(), "Templates in .ods or .xls need LibreOffice (package libreoffice-calc-nogui)");
    }
    EXPECT_FALSE(QFileInfo::exists(Path("out.ods")));
}

}  // namespace
