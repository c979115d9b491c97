/*
 * Sets up the process once for fuzzing and puts each read data set through evaluation and a ".qdx"
 * round trip. Init makes a static core application, installs prompts that never wait for a user,
 * fixes invariant format settings and creates a scratch folder, preferring /dev/shm. ScratchFile
 * and WriteFile use that folder, so Init must run before them. EvaluateAndWriteBack takes its unit
 * choice, periods, windows and chart index from the same Input the reader used. It aborts when the
 * re-encoded set parses back to different records.
 */
#include "FuzzSupport.h"

#include "Errors.h"
#include "EvaluateCounts.h"
#include "Format.h"
#include "OlderFileFormats.h"
#include "PhysicalUnits.h"
#include "SharedData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace Fuzz {

namespace {

class SilentPrompts : public Prompts {
public:
    int MessageDlg(const QString&, TMsgDlgType, TMsgDlgButtons, TMsgDlgBtn defaultButton, const QString&) override
    {
        // Only a dialog whose default button is mbNone gets mrOk; every other question is answered
        // mrNo.
        return defaultButton == mbNone ? mrOk : mrNo;
    }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    QString GetOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QStringList GetOpenFileNames(const QString&, const QString&, const QString&) override { return {}; }
    QString GetSaveFileName(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString GetExistingDirectory(const QString&, const QString&) override { return {}; }
};

std::unique_ptr<QTemporaryDir> g_dir;

}  // namespace

void Init()
{
    static bool done = false;
    // Every fuzz input calls Init, but a process may hold only one core application, so later
    // calls return at once.
    if (done) return;
    done = true;
    // Static because the core application keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "cvx_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static SilentPrompts prompts;
    SetPrompts(&prompts);
    SetFormatSettings(InvariantFormatSettings());
    const QString shm = QStringLiteral("/dev/shm");
    // QTemporaryDir replaces the XXXXXX with random characters, so parallel fuzz processes get
    // separate folders.
    g_dir = std::make_unique<QTemporaryDir>(
        (QDir(shm).exists() ? shm : QDir::tempPath()) + QStringLiteral("/cvx-fuzz-XXXXXX"));
    // Without a usable folder, WriteFile could not work, so the run stops.
    if (!g_dir->isValid()) std::abort();
}

QString ScratchFile(const char* name)
{
    return g_dir->filePath(QString::fromLatin1(name));
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed open or short write aborts rather than letting the target read a partial file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (f.write(bytes) != bytes.size()) std::abort();
}

void EvaluateAndWriteBack(const TCorvantilexBasicData& data, Input& in)
{
    TPhysicalUnits units{};
    units.SelectedUnits = in.U8() & 1;
    TSharedData sd;
    try {
        sd.CalculateMeasurementData(units, &data);
    } catch (const EEvaluationError&) {
        // 258: a set that cannot be evaluated is reported, nothing else.
    }
    // Windows and periods near the records (and anything else the input says).
    const TRecordTimes& times = sd.RecordTimes();
    // Times are based on the first record when it converts, otherwise on the fixed value.
    const double base = times.Count() > 0 && times.Convertible(0) ? times.TimeOf(0) : 45000.0;
    auto time = [&] {
        const std::uint8_t kind = in.U8();
        // Kinds 0 to 199 give times near the base: a U16 of 96 gives base + 1.0, and the range is
        // about ±341 days. Higher kinds take a raw double, which can be inf or NaN.
        if (kind < 200) return base + (double(std::int16_t(in.U16())) / 96.0);
        return in.F64();
    };
    TIntegrationSet periods;
    // Between 0 and 7 periods.
    const int count = in.U8() % 8;
    for (int i = 0; i < count; ++i) {
        const double a = time();
        periods.push_back(TPeriod{a, time()});
    }
    try {
        sd.SetEvaluationWindow(TPeriod{time(), time()});
        sd.SetExtendedIntegrSet(periods);
        sd.ReCalculateIntegralData();
        // Subtracting 8 lets the chart index go negative.
        sd.SetChartIndex(Integer(in.U16()) - 8);
        sd.extendedIntegrSet();
        sd.ReCalculateIntegralData();
        (void)TSharedData::ClipToEvaluationWindow(periods, TPeriod{time(), time()});
    } catch (const EEvaluationError&) {
    }

    // Writing back: the image must read as the same set.
    const QByteArray image = DataFiles::EncodeQdx(data);
    TCorvantilexBasicData back;
    bool disturbed = false;
    const Integer rc = DataFiles::ParseQdx(image, back, disturbed);
    // Only the records the header counts, capped by what the vector holds, are compared.
    const std::size_t n = std::min<std::size_t>(data.NumberOfRecords, data.Data.size());
    // A failed parse is accepted; only a successful one must give byte-identical records.
    if (rc == 0 && (back.Data.size() != n || (n > 0 && std::memcmp(static_cast<const void*>(back.Data.data()),
                                                                    static_cast<const void*>(data.Data.data()),
                                                                    n * sizeof(TCorvantilexBasicDataRecord)) != 0)))
        std::abort();
}

}  // namespace Fuzz
