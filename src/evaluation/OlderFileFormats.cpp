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

// The clock time a stamp stands for, as the conversion to a date-time
// carries it (minute 60, hour 24, 31 April, 29 February of a common year),
// in the stored year's form and without seconds, which the conversion
// ignores. `minutes` is the stamp's TryRealTimeToMinutes.
TRealTime CarriedStamp(const TRealTime& stored, Int64 minutes)
{
    const Int64 days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
    const Int64 ofDay = minutes - days * 1440;
    int year = 0, month = 0, day = 0;
    DateUtils::CivilFromDays(days, year, month, day);
    TRealTime t{};
    // The carry never reaches the year (a carry into month 13 fails), so
    // the year stays as it was stored, two digits or four.
    t.Year = stored.Year;
    t.Month = static_cast<Word>(month);
    t.Day = static_cast<Word>(day);
    t.Hour = static_cast<Word>(ofDay / 60);
    t.Min = static_cast<Word>(ofDay % 60);
    t.Sec = 0;
    return t;
}

// Checks every record's time stamp. Instruments deliver, and earlier
// programs stored, stamps that need carrying (minute 60, hour 24, a day
// beyond the month's end): they are replaced by the clock time they stand
// for. Only a stamp that cannot be carried (month 0 or 13, day 0, a carry
// into month 13) gives 128, with the record and its stamp as stored. 0
// otherwise, with `disturbed` set when a record lies at least a minute
// before its predecessor.
Integer CarryTimeStamps(std::vector<TCorvantilexBasicDataRecord>& records, bool& disturbed,
                        TReadFault* fault = nullptr)
{
    disturbed = false;
    Int64 previous = 0;
    // Most records share their day with the one before: only the minutes of
    // the day differ, so the date is converted once per day.
    TRealTime dayKey{};
    Int64 dayStart = 0;
    bool haveDay = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        TRealTime& t = records[i].TimeStamp;
        const bool exists = RealTimeExists(t);
        Int64 minutes = 0;
        if (exists && haveDay && t.Day == dayKey.Day && t.Month == dayKey.Month && t.Year == dayKey.Year) {
            minutes = dayStart + t.Hour * 60 + t.Min;
        } else {
            if (!TryRealTimeToMinutes(t, minutes)) {
                if (fault) {
                    fault->Record = Integer(i);
                    fault->Stamp = t;
                }
                return frImpossibleTime;
            }
            if (!exists) t = CarriedStamp(t, minutes);
            dayKey = t;
            dayStart = minutes - (t.Hour * 60 + t.Min);
            haveDay = true;
        }
        if (i > 0 && previous - minutes > 0) disturbed = true;
        previous = minutes;
    }
    return frOk;
}

Integer Refuse(TReadFault* fault, Integer rc, TFileDamage damage, Integer present = -1, Integer promised = -1)
{
    if (fault) {
        fault->Damage = damage;
        fault->RecordsPresent = present;
        fault->RecordsPromised = promised;
    }
    return rc;
}

// Whether the first `have` bytes of a ".qdx" head are what this program
// writes: version 1, a valid flag of 0 or 1, a Wearix or Pellix family.
// Only used to word a refusal; reading itself never judges them.
bool QdxHeadLooksOurs(const char* p, std::size_t have)
{
    constexpr std::size_t oFamily = oHeader + offsetof(TInstrumentHeader, DeviceFamily);
    if (have >= oValid && Get<Integer>(p + oVersion) != QdxVersion) return false;
    if (have > oValid && static_cast<Byte>(p[oValid]) > 1) return false;
    if (have > oFamily) {
        const Byte family = static_cast<Byte>(p[oFamily]);
        if (family != WearixFamily && family != PellixFamily) return false;
    }
    return true;
}

// A ".qdx" image that ends early: `size` bytes of which the head is whole
// when `size` reaches it.
Integer RefuseShortQdx(const char* p, std::size_t size, TReadFault* fault)
{
    if (size == 0) return Refuse(fault, frDamaged, TFileDamage::Empty);
    if (!QdxHeadLooksOurs(p, std::min(size, QdxHeadSize))) return Refuse(fault, frDamaged, TFileDamage::NotOurs);
    if (size < QdxHeadSize) return Refuse(fault, frDamaged, TFileDamage::HeadCut);
    const Integer promised = GetWord(p + oCount);
    return Refuse(fault, frDamaged, TFileDamage::RecordsCut, Integer((size - QdxHeadSize) / QdxRecordSize), promised);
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

// Where a fixed-block format keeps what a refusal names.
struct TBlockLayout {
    std::size_t BlockSize;
    std::size_t CountOffset;
    std::size_t Capacity;
    std::size_t SlotsOffset;
    std::size_t SlotSize;
};
constexpr TBlockLayout Qd3Layout{Qd3BlockSize, 2, Qd3Capacity, 316, QdxRecordSize};
constexpr TBlockLayout QdbLayout{QdbBlockSize, 2, QdbCapacity, 280, QdbSlotSize};
constexpr TBlockLayout PxdLayout{PxdBlockSize, 10, PxdCapacity, 20, PxdSlotSize};

// A block of the wrong length: an empty file, one that ends early (with a
// valid flag and a count that fit the format, and how many whole slots it
// still holds), or something else.
Integer RefuseBlockLength(const QByteArray& bytes, const TBlockLayout& l, TReadFault* fault)
{
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    if (size == 0) return Refuse(fault, frDamaged, TFileDamage::Empty);
    if (size > l.BlockSize || size < l.CountOffset + 2 || static_cast<Byte>(bytes[0]) != 1)
        return Refuse(fault, frDamaged, TFileDamage::NotOurs);
    const std::size_t count = GetWord(bytes.constData() + l.CountOffset);
    if (count > l.Capacity) return Refuse(fault, frDamaged, TFileDamage::NotOurs);
    const std::size_t whole = size > l.SlotsOffset ? (size - l.SlotsOffset) / l.SlotSize : 0;
    if (whole >= count) return Refuse(fault, frDamaged, TFileDamage::Cut);
    return Refuse(fault, frDamaged, TFileDamage::RecordsCut, Integer(whole), Integer(count));
}

Integer ReadBlock(const QString& fileName, const TBlockLayout& l, QByteArray& block, TReadFault* fault)
{
    QFile f(fileName);
    if (!OpenForReading(f)) return frCannotOpen;
    const qint64 size = f.size();
    if (size != static_cast<qint64>(l.BlockSize)) {
        // Only as much as a block holds is looked at, however long the file.
        QByteArray head(static_cast<qsizetype>(std::min<qint64>(std::max<qint64>(size, 0), l.BlockSize + 1)), '\0');
        head.resize(static_cast<qsizetype>(ReadFully(f, head.data(), head.size())));
        return RefuseBlockLength(head, l, fault);
    }
    block.resize(static_cast<qsizetype>(l.BlockSize));
    if (ReadFully(f, block.data(), static_cast<qint64>(l.BlockSize)) != static_cast<qint64>(l.BlockSize)) {
        return frCannotReadBlock;
    }
    return frOk;
}

// Flag, count and capacity checks shared by the fixed-block formats.
Integer CheckBlock(const QByteArray& block, const TBlockLayout& l, Word& count, TReadFault* fault)
{
    if (static_cast<std::size_t>(block.size()) != l.BlockSize) return RefuseBlockLength(block, l, fault);
    if (static_cast<Byte>(block[0]) != 1) return Refuse(fault, frNotValid, TFileDamage::NotValid);
    count = GetWord(block.constData() + l.CountOffset);
    // More records than slots: the block is damaged; nothing is guessed.
    if (count > l.Capacity)
        return Refuse(fault, frDamaged, TFileDamage::CountBeyondCapacity, Integer(l.Capacity), Integer(count));
    return frOk;
}

}  // namespace

Integer ParseQdx(const QByteArray& bytes, TCorvantilexBasicData& data, bool& orderDisturbed, TReadFault* fault)
{
    orderDisturbed = false;
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    if (size < QdxHeadSize) return RefuseShortQdx(bytes.constData(), size, fault);
    TCorvantilexBasicData scratch;
    ParseQdxHead(bytes.constData(), scratch);
    const std::size_t n = scratch.NumberOfRecords;
    if (size < QdxHeadSize + n * QdxRecordSize) return RefuseShortQdx(bytes.constData(), size, fault);
    scratch.Data.resize(n);
    if (n > 0) std::memcpy(static_cast<void*>(scratch.Data.data()), bytes.constData() + QdxHeadSize, n * QdxRecordSize);
    bool disturbed = false;
    const Integer rc = CarryTimeStamps(scratch.Data, disturbed, fault);
    if (rc != frOk) {
        if (!QdxHeadLooksOurs(bytes.constData(), QdxHeadSize)) Refuse(fault, rc, TFileDamage::NotOurs);
        return rc;
    }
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
Integer ParseFixedBlock(const QByteArray& block, const TBlockLayout& layout, TCorvantilexBasicData& data,
                        TReadFault* fault, Fill fill)
{
    Word count = 0;
    if (const Integer rc = CheckBlock(block, layout, count, fault); rc != frOk) return rc;
    TCorvantilexBasicData s;
    s.Valid = true;
    s.NumberOfRecords = count;
    s.Data.resize(count);
    fill(block.constData(), s);
    // A stamp that cannot exist would make the evaluation fail later; the
    // order of the records is not judged in these formats.
    bool disturbed = false;
    if (const Integer rc = CarryTimeStamps(s.Data, disturbed, fault); rc != frOk) return rc;
    data = std::move(s);
    return frOk;
}

}  // namespace

Integer ParseQd3(const QByteArray& block, TCorvantilexBasicData& data, TReadFault* fault)
{
    return ParseFixedBlock(block, Qd3Layout, data, fault, [](const char* p, TCorvantilexBasicData& s) {
        s.Comment = Get<TShortString>(p + 4);
        s.Header = Get<TInstrumentHeader>(p + 260);
        s.Setup = Get<TInstrumentSetup>(p + 300);
        if (!s.Data.empty())
            std::memcpy(static_cast<void*>(s.Data.data()), p + 316, s.Data.size() * QdxRecordSize);
        s.SumSpectrum = Get<TWearixSpectrum>(p + 316 + Qd3Capacity * QdxRecordSize);
    });
}

Integer ParseQdb(const QByteArray& block, TCorvantilexBasicData& data, TReadFault* fault)
{
    return ParseFixedBlock(block, QdbLayout, data, fault, [](const char* p, TCorvantilexBasicData& s) {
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

Integer ParsePxd(const QByteArray& block, TCorvantilexBasicData& data, TReadFault* fault)
{
    return ParseFixedBlock(block, PxdLayout, data, fault, [](const char* p, TCorvantilexBasicData& s) {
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

Integer ReadQdxFile(const QString& FileName, TCorvantilexBasicData& Data, TReadFault* fault)
{
    TCorvantilexBasicData scratch;
    bool looksOurs = true;
    {
        QFile f(FileName);
        if (!OpenForReading(f)) return frCannotOpen;
        char head[QdxHeadSize];
        // A file that ends inside its head is damaged: nothing is taken from it.
        const qint64 got = ReadFully(f, head, QdxHeadSize);
        if (got != static_cast<qint64>(QdxHeadSize)) return RefuseShortQdx(head, std::size_t(got), fault);
        looksOurs = QdxHeadLooksOurs(head, QdxHeadSize);
        ParseQdxHead(head, scratch);
        const std::size_t n = scratch.NumberOfRecords;
        const qint64 want = static_cast<qint64>(n * QdxRecordSize);
        // Known too short: no need to allocate for records that are not there.
        if (f.size() > 0 && f.size() < static_cast<qint64>(QdxHeadSize) + want)
            return RefuseShortQdx(head, std::size_t(f.size()), fault);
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
            const qint64 read = ReadFully(f, reinterpret_cast<char*>(scratch.Data.data() + at), bytes);
            if (read != bytes)
                return RefuseShortQdx(head, QdxHeadSize + at * QdxRecordSize + std::size_t(std::max<qint64>(read, 0)),
                                      fault);
        }
    }  // closed before any message is shown

    bool disturbed = false;
    if (const Integer rc = CarryTimeStamps(scratch.Data, disturbed, fault); rc != frOk) {
        if (!looksOurs) Refuse(fault, rc, TFileDamage::NotOurs);
        return rc;
    }
    Data = std::move(scratch);
    if (disturbed) ShowError(frOrderWarning, QString());
    return frOk;
}

QString DataFiles::ReadFailureText(const QString& shownName, Integer code, const TReadFault& fault)
{
    if (code != frDamaged && code != frNotValid && code != frImpossibleTime) return QString();
    switch (fault.Damage) {
    case TFileDamage::Empty: return Format(Tr("The file %s is empty."), {shownName});
    case TFileDamage::HeadCut:
        return Format(Tr("The file %s ends early: it is cut off before its first record."), {shownName});
    case TFileDamage::RecordsCut:
        return Format(Tr("The file %s ends early: it holds %d of the %d records its header promises."),
                      {shownName, fault.RecordsPresent, fault.RecordsPromised});
    case TFileDamage::Cut: return Format(Tr("The file %s ends early."), {shownName});
    case TFileDamage::NotOurs: return Format(Tr("The file %s is not a data file of this program."), {shownName});
    case TFileDamage::NotValid: return Format(Tr("The file %s holds no valid data set."), {shownName});
    case TFileDamage::CountBeyondCapacity:
        return Format(Tr("The file %s is damaged: its header promises %d records, but its format holds at most %d."),
                      {shownName, fault.RecordsPromised, fault.RecordsPresent});
    case TFileDamage::None: break;
    }
    if (code != frImpossibleTime || fault.Record < 0) return QString();
    const TRealTime& t = fault.Stamp;
    const int year = t.Year < 2000 ? 2000 + t.Year : t.Year;
    const QString stamp = QStringLiteral("%1-%2-%3 %4:%5:%6")
                              .arg(year, 4, 10, QLatin1Char('0'))
                              .arg(t.Month, 2, 10, QLatin1Char('0'))
                              .arg(t.Day, 2, 10, QLatin1Char('0'))
                              .arg(t.Hour, 2, 10, QLatin1Char('0'))
                              .arg(t.Min, 2, 10, QLatin1Char('0'))
                              .arg(t.Sec, 2, 10, QLatin1Char('0'));
    return Format(Tr("The file %s holds an impossible time stamp: record %d is stamped %s."),
                  {shownName, int(fault.Record + 1), stamp});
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

Integer ReadQd3File(const QString& FileName, TCorvantilexBasicData& Data, TReadFault* fault)
{
    QByteArray block;
    if (const Integer rc = ReadBlock(FileName, Qd3Layout, block, fault); rc != frOk) return rc;
    return ParseQd3(block, Data, fault);
}

Integer ReadQdbFile(const QString& FileName, TCorvantilexBasicData& Data, TReadFault* fault)
{
    QByteArray block;
    if (const Integer rc = ReadBlock(FileName, QdbLayout, block, fault); rc != frOk) return rc;
    return ParseQdb(block, Data, fault);
}

Integer ReadPxdFile(const QString& FileName, TCorvantilexBasicData& Data, TReadFault* fault)
{
    QByteArray block;
    if (const Integer rc = ReadBlock(FileName, PxdLayout, block, fault); rc != frOk) return rc;
    return ParsePxd(block, Data, fault);
}
