#pragma once
// What the report does with a template, for the workbook targets.

#include "FuzzSupport.h"
#include "Workbook.h"

namespace Fuzz {

// The archive is read from memory: writing every input to a file first
// would cost more than the rest of the work.
inline void ExerciseWorkbook(const QByteArray& archive, std::uint8_t steer, bool save)
{
    try {
        Workbook wb;
        WorkbookLimits limits;
        // Small limits keep a fuzz run's memory low; the refusal path is the same.
        limits.SetMaxEntryBytes(4 << 20);
        limits.SetMaxTotalBytes(16 << 20);
        wb.SetLimits(limits);
        wb.LoadData(archive, QStringLiteral("t.xlsx"));
        (void)wb.SheetNames();
        const CellRef c = wb.FindCell(QStringLiteral("$TITLE"));
        if (c.IsValid()) (void)wb.CellText(c);
        (void)wb.Replace(QStringLiteral("$INSTRUMENT"), CellValue::MakeText(QStringLiteral("x")));
        (void)wb.Replace(QStringLiteral("$START"), CellValue::MakeDateTime(45000.25));
        if (steer & 1) {
            if (wb.BeginRepeat({QStringLiteral("$ROW"), QStringLiteral("$D")}) > 0) {
                wb.NextRepeat();
                (void)wb.ReplaceInRepeat(QStringLiteral("$D"), CellValue::MakeNumber(1.5));
                wb.NextRepeat();
                wb.EndRepeat();
            }
        }
        if (steer & 2) {
            SheetWriter& s = wb.AddSheet(QStringLiteral("Data"));
            s.AddRow();
            s.AddNumber(1.25, 2);
            s.AddText(QStringLiteral("t"));
        }
        if (save) wb.Save(ScratchFile("out.xlsx"));
    } catch (const WorkbookError&) {
    }
}

}  // namespace Fuzz
