#pragma once
// Workbooks in the formats the workbook layer cannot edit itself (.ods,
// .xls) are converted by LibreOffice in headless mode: a template to .xlsx
// before it is filled, a finished report from .xlsx into the format the
// user chose. One filling engine serves every format, and LibreOffice reads
// and writes its own format and the old Excel format faithfully.
//
// LibreOffice is an outside program: "soffice" found on the search path,
// run without a shell, with its own profile folder inside the process's
// private temporary folder (so it never joins or disturbs a LibreOffice the
// user has open), and stopped with everything it started when it overruns
// its time. File names never reach its command line: every input is copied
// under a name of our own first.

#include "BackgroundTask.h"
#include "Workbook.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The formats a report template can come in and a report can be saved as.
enum class WorkbookFormat { Xlsx, Xlsm, Ods, Xls };

// By the file name's extension, any case: ".xltx" counts as Xlsx and
// ".xltm" as Xlsm (a filled template is a workbook). None for other names.
std::optional<WorkbookFormat> WorkbookFormatOf(const QString& path);
// "xlsx", "xlsm", "ods", "xls".
QString WorkbookFormatExtension(WorkbookFormat format);
// Whether reading or writing the format takes LibreOffice.
bool NeedsOffice(WorkbookFormat format);

// LibreOffice is not installed (no "soffice" on the search path).
class OfficeMissingError : public WorkbookError {
public:
    using WorkbookError::WorkbookError;
};

struct OfficeConversionTimeouts {
    // One LibreOffice run, start-up included: a report with 65,535 records
    // and their spectra takes a while on a slow machine.
    int runMs = 300000;
    void SetRunMs(int ms) { runMs = ms; }
};

// One file to convert. `target` is written only when the conversion
// succeeded, through a temporary file beside it and a rename, so a failed
// conversion never leaves a half file and never harms an existing one.
struct ConversionJob {
    QString source;
    QString target;
    bool converted = false;  // set by Convert
};

class OfficeConverter {
public:
    // The "soffice" program on the search path; empty when there is none.
    static QString FindOffice();

    void SetTimeouts(const OfficeConversionTimeouts& t) { m_timeouts = t; }

    // Converts every job's source into `format` in one LibreOffice run and
    // marks the jobs that succeeded. A file LibreOffice cannot read is not
    // converted, whether the run ends normally or with an exit code of its
    // own (then no job is converted); what LibreOffice said goes to the log.
    // Raises OfficeMissingError without LibreOffice and WorkbookError when
    // it cannot be started or overruns its time. Once `control` is
    // cancelled, LibreOffice is stopped, no target is put in place after
    // that, and TaskCancelled is raised.
    void Convert(std::vector<ConversionJob>& jobs, WorkbookFormat format, const TaskControl* control = nullptr);

private:
    OfficeConversionTimeouts m_timeouts;
};

// Copies `from` to `to` through a temporary file beside `to`, so `to` is
// replaced whole or not at all; false when either cannot be used. Once
// `control` is cancelled nothing is put in place and TaskCancelled is raised.
bool CopyFileAtomically(const QString& from, const QString& to, const TaskControl* control = nullptr);

// The text shown when a conversion needs LibreOffice and it is missing.
QString OfficeMissingText();
