#include "WorkbookConversion.h"

#include "Localizer.h"
#include "TempFolder.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <string>
#include <unistd.h>

namespace {

std::string U8(const QString& s)
{
    return s.toStdString();
}

// LibreOffice's export filter for each format we write; named so that its
// own choice (which may change between versions) never decides.
QString ExportFilter(WorkbookFormat format)
{
    switch (format) {
    case WorkbookFormat::Xlsx: return QStringLiteral("xlsx:Calc MS Excel 2007 XML");
    case WorkbookFormat::Ods: return QStringLiteral("ods:calc8");
    case WorkbookFormat::Xls: return QStringLiteral("xls:MS Excel 97");
    case WorkbookFormat::Xlsm: break;
    }
    throw WorkbookError("Workbooks are not converted into the format " + U8(WorkbookFormatExtension(format)) + ".");
}

// The last lines LibreOffice printed, for a message.
QString Tail(const QByteArray& output)
{
    const QString text = QString::fromLocal8Bit(output).trimmed();
    return text.size() > 400 ? text.right(400) : text;
}

// Stops LibreOffice with everything its start script left behind.
void StopGroup(QProcess& p)
{
    const qint64 pid = p.processId();
    if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
    p.kill();
    p.waitForFinished(10000);
}

}  // namespace

bool CopyFileAtomically(const QString& from, const QString& to, const TaskControl* control)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return false;
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
        if (control && control->Cancelled()) {
            out.cancelWriting();
            throw TaskCancelled();
        }
    }
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return false;
    }
    // The last moment a cancel keeps the old file.
    if (control && control->Cancelled()) {
        out.cancelWriting();
        throw TaskCancelled();
    }
    return out.commit();
}

std::optional<WorkbookFormat> WorkbookFormatOf(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QStringLiteral("xlsx") || ext == QStringLiteral("xltx")) return WorkbookFormat::Xlsx;
    if (ext == QStringLiteral("xlsm") || ext == QStringLiteral("xltm")) return WorkbookFormat::Xlsm;
    if (ext == QStringLiteral("ods")) return WorkbookFormat::Ods;
    if (ext == QStringLiteral("xls")) return WorkbookFormat::Xls;
    return std::nullopt;
}

QString WorkbookFormatExtension(WorkbookFormat format)
{
    switch (format) {
    case WorkbookFormat::Xlsx: return QStringLiteral("xlsx");
    case WorkbookFormat::Xlsm: return QStringLiteral("xlsm");
    case WorkbookFormat::Ods: return QStringLiteral("ods");
    case WorkbookFormat::Xls: return QStringLiteral("xls");
    }
    return {};
}

bool NeedsOffice(WorkbookFormat format)
{
    return format == WorkbookFormat::Ods || format == WorkbookFormat::Xls;
}

QString OfficeMissingText()
{
    return Tr("Templates in .ods or .xls need LibreOffice (package libreoffice-calc-nogui)");
}

QString OfficeConverter::FindOffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

void OfficeConverter::Convert(std::vector<ConversionJob>& jobs, WorkbookFormat format, const TaskControl* control)
{
    for (ConversionJob& j : jobs) j.converted = false;
    if (jobs.empty()) return;
    const QString filter = ExportFilter(format);
    const QString office = FindOffice();
    if (office.isEmpty()) throw OfficeMissingError(U8(OfficeMissingText()));
    const QString base = ProcessTempFolder();
    if (base.isEmpty()) throw WorkbookError("No temporary folder is available.");

    // Inputs under names of our own: LibreOffice names each output after
    // its input, and no file name of the user's ever becomes an argument.
    QTemporaryDir work(base + QStringLiteral("/convert-XXXXXX"));
    if (!work.isValid() || !QDir(work.path()).mkpath(QStringLiteral("in")) ||
        !QDir(work.path()).mkpath(QStringLiteral("out")))
        throw WorkbookError("No temporary folder is available.");
    const QString inDir = work.filePath(QStringLiteral("in"));
    const QString outDir = work.filePath(QStringLiteral("out"));
    QStringList inputs;
    std::vector<QString> outputs(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const std::optional<WorkbookFormat> from = WorkbookFormatOf(jobs[i].source);
        const QString stem = QStringLiteral("f%1").arg(i);
        const QString input = inDir + QLatin1Char('/') + stem + QLatin1Char('.') +
                              (from ? WorkbookFormatExtension(*from) : QStringLiteral("bin"));
        if (!QFile::copy(jobs[i].source, input)) continue;  // unreadable: not converted
        inputs << input;
        outputs[i] = outDir + QLatin1Char('/') + stem + QLatin1Char('.') + WorkbookFormatExtension(format);
    }
    if (inputs.isEmpty()) return;

    // The profile outlives one run: LibreOffice's first start in a fresh
    // profile is its slowest.
    const QString profile = base + QStringLiteral("/office-profile");
    QStringList args{QStringLiteral("--headless"),
                     QStringLiteral("--invisible"),
                     QStringLiteral("--nologo"),
                     QStringLiteral("--norestore"),
                     QStringLiteral("--nodefault"),
                     QStringLiteral("--nolockcheck"),
                     QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                     QStringLiteral("--convert-to"),
                     filter,
                     QStringLiteral("--outdir"),
                     outDir};
    args += inputs;

    QProcess p;
    p.setProgram(office);
    p.setArguments(args);
    p.setWorkingDirectory(work.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    // A group of its own, so a time-out stops the office process that the
    // start script leaves behind as well.
    p.setChildProcessModifier([] { ::setsid(); });
    p.start();
    if (!p.waitForStarted(30000))
        throw WorkbookError("LibreOffice (" + U8(office) + ") cannot be started: " + U8(p.errorString()));
    // Looked at every tenth of a second: a cancel stops LibreOffice at once.
    QElapsedTimer running;
    running.start();
    while (p.state() != QProcess::NotRunning && !p.waitForFinished(100)) {
        if (control && control->Cancelled()) {
            StopGroup(p);
            throw TaskCancelled();
        }
        if (running.elapsed() >= m_timeouts.runMs) {
            StopGroup(p);
            throw WorkbookError("LibreOffice did not finish the conversion in time.");
        }
    }
    if (control) control->Check();
    // A file LibreOffice cannot read ends some runs normally without its
    // output and others with an exit code of their own (a first start on a
    // new machine, a crash in the import): either way nothing was converted,
    // and the caller tells the user the same thing. LibreOffice's own words
    // are for the log. A run that failed may have left half an output
    // behind: nothing of it is taken.
    const QString said = Tail(p.readAll());
    const bool failed = p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0;
    if (failed) {
        qWarning().noquote() << QStringLiteral("LibreOffice converted nothing (%1): %2")
                                    .arg(p.exitStatus() != QProcess::NormalExit
                                             ? QStringLiteral("it crashed")
                                             : QStringLiteral("exit code %1").arg(p.exitCode()),
                                         said);
        return;
    }
    bool missing = false;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (outputs[i].isEmpty()) continue;
        const QFileInfo out(outputs[i]);
        if (!out.isFile() || out.size() == 0) {
            missing = true;
            continue;
        }
        if (!CopyFileAtomically(outputs[i], jobs[i].target, control))
            throw WorkbookError("The file " + U8(jobs[i].target) + " cannot be written.");
        jobs[i].converted = true;
    }
    if (missing)
        qWarning().noquote() << QStringLiteral("LibreOffice could not convert every file: %1").arg(said);
    else if (!said.isEmpty())
        qInfo().noquote() << QStringLiteral("LibreOffice: %1").arg(said);
}
