#include "OlderFileFormats.h"

#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"
#include "Errors.h"
#include "Format.h"
#include "LargeArrays.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "Prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include <sys/stat.h>

// The file records are copied byte for byte; that is only right with the
// packed layouts of GlobalDefinitions.h, which also checks the byte order.
static_assert(std::is_trivially_copyable_v<TCorvantilexBasicDataRecord>);
static_assert(std::is_trivially_copyable_v<TInstrumentHeader>);
static_assert(std::is_trivially_copyable_v<TInstrumentSetup>);
static_assert(std::is_trivially_copyable_v<TWearixSpectrum>);
static_assert(std::is_trivially_copyable_v<TShortString>);
static_assert(sizeof(TCorvantilexBasicDataRecord) == DataFiles::QdxRecordSize);

namespace DataFiles {

namespace {

// ".qdx" head offsets.
constexpr std::size_t oVersion = 0;
constexpr std::size_t oValid = 4;
constexpr std::size_t oCount = 5;
constexpr std::size_t oComment = 7;
constexpr std::size_t oHeader = 263;
constexpr std::size_t oSetup = 303;
constexpr std::size_t oSum = 319;
static_assert(oSum + sizeof(TWearixSpectrum) == QdxHeadSize);

template <typename T>
T Get(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Put(char* p, const T& v)
{
    std::memcpy(p, &v, sizeof v);
}

Word GetWord(const char* p)
{
    return Get<Word>(p);
}

void ParseQdxHead(const char* p, TCorvantilexBasicData& d)
{
    // The stored version is not checked: every version so far has one layout.
    d.Valid = static_cast<Byte>(p[oValid]) == 1;
    d.NumberOfRecords = GetWord(p + oCount);
    d.Comment = Get<TShortString>(p + oComment);
    d.Header = Get<TInstrumentHeader>(p + oHeader);
    d.Setup = Get<TInstrumentSetup>(p + oSetup);
    d.SumSpectrum = Get<TWearixSpectrum>(p + oSum);
}

// Checks every record's time stamp; 128 when one cannot exist (it would
// make the evaluation fail later), 0 otherwise, with `disturbed` set when a
// record lies at least a minute before its predecessor.
Integer CheckTimeOrder(const std::vector<TCorvantilexBasicDataRecord>& records, bool& disturbed,
                       TTimeFault* fault = nullptr)
{
    disturbed = false;
    Int64 previous = 0;
    // Most records share their day with the one before: with the time of day
    // in range, only the minutes of the day differ, so the date is converted
    // once per day.
    TRealTime dayKey{};
    Int64 dayStart = 0;
    bool haveDay = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TRealTime& t = records[i].TimeStamp;
        Int64 minutes = 0;
        const bool timeInRange = t.Hour < 24 && t.Min < 60;
        if (timeInRange && haveDay && t.Day == dayKey.Day && t.Month == dayKey.Month && t.Year == dayKey.Year) {
            minutes = dayStart + t.Hour * 60 + t.Min;
        } else {
            try {
                minutes = RealTimeToMinutes(t);
                if (timeInRange) {
                    dayKey = t;
                    dayStart = minutes - (t.Hour * 60 + t.Min);
                    haveDay = true;
                }
            } catch (const EConvertError&) {
                if (fault) *fault = TTimeFault{Integer(i), t};
                return frImpossibleTime;
            }
        }
        if (i > 0 && previous - minutes > 0) disturbed = true;
        previous = minutes;
    }
    return frOk;
}

// Reads up to `size` bytes, going on after partial reads (pipes, network
// folders); fewer only at the end of the file or on an error.
qint64 ReadFully(QFile& f, char* dst, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = f.read(dst + done, size - done);
        if (n <= 0) break;
        done += n;
    }
    return done;
}

bool OpenForReading(QFile& f)
{
    // A folder is no data file (and opening one would succeed on some systems).
    if (QFileInfo(f.fileName()).isDir()) return false;
    return f.open(QIODevice::ReadOnly);
}

Integer ReadBlock(const QString& fileName, std::size_t blockSize, QByteArray& block)
{
    QFile f(fileName);
    if (!OpenForReading(f)) return frCannotOpen;
    if (f.size() != static_cast<qint64>(blockSize)) return frDamaged;
    block.resize(static_cast<qsizetype>(blockSize));
    if (ReadFully(f, block.data(), static_cast<qint64>(blockSize)) != static_cast<qint64>(blockSize)) {
        return frCannotReadBlock;
    }
    return frOk;
}

// Flag, count and capacity checks shared by the fixed-block formats.
Integer CheckBlock(const QByteArray& block, std::size_t blockSize, std::size_t countOffset, std::size_t capacity,
                   Word& count)
{
    if (static_cast<std::size_t>(block.size()) != blockSize) return frDamaged;
    if (static_cast<Byte>(block[0]) != 1) return frNotValid;
    count = GetWord(block.constData() + countOffset);
    // More records than slots: the block is damaged; nothing is guessed.
    if (count > capacity) return frDamaged;
    return frOk;
}

}  // namespace

Integer ParseQdx(const QByteArray& bytes, TCorvantilexBasicData& data, bool& orderDisturbed, TTimeFault* fault)
{
    orderDisturbed = false;
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    if (size < QdxHeadSize) return frDamaged;
    TCorvantilexBasicData scratch;
    ParseQdxHead(bytes.constData(), scratch);
    const std::size_t n = scratch.NumberOfRecords;
    if (size < QdxHeadSize + n * QdxRecordSize) return frDamaged;
    scratch.Data.resize(n);
    if (n > 0) std::memcpy(static_cast<void*>(scratch.Data.data()), bytes.constData() + QdxHeadSize, n * QdxRecordSize);
    bool disturbed = false;
    const Integer rc = CheckTimeOrder(scratch.Data, disturbed, fault);
    if (rc != frOk) return rc;
    data = std::move(scratch);
    orderDisturbed = disturbed;
    return frOk;
}

QByteArray EncodeQdx(const TCorvantilexBasicData& data)
{
    // Never read past the records that exist; the stored count matches what
    // is written so the file always reads back.
    const std::size_t n = std::min<std::size_t>(data.NumberOfRecords, data.Data.size());
    QByteArray out(static_cast<qsizetype>(QdxHeadSize + n * QdxRecordSize), '\0');
    char* p = out.data();
    Put(p + oVersion, QdxVersion);
    p[oValid] = data.Valid ? 1 : 0;
    Put(p + oCount, static_cast<Word>(n));
    Put(p + oComment, data.Comment);
    Put(p + oHeader, data.Header);
    Put(p + oSetup, data.Setup);
    Put(p + oSum, data.SumSpectrum);
    if (n > 0) std::memcpy(p + QdxHeadSize, static_cast<const void*>(data.Data.data()), n * QdxRecordSize);
    return out;
}

namespace {

// The skeleton the fixed-block formats share: block length, valid flag and
// count checked, the format's own fields filled into a scratch set holding
// `count` default records, every time stamp checked as the ".qdx" reader
// checks it, and the set handed over only then.
template <typename Fill>
Integer ParseFixedBlock(const QByteArray& block, std::size_t blockSize, std::size_t countOffset, std::size_t capacity,
                        TCorvantilexBasicData& data, TTimeFault* fault, Fill fill)
{
    Word count = 0;
    if (const Integer rc = CheckBlock(block, blockSize, countOffset, capacity, count); rc != frOk) return rc;
    TCorvantilexBasicData s;
    s.Valid = true;
    s.NumberOfRecords = count;
    s.Data.resize(count);
    fill(block.constData(), s);
    // A stamp that cannot exist would make the evaluation fail later; the
    // order of the records is not judged in these formats.
    bool disturbed = false;
    if (const Integer rc = CheckTimeOrder(s.Data, disturbed, fault); rc != frOk) return rc;
    data = std::move(s);
    return frOk;
}

}  // namespace

Integer ParseQd3(const QByteArray& block, TCorvantilexBasicData& data, TTimeFault* fault)
{
    return ParseFixedBlock(block, Qd3BlockSize, 2, Qd3Capacity, data, fault, [](const char* p, TCorvantilexBasicData& s) {
        s.Comment = Get<TShortString>(p + 4);
        s.Header = Get<TInstrumentHeader>(p + 260);
        s.Setup = Get<TInstrumentSetup>(p + 300);
        if (!s.Data.empty())
            std::memcpy(static_cast<void*>(s.Data.data()), p + 316, s.Data.size() * QdxRecordSize);
        s.SumSpectrum = Get<TWearixSpectrum>(p + 316 + Qd3Capacity * QdxRecordSize);
    });
}

Integer ParseQdb(const QByteArray& block, TCorvantilexBasicData& data, TTimeFault* fault)
{
    return ParseFixedBlock(block, QdbBlockSize, 2, QdbCapacity, data, fault, [](const char* p, TCorvantilexBasicData& s) {
        s.Comment = Get<TShortString>(p + 4);
        s.Header.DeviceFamily = PellixFamily;
        s.Header.DeviceNumber = Get<Integer>(p + 260);
        s.Header.DeviceType = static_cast<Byte>(p[264]);
        s.Header.SoftwareVersion = static_cast<Byte>(p[265]);
        s.Header.Calibration.UniCon1 = GetWord(p + 266);
        s.Header.Calibration.UniCon2 = GetWord(p + 268);
        s.Header.Calibration.UniCon3 = GetWord(p + 270);
        s.Header.Calibration.UniCon4 = GetWord(p + 272);
        for (std::size_t i = 0; i < s.Header.ROILevel.size(); ++i) s.Header.ROILevel[i] = static_cast<Byte>(p[274 + i]);
        s.Header.Offset = static_cast<Byte>(p[279]);
        for (std::size_t k = 0; k < s.Data.size(); ++k) {
            const char* q = p + 280 + k * QdbSlotSize;
            TCorvantilexBasicDataRecord& r = s.Data[k];
            r.SampleInterval = static_cast<Byte>(q[1]);
            r.TimeStamp.Sec = 0;
            r.TimeStamp.Min = static_cast<Byte>(q[2]);
            r.TimeStamp.Hour = static_cast<Byte>(q[3]);
            r.TimeStamp.Day = static_cast<Byte>(q[4]);
            r.TimeStamp.Month = static_cast<Byte>(q[5]);
            r.TimeStamp.Year = static_cast<Byte>(q[6]);  // two digits, kept as stored
            r.rHValue = static_cast<Byte>(q[7]);
            r.TempValue = Get<Integer>(q + 8);
            r.PresValue = Get<Integer>(q + 12);
            r.Counter = Get<Integer>(q + 16);
            r.InvalidIntervals = Get<Integer>(q + 20);
            std::memcpy(static_cast<void*>(&r.Spectrum), q + 24, sizeof r.Spectrum);
        }
    });
}

Integer ParsePxd(const QByteArray& block, TCorvantilexBasicData& data, TTimeFault* fault)
{
    return ParseFixedBlock(block, PxdBlockSize, 10, PxdCapacity, data, fault, [](const char* p, TCorvantilexBasicData& s) {
        s.Header.DeviceFamily = PellixFamily;
        s.Header.DeviceNumber = Get<Integer>(p + 4);
        s.Header.DeviceType = static_cast<Byte>(p[8]);
        s.Header.SoftwareVersion = static_cast<Byte>(p[9]);
        s.Header.Calibration.UniCon1 = GetWord(p + 12);
        s.Header.Calibration.UniCon2 = GetWord(p + 14);
        s.Header.Calibration.UniCon3 = GetWord(p + 16);
        s.Header.Calibration.UniCon4 = GetWord(p + 18);
        for (std::size_t k = 0; k < s.Data.size(); ++k) {
            const char* q = p + 20 + k * PxdSlotSize;
            TCorvantilexBasicDataRecord& r = s.Data[k];
            r.TimeStamp.Sec = 0;
            r.TimeStamp.Min = static_cast<Byte>(q[1]);
            r.TimeStamp.Hour = static_cast<Byte>(q[2]);
            r.TimeStamp.Day = static_cast<Byte>(q[3]);
            r.TimeStamp.Month = static_cast<Byte>(q[4]);
            r.TimeStamp.Year = static_cast<Word>(static_cast<Byte>(q[5]) + 2000);
            r.SampleInterval = static_cast<Byte>(q[6]);
            r.rHValue = static_cast<Byte>(q[7]);
            r.TempValue = static_cast<Byte>(q[8]);
            r.Counter = Get<Integer>(q + 12);
            r.InvalidIntervals = Get<Integer>(q + 16);
        }
        s.Comment = Get<TShortString>(p + 20 + PxdCapacity * PxdSlotSize);
    });
}

}  // namespace DataFiles

using namespace DataFiles;

Integer ReadQdxFile(const QString& FileName, TCorvantilexBasicData& Data, TTimeFault* fault)
{
    TCorvantilexBasicData scratch;
    {
        QFile f(FileName);
        if (!OpenForReading(f)) return frCannotOpen;
        char head[QdxHeadSize];
        // A file that ends inside its head is damaged: nothing is taken from it.
        if (ReadFully(f, head, QdxHeadSize) != static_cast<qint64>(QdxHeadSize)) return frDamaged;
        ParseQdxHead(head, scratch);
        const std::size_t n = scratch.NumberOfRecords;
        const qint64 want = static_cast<qint64>(n * QdxRecordSize);
        // Known too short: no need to allocate for records that are not there.
        if (f.size() > 0 && f.size() < static_cast<qint64>(QdxHeadSize) + want) return frDamaged;
        // The records are read straight into place (the file is their
        // image), a block at a time: each block's default records are made
        // just before the read overwrites them, while they are in the cache,
        // instead of filling the whole set once before reading it again.
        constexpr std::size_t block = 256;
        ReserveLarge(scratch.Data, n);
        while (scratch.Data.size() < n) {
            const std::size_t at = scratch.Data.size();
            const std::size_t k = std::min(block, n - at);
            scratch.Data.resize(at + k);
            const auto bytes = static_cast<qint64>(k * QdxRecordSize);
            if (ReadFully(f, reinterpret_cast<char*>(scratch.Data.data() + at), bytes) != bytes) return frDamaged;
        }
    }  // closed before any message is shown

    bool disturbed = false;
    if (const Integer rc = CheckTimeOrder(scratch.Data, disturbed, fault); rc != frOk) return rc;
    Data = std::move(scratch);
    if (disturbed) ShowError(frOrderWarning, QString());
    return frOk;
}

namespace {

// Writes to a device (not a regular file) in place: there is nothing to
// replace atomically, and renaming over a device node would destroy it.
Integer WriteToDevice(const QString& fileName, const QByteArray& bytes)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return frCannotCreate;
    if (f.write(bytes) != bytes.size()) return frCannotCreate;
    if (!f.flush() || f.error() != QFileDevice::NoError) return frCannotCreate;
    f.close();
    return f.error() == QFileDevice::NoError ? frOk : frCannotCreate;
}

}  // namespace

Integer WriteQdxFile(const QString& FileName, const TCorvantilexBasicData& Data)
{
    const QFileInfo info(FileName);
    if (info.exists()) {
        const int answer = GetPrompts().MessageDlg(
            Format(Tr("%s already exists. Do you want to overwrite the file?"), {FileName}),
            TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo);
        // A box closed without an answer keeps the file as well.
        if (answer == mrNo || answer == mrCancel || answer == mrNone) return frDeclined;
    }

    const QByteArray bytes = EncodeQdx(Data);

    QString target = FileName;
    if (info.exists()) {
        // Write through a link to the file it names, keeping the link.
        if (info.isSymLink()) target = info.canonicalFilePath();
        struct stat st{};
        const QByteArray native = QFile::encodeName(target);
        if (::stat(native.constData(), &st) == 0) {
            if (S_ISCHR(st.st_mode)) return WriteToDevice(target, bytes);
            if (!S_ISREG(st.st_mode)) return frCannotCreate;
        }
    }

    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly)) return frCannotCreate;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return frCannotCreate;
    }
    return f.commit() ? frOk : frCannotCreate;
}

Integer ReadQd3File(const QString& FileName, TCorvantilexBasicData& Data, TTimeFault* fault)
{
    QByteArray block;
    if (const Integer rc = ReadBlock(FileName, Qd3BlockSize, block); rc != frOk) return rc;
    return ParseQd3(block, Data, fault);
}

Integer ReadQdbFile(const QString& FileName, TCorvantilexBasicData& Data, TTimeFault* fault)
{
    QByteArray block;
    if (const Integer rc = ReadBlock(FileName, QdbBlockSize, block); rc != frOk) return rc;
    return ParseQdb(block, Data, fault);
}

Integer ReadPxdFile(const QString& FileName, TCorvantilexBasicData& Data, TTimeFault* fault)
{
    QByteArray block;
    if (const Integer rc = ReadBlock(FileName, PxdBlockSize, block); rc != frOk) return rc;
    return ParsePxd(block, Data, fault);
}
