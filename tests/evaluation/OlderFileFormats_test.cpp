/*
 * Checks the binary data-file code: the .qdx encoder, its file writer and reader, the in-memory
 * .qdx parser, and the readers for the older .qdb, .pxd and .qd3 fixed-size blocks. Test sets are
 * filled with a running byte pattern, so a byte that is misplaced, dropped or reordered fails a
 * byte comparison, and the older blocks are built by hand with each field at a fixed little-endian
 * offset. Every read starts on a sentinel set, so a failed read can be shown to leave the caller's
 * data alone. A fake prompt object records each message box and answers overwrite questions. The
 * result codes checked are 0 success, 1 write failure, 2 not opened or overwrite declined, 3 wrong
 * size or count, 5 bad valid flag and 128 impossible time stamp.
 */
#include "OlderFileFormats.h"

#include "CorvantilexTimeConversions.h"
#include "Errors.h"
#include "FakePrompts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>

#include <sys/stat.h>

using namespace DataFiles;

// Readable failure output for texts.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Fills an object's bytes with a running pattern so that every field and
// every padding byte differs from its neighbours.
template <typename T>
void Pattern(T& obj, unsigned seed)
{
    // Byte i becomes seed + 7·i, plus one for each full 256 bytes, so neighbouring bytes always
    // differ; seed 3 gives 3, 10, 17 for the first three. All sizeof(T) bytes are written, padding
    // included, which is why whole-object memcmp comparisons below are meaningful.
    auto* p = reinterpret_cast<unsigned char*>(&obj);
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<unsigned char>(seed + i * 7 + (i >> 8));
}

// The literal lists Sec, Min, Hour, Day, Month and Year, as the stamp table further down spells
// out, so the start is 10:00:00 on 1 May 2023 and Stamp(25) is 25 minutes later.
TRealTime Stamp(int minutesFromStart)
{
    return IncRealTimeMinutes(TRealTime{0, 0, 10, 1, 5, 2023}, minutesFromStart);
}

// A raw set with n records, ten minutes apart, every other byte patterned.
TCorvantilexBasicData MakeSet(int n)
{
    TCorvantilexBasicData d;
    d.Valid = true;
    Pattern(d.Comment, 3);
    d.Comment.Length = 11;  // the bytes after the text are kept as well
    Pattern(d.Header, 50);
    Pattern(d.Setup, 90);
    Pattern(d.SumSpectrum, 120);
    for (int i = 0; i < n; ++i) {
        TCorvantilexBasicDataRecord r;
        // Seeds 13 apart give each record its own bytes, so two records swapped or copied over
        // each other fail the comparison.
        Pattern(r, 200 + 13 * i);
        // The pattern in the stamp is replaced by a real clock time so that readers that check
        // stamps accept the record; the seconds then vary per record, starting at 5.
        r.TimeStamp = Stamp(10 * i);
        r.TimeStamp.Sec = static_cast<Word>((i + 5) % 60);
        d.Data.push_back(r);
    }
    // Count and list agree here; tests that need them to disagree change the count afterwards.
    d.NumberOfRecords = static_cast<Word>(n);
    return d;
}

// A set the caller held before a read; a failed read must leave it so.
TCorvantilexBasicData Sentinel()
{
    // The comment and device number differ from any MakeSet result, so equality with a fresh
    // Sentinel() shows that a reader wrote nothing into the set.
    TCorvantilexBasicData d = MakeSet(2);
    d.Comment.assign("previous file");
    d.Header.DeviceNumber = 4711;
    return d;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, which the comparison that follows then
    // reports as a mismatch.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // An ASSERT in a void helper ends only this helper, not the calling test, but the failure is
    // still recorded against the test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

template <typename T>
void PutLE(QByteArray& b, std::size_t offset, T v)
{
    // Copies the value's in-memory bytes, so the stored order is the host's; the caller must keep
    // offset + sizeof(T) inside the array.
    std::memcpy(b.data() + offset, &v, sizeof v);
}

template <typename T>
T GetLE(const QByteArray& b, std::size_t offset)
{
    T v;
    // memcpy reads from odd offsets such as 5 without an unaligned access.
    std::memcpy(&v, b.constData() + offset, sizeof v);
    return v;
}

class DataFileTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, removed with the fixture, so tests can reuse file
    // names.
    QTemporaryDir dir;
    // Collects every message box raised by the code under test; tests clear its log before a step
    // when they check that the step stays silent.
    FakePrompts prompts;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

}  // namespace

// ---------------------------------------------------------------------------
// ".qdx"

TEST_F(DataFileTest, QdxGoldenLayout)
{
    TCorvantilexBasicData d = MakeSet(3);
    // Distinct bytes within one value show in the output which byte goes where.
    d.Header.DeviceNumber = 0x01020304;
    d.Data[1].TempValue = 0x11223344;
    d.Data[2].ROI5 = -2;
    d.SumSpectrum.Size = 60;
    const QByteArray b = EncodeQdx(d);

    // A 563-byte head followed by 212 bytes per record: 563 + 3·212 = 1199.
    ASSERT_EQ(b.size(), 563 + 3 * 212);
    // The head starts with the Integer 1 at offset 0, a byte 1 at 4 and the record count as a Word
    // at 5.
    EXPECT_EQ(GetLE<Integer>(b, 0), 1);
    EXPECT_EQ(static_cast<Byte>(b[4]), 1);
    EXPECT_EQ(GetLE<Word>(b, 5), 3);
    EXPECT_EQ(std::memcmp(b.constData() + 7, &d.Comment, 256), 0);  // all 256 bytes, text and tail
    EXPECT_EQ(static_cast<Byte>(b[7]), 11);
    // The header follows the comment's 256 bytes at 7 + 256 = 263, Setup follows at 303 and the
    // sum spectrum at 319, and 319 + 244 = 563 closes the head.
    EXPECT_EQ(std::memcmp(b.constData() + 263, &d.Header, 40), 0);
    EXPECT_EQ(GetLE<Integer>(b, 263 + 4), 0x01020304);
    EXPECT_EQ(std::memcmp(b.constData() + 303, &d.Setup, 16), 0);
    EXPECT_EQ(GetLE<Integer>(b, 319), 60);
    for (int i = 0; i < 3; ++i) {
        // Record i starts at 563 + 212·i and is the record's memory image, byte for byte.
        EXPECT_EQ(std::memcmp(b.constData() + 563 + 212 * i, &d.Data[i], 212), 0) << i;
    }
    // Little-endian fields inside a record: time stamp at 2, temperature at 16, ROI5 at 208.
    EXPECT_EQ(GetLE<Word>(b, 563 + 212 + 2), d.Data[1].TimeStamp.Sec);
    // The stamp begins at byte 2 of the record as six Words, so the year is 10 bytes after the
    // seconds.
    EXPECT_EQ(GetLE<Word>(b, 563 + 212 + 2 + 10), 2023);
    EXPECT_EQ(GetLE<Integer>(b, 563 + 212 + 16), 0x11223344);
    EXPECT_EQ(GetLE<Integer>(b, 563 + 2 * 212 + 208), -2);
}

TEST_F(DataFileTest, QdxRoundTripIsByteExact)
{
    // Zero records checks a file that consists of its head only.
    for (int n : {0, 3}) {
        SCOPED_TRACE(n);
        const TCorvantilexBasicData d = MakeSet(n);
        const QString path = Path(n == 0 ? "empty.qdx" : "three.qdx");
        ASSERT_EQ(WriteQdxFile(path, d), 0);
        EXPECT_EQ(QFileInfo(path).size(), 563 + 212 * n);

        // The sentinel holds two records, so a correct result shows that the list was replaced and
        // not appended to.
        TCorvantilexBasicData back = Sentinel();
        ASSERT_EQ(ReadQdxFile(path, back), 0);
        EXPECT_TRUE(back == d);
        EXPECT_EQ(back.Data.size(), static_cast<std::size_t>(n));
        // Encoding what was read reproduces the file exactly, so nothing is lost or altered on the
        // way through.
        EXPECT_EQ(EncodeQdx(back), ReadAll(path));
    }
    // Ascending stamps in a clean file raise no prompt.
    EXPECT_TRUE(prompts.log.empty());

    // A set marked invalid stays invalid.
    TCorvantilexBasicData invalid = MakeSet(1);
    // Valid is stored in the file and restored from it, and the reader does not simply set it.
    invalid.Valid = false;
    ASSERT_EQ(WriteQdxFile(Path("invalid.qdx"), invalid), 0);
    TCorvantilexBasicData back;
    ASSERT_EQ(ReadQdxFile(Path("invalid.qdx"), back), 0);
    EXPECT_FALSE(back.Valid);
}

TEST_F(DataFileTest, QdxDamagedFilesLeaveTheCallersSetAlone)
{
    const QByteArray good = EncodeQdx(MakeSet(6));
    QByteArray monthZero = good;
    // The third record starts at 563 + 2·212; its stamp starts 2 bytes in and the month is 8 bytes
    // further on.
    PutLE<Word>(monthZero, 563 + 2 * 212 + 2 + 8, 0);  // record 3's month
    QByteArray month13First = good;
    PutLE<Word>(month13First, 563 + 2 + 8, 13);
    QByteArray countBeyond = good;
    // Announces 1000 records while only six follow, so the file is too short for its own count.
    PutLE<Word>(countBeyond, 5, 1000);

    struct Case {
        const char* name;
        QByteArray bytes;
        Integer result;
    } cases[] = {
        {"empty", QByteArray(), 3},
        {"100 bytes", good.left(100), 3},
        {"one byte short of the head", good.left(562), 3},
        {"head only, records announced", good.left(563), 3},
        {"cut inside record 5", good.left(563 + 4 * 212 + 100), 3},
        {"one byte short", good.left(good.size() - 1), 3},
        {"count beyond the records", countBeyond, 3},
        {"month 0 in a record", monthZero, 128},
        {"month 13 in the first record", month13First, 128},
    };
    // The file reader and the image parser each get every case and must give the same code and
    // leave their set untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path("damaged.qdx");
        WriteAll(path, c.bytes);
        TCorvantilexBasicData d = Sentinel();
        EXPECT_EQ(ReadQdxFile(path, d), c.result);
        EXPECT_TRUE(d == Sentinel());
        bool warn = true;
        TCorvantilexBasicData p = Sentinel();
        EXPECT_EQ(ParseQdx(c.bytes, p, warn), c.result);
        EXPECT_TRUE(p == Sentinel());
    }

    TCorvantilexBasicData d = Sentinel();
    // Code 2 means the path could not be opened as a file, whether it is missing or is a folder.
    EXPECT_EQ(ReadQdxFile(Path("missing.qdx"), d), 2);
    EXPECT_EQ(ReadQdxFile(dir.path(), d), 2);  // a folder
    EXPECT_TRUE(d == Sentinel());
    EXPECT_TRUE(prompts.log.empty());  // no warning for a file that was not taken
}

TEST_F(DataFileTest, QdxBytesAfterTheLastRecordAreIgnored)
{
    const TCorvantilexBasicData set = MakeSet(2);
    // Fifty extra bytes after the last announced record are not read and do not fail the read.
    WriteAll(Path("tail.qdx"), EncodeQdx(set) + QByteArray(50, 'x'));
    TCorvantilexBasicData d;
    EXPECT_EQ(ReadQdxFile(Path("tail.qdx"), d), 0);
    EXPECT_TRUE(d == set);
}

TEST_F(DataFileTest, QdxTimeOrderWarningShownOnceAfterReading)
{
    // The expected warning comes from the message table by its number, so the test follows the
    // text's wording.
    const QString warning = ErrorMessageText(32);
    struct Case {
        const char* name;
        std::vector<int> minutes;  // record times in minutes from the start
        bool warned;
    } cases[] = {
        {"third a minute before the second", {0, 10, 9, 20}, true},
        {"ten back-steps", {50, 40, 30, 20, 10, 0, -10, -20, -30, -40, -50}, true},
        {"same minute", {0, 10, 10, 20}, false},
        {"ascending", {0, 10, 20}, false},
        {"single record", {0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case so each case counts only its own prompts.
        prompts.log.clear();
        TCorvantilexBasicData set = MakeSet(static_cast<int>(c.minutes.size()));
        for (std::size_t i = 0; i < c.minutes.size(); ++i) {
            set.Data[i].TimeStamp = Stamp(100 + c.minutes[i]);
            // Seconds fall while minutes rise, so the same-minute case stays silent only if the
            // order check ignores seconds.
            set.Data[i].TimeStamp.Sec = static_cast<Word>(59 - i);  // seconds never count
        }
        WriteAll(Path("order.qdx"), EncodeQdx(set));
        TCorvantilexBasicData d;
        EXPECT_EQ(ReadQdxFile(Path("order.qdx"), d), 0);
        EXPECT_TRUE(d == set);  // records kept as read
        const auto msgs = prompts.messages();
        if (c.warned) {
            // Any number of back-steps gives a single warning: the case with ten steps back still
            // expects one message.
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0].text, warning);
            EXPECT_EQ(msgs[0].type, TMsgDlgType::mtWarning);
        } else {
            EXPECT_TRUE(msgs.empty());
        }
    }
}

TEST_F(DataFileTest, QdxTimeOrderIsJudgedOnTimesThatExist)
{
    // 23:50 on 1 May, then 00:05 on 2 May: later, no warning; then back to
    // 23:55 on 1 May: a warning.
    TCorvantilexBasicData set = MakeSet(3);
    // The stamps cross midnight, so comparing the hour and minute alone would put 00:05 before
    // 23:50.
    set.Data[0].TimeStamp = TRealTime{0, 50, 23, 1, 5, 2023};
    set.Data[1].TimeStamp = TRealTime{0, 5, 0, 2, 5, 2023};
    set.Data[2].TimeStamp = TRealTime{0, 15, 0, 2, 5, 2023};
    WriteAll(Path("days.qdx"), EncodeQdx(set));
    TCorvantilexBasicData d;
    EXPECT_EQ(ReadQdxFile(Path("days.qdx"), d), 0);
    EXPECT_TRUE(prompts.messages().empty());

    // 23:55 on 1 May after 00:05 on 2 May is a step back of ten minutes.
    set.Data[2].TimeStamp = TRealTime{0, 55, 23, 1, 5, 2023};
    WriteAll(Path("days.qdx"), EncodeQdx(set));
    EXPECT_EQ(ReadQdxFile(Path("days.qdx"), d), 0);
    // The log is not cleared, so this single message shows that the first read raised none.
    EXPECT_EQ(prompts.messages().size(), 1u);
}

// ---------------------------------------------------------------------------
// Writer

TEST_F(DataFileTest, WriterAsksBeforeOverwriting)
{
    const QString path = Path("existing.qdx");
    WriteAll(path, "old contents");

    // The fake answers each message box from this list in order.
    prompts.messageAnswers = {mrNo};
    EXPECT_EQ(WriteQdxFile(path, MakeSet(2)), 2);
    // Declining returns 2 and leaves the old bytes in place.
    EXPECT_EQ(ReadAll(path), QByteArray("old contents"));
    ASSERT_EQ(prompts.messages().size(), 1u);
    const PromptLogEntry q = prompts.messages()[0];
    EXPECT_EQ(q.text, path + " already exists. Do you want to overwrite the file?");
    EXPECT_EQ(q.type, TMsgDlgType::mtConfirmation);
    // The question is a Yes/No confirmation box that names the full path.
    EXPECT_EQ(q.buttons, TMsgDlgButtons(mbYes | mbNo));

    // A box closed without an answer keeps the file too.
    prompts.messageAnswers = {mrCancel};
    // Cancel counts as no, with the same result code.
    EXPECT_EQ(WriteQdxFile(path, MakeSet(2)), 2);
    EXPECT_EQ(ReadAll(path), QByteArray("old contents"));

    // Overwriting keeps the file's permissions (a private file stays private).
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    prompts.messageAnswers = {mrYes};
    EXPECT_EQ(WriteQdxFile(path, MakeSet(2)), 0);
    EXPECT_EQ(ReadAll(path), EncodeQdx(MakeSet(2)));
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // Signs of the pattern language in a file name are shown as they stand.
    const QString odd = Path("100% %s %d.qdx");
    WriteAll(odd, "old");
    prompts.log.clear();
    prompts.messageAnswers = {mrNo};
    // The path contains % signs, yet the question must show it unchanged.
    EXPECT_EQ(WriteQdxFile(odd, MakeSet(1)), 2);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, odd + " already exists. Do you want to overwrite the file?");

    // A new file is written without a question.
    prompts.log.clear();
    // A path that does not exist yet is written with no question at all.
    EXPECT_EQ(WriteQdxFile(Path("new.qdx"), MakeSet(1)), 0);
    EXPECT_TRUE(prompts.log.empty());
}

TEST_F(DataFileTest, WriterFailuresReportAndKeepTheOldFile)
{
    // Every overwrite question is answered Yes, so only the write itself can fail.
    prompts.defaultMessageAnswer = mrYes;
    // Folder that does not exist, and a "folder" that is a file.
    EXPECT_EQ(WriteQdxFile(Path("no/such/folder/x.qdx"), MakeSet(1)), 1);
    WriteAll(Path("plain"), "x");
    EXPECT_EQ(WriteQdxFile(Path("plain") + "/x.qdx", MakeSet(1)), 1);
    // The target is a folder.
    QDir(dir.path()).mkdir("folder.qdx");
    // The folder named like the target survives the failed write.
    EXPECT_EQ(WriteQdxFile(Path("folder.qdx"), MakeSet(1)), 1);
    EXPECT_TRUE(QFileInfo(Path("folder.qdx")).isDir());

    // A full disk: the write fails and is reported; the device stays a device.
    if (QFileInfo::exists("/dev/full")) {
        // /dev/full opens but fails every write for lack of space, so this reaches the writer's
        // error path after the open.
        EXPECT_EQ(WriteQdxFile("/dev/full", MakeSet(3)), 1);
        struct stat st{};
        ASSERT_EQ(::stat("/dev/full", &st), 0);
        // Still a character device afterwards, so the writer did not put a new regular file in its
        // place.
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    // No temporary file is left behind in the target folder.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are listed too, so a leftover dot-named temporary file would show; only this
    // test's helper file may remain.
    EXPECT_EQ(left, QStringList{"plain"});
}

TEST_F(DataFileTest, WriterThroughALinkKeepsTheLink)
{
    const QString target = Path("real.qdx");
    const QString link = Path("link.qdx");
    WriteAll(target, "old");
    ASSERT_TRUE(QFile::link(target, link));
    prompts.defaultMessageAnswer = mrYes;
    // Writing through the link updates the file it points to.
    ASSERT_EQ(WriteQdxFile(link, MakeSet(1)), 0);
    // The link itself stays a link and is not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), EncodeQdx(MakeSet(1)));
}

TEST_F(DataFileTest, WriterNeverReadsPastTheRecords)
{
    TCorvantilexBasicData d = MakeSet(2);
    // The count exceeds the list: the encoder writes the list's length, 2, as the count and writes
    // only two records.
    d.NumberOfRecords = 500;
    const QByteArray b = EncodeQdx(d);
    EXPECT_EQ(b.size(), 563 + 2 * 212);
    EXPECT_EQ(GetLE<Word>(b, 5), 2);
}

// ---------------------------------------------------------------------------
// Older fixed-block formats

namespace {

QByteArray QdbBlock(Word count)
{
    // A .qdb file is one block of exactly QdbBlockSize bytes whatever its count; the readers
    // refuse a byte more or less.
    QByteArray b(static_cast<qsizetype>(QdbBlockSize), '\0');
    // Byte 0 is the valid flag (0 and 2 are refused), the count is a Word at 2, and the comment's
    // length byte and text start at 4.
    b[0] = 1;
    PutLE<Word>(b, 2, count);
    b[4] = 5;
    std::memcpy(b.data() + 5, "hello", 5);
    // The device number is at 260, followed by the type and version bytes, four calibration Words
    // and five ROI-level bytes.
    PutLE<Integer>(b, 260, 123456);
    b[264] = 3;     // device type
    b[265] = 42;    // software version
    PutLE<Word>(b, 266, 1001);
    PutLE<Word>(b, 268, 1002);
    PutLE<Word>(b, 270, 1003);
    PutLE<Word>(b, 272, 1004);
    for (int i = 0; i < 5; ++i) b[274 + i] = static_cast<char>(10 + i);
    b[279] = 7;     // offset
    // 176-byte records from offset 280; the loop stops at 2048 slots, so an oversized count never
    // writes past the block.
    for (int k = 0; k < count && k < 2048; ++k) {
        const std::size_t s = 280 + static_cast<std::size_t>(k) * 176;
        b[s + 0] = 99;  // not read
        // Byte 1 is the interval, and bytes 2 to 6 hold minute, hour, day, month and a two-digit
        // year; no seconds are stored.
        b[s + 1] = 60;
        b[s + 2] = static_cast<char>(k % 60);
        b[s + 3] = 14;
        b[s + 4] = 2;
        b[s + 5] = 3;
        b[s + 6] = 7;
        b[s + 7] = static_cast<char>(200);  // humidity above 127: widened unsigned
        // Then temperature, pressure, counter and invalid-interval count as Integers, followed by
        // 38 spectrum channels holding 1000·k + c, so record 2 holds 2000 to 2037.
        PutLE<Integer>(b, s + 8, -1234);
        PutLE<Integer>(b, s + 12, 98765);
        PutLE<Integer>(b, s + 16, 555 + k);
        PutLE<Integer>(b, s + 20, 2);
        for (int c = 0; c < 38; ++c) PutLE<Integer>(b, s + 24 + 4 * c, 1000 * k + c);
    }
    return b;
}

QByteArray PxdBlock(Word count)
{
    // A fixed size like .qdb; the count Word at 10 follows the flag, three padding bytes, the
    // device number at 4 and the type and version bytes at 8 and 9.
    QByteArray b(static_cast<qsizetype>(PxdBlockSize), '\0');
    b[0] = 1;
    b[1] = b[2] = b[3] = 0x55;  // padding
    PutLE<Integer>(b, 4, 654321);
    b[8] = 1;
    b[9] = 12;
    PutLE<Word>(b, 10, count);
    PutLE<Word>(b, 12, 2001);
    PutLE<Word>(b, 14, 2002);
    PutLE<Word>(b, 16, 2003);
    PutLE<Word>(b, 18, 2004);
    // 768 twenty-byte slots from offset 20: 20 + 768·20 = 15380, where the comment begins.
    for (int k = 0; k < count && k < 768; ++k) {
        const std::size_t s = 20 + static_cast<std::size_t>(k) * 20;
        b[s + 0] = 99;
        // The stamp runs minute, hour, day, month and two-digit year from byte 1; then come the
        // interval at 6, humidity at 7 and a temperature byte at 8 whose 230 must come out
        // unsigned.
        b[s + 1] = 30;
        b[s + 2] = 8;
        b[s + 3] = static_cast<char>(1 + k);
        b[s + 4] = 11;
        b[s + 5] = 7;
        b[s + 6] = 120;
        b[s + 7] = 45;
        b[s + 8] = static_cast<char>(230);
        // Padding before the Integer counter at 12 and the invalid-interval count at 16.
        b[s + 9] = b[s + 10] = b[s + 11] = 0x77;
        PutLE<Integer>(b, s + 12, 40000 + k);
        PutLE<Integer>(b, s + 16, 1);
    }
    // The comment's length byte and text; its last byte is also set, to show that the whole
    // 256-byte tail is copied.
    b[15380] = 3;
    std::memcpy(b.data() + 15381, "pxd", 3);
    b[15380 + 255] = 'Z';  // last byte of the comment's tail
    return b;
}

QByteArray Qd3Block(const TCorvantilexBasicData& d)
{
    // Flag at 0, count Word at 2, comment at 4, header at 260 and setup at 300, then 2048 slots of
    // 212 bytes from 316, and the 244-byte sum spectrum at 316 + 2048·212 = 434492.
    QByteArray b(static_cast<qsizetype>(Qd3BlockSize), '\0');
    b[0] = 1;
    b[1] = 0x66;
    PutLE<Word>(b, 2, d.NumberOfRecords);
    std::memcpy(b.data() + 4, &d.Comment, 256);
    std::memcpy(b.data() + 260, &d.Header, 40);
    std::memcpy(b.data() + 300, &d.Setup, 16);
    // Memory images are copied whole; slots past the set's records stay zero, and the set must
    // hold at most 2048 records.
    for (std::size_t k = 0; k < d.Data.size(); ++k) std::memcpy(b.data() + 316 + 212 * k, &d.Data[k], 212);
    std::memcpy(b.data() + 434492, &d.SumSpectrum, 244);
    return b;
}

// A caller's set full of values a reader must not leave behind.
TCorvantilexBasicData Stale()
{
    // Setup and sum spectrum get other seeds, so a reader for a format that lacks them must clear
    // them rather than keep them.
    TCorvantilexBasicData d = MakeSet(5);
    Pattern(d.Setup, 1);
    Pattern(d.SumSpectrum, 2);
    return d;
}

}  // namespace

TEST_F(DataFileTest, QdbFieldMapping)
{
    WriteAll(Path("a.qdb"), QdbBlock(3));
    TCorvantilexBasicData d = Stale();
    ASSERT_EQ(ReadQdbFile(Path("a.qdb"), d), 0);
    EXPECT_TRUE(d.Valid);
    EXPECT_EQ(d.NumberOfRecords, 3);
    ASSERT_EQ(d.Data.size(), 3u);
    EXPECT_EQ(d.Comment.str(), "hello");
    // The block holds no family byte, yet the reader yields 2.
    EXPECT_EQ(d.Header.DeviceFamily, 2);
    EXPECT_EQ(d.Header.DeviceNumber, 123456);
    EXPECT_EQ(d.Header.DeviceType, 3);
    EXPECT_EQ(d.Header.SoftwareVersion, 42);
    // The last two calibration entries have no place in this format and come out zero.
    EXPECT_EQ(d.Header.Calibration, (TCalibration{1001, 1002, 1003, 1004, 0, 0}));
    EXPECT_EQ(d.Header.ROILevel, (TPlxROILevel{10, 11, 12, 13, 14}));
    EXPECT_EQ(d.Header.Offset, 7);
    // Nothing from the previous set survives.
    EXPECT_EQ(d.Setup, TInstrumentSetup{});
    EXPECT_EQ(d.SumSpectrum, TWearixSpectrum{});
    EXPECT_EQ(d.Header.ROILimits, TROILimitArray{});

    const TCorvantilexBasicDataRecord& r = d.Data[2];
    EXPECT_EQ(r.SampleInterval, 60);
    EXPECT_EQ(r.TimeStamp, (TRealTime{0, 2, 14, 2, 3, 7}));  // year 7 kept as stored
    // The text form shows the stored year 7 as 2007.
    EXPECT_EQ(RealTimeToText(3, 2, r.TimeStamp), "2007-03-02 14:02:00");
    EXPECT_EQ(r.rHValue, 200);
    EXPECT_EQ(r.TempValue, -1234);
    EXPECT_EQ(r.PresValue, 98765);
    // Counter is 555 + k, here with k = 2.
    EXPECT_EQ(r.Counter, 557);
    EXPECT_EQ(r.InvalidIntervals, 2);
    EXPECT_EQ(r.Spectrum[0], 2000);
    EXPECT_EQ(r.Spectrum[37], 2037);
    // Fields the format lacks are zero, not values left over from the stale set.
    EXPECT_EQ(r.BetaROI, 0);
    EXPECT_EQ(r.ROI5, 0);
}

TEST_F(DataFileTest, PxdFieldMapping)
{
    WriteAll(Path("a.pxd"), PxdBlock(2));
    TCorvantilexBasicData d = Stale();
    ASSERT_EQ(ReadPxdFile(Path("a.pxd"), d), 0);
    EXPECT_TRUE(d.Valid);
    EXPECT_EQ(d.NumberOfRecords, 2);
    ASSERT_EQ(d.Data.size(), 2u);
    EXPECT_EQ(d.Comment.str(), "pxd");
    EXPECT_EQ(d.Comment.Chars[254], 'Z');  // the comment's 256 bytes verbatim
    EXPECT_EQ(d.Header.DeviceFamily, 2);
    EXPECT_EQ(d.Header.DeviceNumber, 654321);
    // In this layout the type comes from byte 8 and the version from byte 9.
    EXPECT_EQ(d.Header.DeviceType, 1);
    EXPECT_EQ(d.Header.SoftwareVersion, 12);
    EXPECT_EQ(d.Header.Calibration, (TCalibration{2001, 2002, 2003, 2004, 0, 0}));
    EXPECT_EQ(d.Header.ROILevel, TPlxROILevel{});
    EXPECT_EQ(d.Header.Offset, 0);
    EXPECT_EQ(d.Setup, TInstrumentSetup{});
    EXPECT_EQ(d.SumSpectrum, TWearixSpectrum{});

    const TCorvantilexBasicDataRecord& r = d.Data[1];
    EXPECT_EQ(r.TimeStamp, (TRealTime{0, 30, 8, 2, 11, 2007}));  // year byte 7 becomes 2007
    EXPECT_EQ(r.SampleInterval, 120);
    EXPECT_EQ(r.rHValue, 45);
    // The temperature byte 230 is widened unsigned, not taken as negative.
    EXPECT_EQ(r.TempValue, 230);
    EXPECT_EQ(r.Counter, 40001);
    EXPECT_EQ(r.InvalidIntervals, 1);
    // Pressure and spectrum are absent from the format and read as zero.
    EXPECT_EQ(r.PresValue, 0);
    EXPECT_EQ(r.Spectrum, TPlxSpectrum{});
}

TEST_F(DataFileTest, Qd3TakesRecordsWhole)
{
    TCorvantilexBasicData set = MakeSet(4);
    // A family other than the 2 that the .qdb and .pxd readers yield; equality below shows that
    // .qd3 keeps the stored header.
    set.Header.DeviceFamily = 3;
    WriteAll(Path("a.qd3"), Qd3Block(set));
    TCorvantilexBasicData d = Stale();
    ASSERT_EQ(ReadQd3File(Path("a.qd3"), d), 0);
    EXPECT_TRUE(d == set);
}

TEST_F(DataFileTest, OlderFormatsRefuseImpossibleStampsAsQdxDoes)
{
    // Byte offsets of the second record's month in each block.
    QByteArray qd3 = Qd3Block(MakeSet(3));
    QByteArray qdb = QdbBlock(3);
    QByteArray pxd = PxdBlock(3);
    using Reader = Integer (*)(const QString&, TCorvantilexBasicData&, DataFiles::TTimeFault*);
    struct Case {
        const char* name;
        Reader read;
        QByteArray good;
        std::size_t monthOffset;
        bool wordMonth;
    } cases[] = {
        {"qd3", ReadQd3File, qd3, 316 + 212 + 2 + 8, true},
        {"qdb", ReadQdbFile, qdb, 280 + 176 + 5, false},
        {"pxd", ReadPxdFile, pxd, 20 + 20 + 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int month : {0, 13}) {
            QByteArray bad = c.good;
            // In .qd3 the month is a Word inside the record image; the older formats store it as
            // one byte.
            if (c.wordMonth)
                PutLE<Word>(bad, c.monthOffset, static_cast<Word>(month));
            else
                bad[static_cast<qsizetype>(c.monthOffset)] = static_cast<char>(month);
            WriteAll(Path("old.bin"), bad);
            TCorvantilexBasicData d = Sentinel();
            DataFiles::TTimeFault fault;
            // Both month 0 and month 13 are refused with 128 and leave the set untouched.
            EXPECT_EQ(c.read(Path("old.bin"), d, &fault), 128);
            EXPECT_TRUE(d == Sentinel());
            // The refusal names the record and its stamp as stored.
            EXPECT_EQ(fault.Record, 1);
            EXPECT_EQ(fault.Stamp.Month, month);
        }
        WriteAll(Path("old.bin"), c.good);
        TCorvantilexBasicData d;
        EXPECT_EQ(c.read(Path("old.bin"), d, nullptr), 0);
    }
    // A full block whose every slot holds a record reads.
    WriteAll(Path("full.qd3"), Qd3Block(MakeSet(2048)));
    // A count equal to all 2048 slots, each holding a real stamp, reads in full.
    TCorvantilexBasicData d;
    EXPECT_EQ(ReadQd3File(Path("full.qd3"), d), 0);
    EXPECT_EQ(d.Data.size(), 2048u);
}

TEST_F(DataFileTest, OlderFormatsRejectWrongSizesFlagsAndCounts)
{
    using Reader = Integer (*)(const QString&, TCorvantilexBasicData&, DataFiles::TTimeFault*);
    struct Format {
        const char* name;
        Reader read;
        QByteArray good;
        std::size_t countOffset;
        // Number of record slots in the block; a count equal to it is allowed, and one more is
        // refused with code 3.
        Word capacity;
    } formats[] = {
        {"qd3", ReadQd3File, Qd3Block(MakeSet(2)), 2, 2048},
        {"qdb", ReadQdbFile, QdbBlock(2), 2, 2048},
        {"pxd", ReadPxdFile, PxdBlock(2), 10, 768},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        const QString path = Path("old.bin");
        QByteArray noFlag = f.good;
        noFlag[0] = 0;
        QByteArray flagTwo = f.good;
        flagTwo[0] = 2;
        QByteArray full = f.good;
        // The full count with only two slots filled: the reader meets a zero stamp and refuses
        // with 128, not with a size error.
        PutLE<Word>(full, f.countOffset, f.capacity);
        QByteArray over = f.good;
        PutLE<Word>(over, f.countOffset, static_cast<Word>(f.capacity + 1));
        QByteArray maxCount = f.good;
        PutLE<Word>(maxCount, f.countOffset, 65535);

        struct Case {
            const char* name;
            QByteArray bytes;
            Integer result;
        } cases[] = {
            {"exact", f.good, 0},
            {"one short", f.good.left(f.good.size() - 1), 3},
            {"one long", f.good + QByteArray(1, '\0'), 3},
            {"empty", QByteArray(), 3},
            {"valid flag 0", noFlag, 5},
            {"valid flag 2", flagTwo, 5},
            // Slots past the records written hold zeros: no date.
            {"count at capacity, empty slots", full, 128},
            {"count above capacity", over, 3},
            {"count 65535", maxCount, 3},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            WriteAll(path, c.bytes);
            TCorvantilexBasicData d = Sentinel();
            EXPECT_EQ(f.read(path, d, nullptr), c.result);
            if (c.result != 0) {
                EXPECT_TRUE(d == Sentinel());
            } else {
                EXPECT_TRUE(d.Valid);
                // A successful read keeps the count and the list in agreement.
                EXPECT_EQ(d.Data.size(), d.NumberOfRecords);
            }
        }
        TCorvantilexBasicData d = Sentinel();
        // Code 2 for a missing path and for a folder, as with .qdx.
        EXPECT_EQ(f.read(Path("missing.bin"), d, nullptr), 2);
        EXPECT_EQ(f.read(dir.path(), d, nullptr), 2);
        EXPECT_TRUE(d == Sentinel());
    }
    EXPECT_TRUE(prompts.log.empty());
}

namespace {

// The second record's clock fields inside each format's block; the
// byte-wide formats hold no seconds and store the year as two digits.
struct StampSlot {
    const char* name;
    Integer (*read)(const QString&, TCorvantilexBasicData&, DataFiles::TReadFault*);
    bool wholeRecord;     // ".qdx" and ".qd3": the record as it is in memory
    std::size_t at;       // offset of the byte-wide minute
    int minute, hour, day, month, year;  // byte order within the slot
};

QByteArray WithStamp(const StampSlot& f, const TRealTime& t)
{
    // Whole-record formats carry the stamp in the record's own TRealTime, seconds included.
    if (f.wholeRecord) {
        TCorvantilexBasicData set = MakeSet(3);
        set.Header.DeviceFamily = 2;
        set.Data[1].TimeStamp = t;
        // Any name other than qdx builds a .qd3 block.
        return std::string(f.name) == "qdx" ? EncodeQdx(set) : Qd3Block(set);
    }
    // Byte-wide formats take each field as one byte, and the year keeps only its last two digits,
    // so 2024 becomes 24.
    QByteArray b = std::string(f.name) == "qdb" ? QdbBlock(3) : PxdBlock(3);
    char* p = b.data() + f.at;
    p[f.minute] = static_cast<char>(t.Min);
    p[f.hour] = static_cast<char>(t.Hour);
    p[f.day] = static_cast<char>(t.Day);
    p[f.month] = static_cast<char>(t.Month);
    p[f.year] = static_cast<char>(t.Year % 100);
    return b;
}

}  // namespace

// One rule in every reader: a stamp that the clock-time conversion carries
// (what instruments deliver and earlier programs stored) is read as the
// clock time it stands for; only a stamp that cannot be carried is refused,
// with the record and the stamp as stored.
TEST_F(DataFileTest, EveryReaderCarriesStampsAndRefusesOnlyThoseThatCannotBeCarried)
{
    // For the byte-wide formats, at is the second record's offset and the five indices give each
    // clock field's byte within the slot.
    const StampSlot formats[] = {
        {"qdx", ReadQdxFile, true, 0, 0, 0, 0, 0, 0},
        {"qd3", ReadQd3File, true, 0, 0, 0, 0, 0, 0},
        {"qdb", ReadQdbFile, false, 280 + 176, 2, 3, 4, 5, 6},
        {"pxd", ReadPxdFile, false, 20 + 20, 1, 2, 3, 4, 5},
    };
    // An all-zero stamp marks a case that must be refused; it cannot be a carried result, because
    // no real date has day and month 0.
    constexpr TRealTime refused{};
    struct Case {
        const char* name;
        TRealTime stamp;    // Sec, Min, Hour, Day, Month, Year
        TRealTime carried;  // what the record holds after the read; all zero: refused
        bool needsSeconds;  // only the formats that store seconds can hold it
    } cases[] = {
        {"30 February", {0, 10, 12, 30, 2, 2023}, {0, 10, 12, 2, 3, 2023}, false},
        {"29 February of a common year", {0, 10, 12, 29, 2, 2023}, {0, 10, 12, 1, 3, 2023}, false},
        {"31 April", {0, 10, 12, 31, 4, 2023}, {0, 10, 12, 1, 5, 2023}, false},
        {"hour 24 on 30 April", {0, 10, 24, 30, 4, 2023}, {0, 10, 0, 1, 5, 2023}, false},
        {"hour 25", {0, 10, 25, 1, 5, 2023}, {0, 10, 1, 2, 5, 2023}, false},
        {"minute 60, in order", {0, 60, 9, 1, 5, 2023}, {0, 0, 10, 1, 5, 2023}, false},
        {"minute 60", {0, 60, 12, 1, 5, 2023}, {0, 0, 13, 1, 5, 2023}, false},
        {"second 60", {60, 10, 12, 1, 5, 2023}, {0, 10, 12, 1, 5, 2023}, true},
        {"29 February of a leap year", {0, 10, 12, 29, 2, 2024}, {0, 10, 12, 29, 2, 2024}, false},
        {"last second of the year", {59, 59, 23, 31, 12, 2023}, {59, 59, 23, 31, 12, 2023}, true},
        {"day 0", {0, 10, 12, 0, 5, 2023}, refused, false},
        {"month 0", {0, 10, 12, 1, 0, 2023}, refused, false},
        {"month 13", {0, 10, 12, 1, 13, 2023}, refused, false},
        {"carry into month 13", {0, 75, 23, 31, 12, 2023}, refused, false},
        {"year 10000", {0, 10, 12, 1, 5, 10000}, refused, true},
    };
    // The neighbours of the changed record in the ".qdx" set.
    const Int64 before = RealTimeToMinutes(Stamp(0)), after = RealTimeToMinutes(Stamp(20));
    for (const auto& f : formats) {
        for (const auto& c : cases) {
            // Seconds cases are skipped for the byte-wide formats, which store neither seconds nor
            // a four-digit year.
            if (c.needsSeconds && !f.wholeRecord) continue;
            SCOPED_TRACE(std::string(f.name) + ": " + c.name);
            WriteAll(Path("stamp.bin"), WithStamp(f, c.stamp));
            prompts.log.clear();
            TCorvantilexBasicData d = Sentinel();
            DataFiles::TReadFault fault;
            const Integer rc = f.read(Path("stamp.bin"), d, &fault);
            if (c.carried == refused) {
                EXPECT_EQ(rc, 128);
                EXPECT_TRUE(d == Sentinel());
                EXPECT_TRUE(prompts.log.empty());  // no time-order warning for a refused file
                EXPECT_EQ(fault.Record, 1);
                EXPECT_EQ(fault.Stamp.Day, c.stamp.Day);
                EXPECT_EQ(fault.Stamp.Hour, c.stamp.Hour);
                // The failure text counts records from one, so Record 1 appears as record 2.
                const QString text = ReadFailureText(QStringLiteral("/data/x"), rc, fault);
                EXPECT_TRUE(
                    text.startsWith(QStringLiteral("The file /data/x holds an impossible time stamp: record 2 is stamped ")))
                    << text.toStdString();
                continue;
            }
            ASSERT_EQ(rc, 0);
            ASSERT_EQ(d.Data.size(), 3u);
            TRealTime expected = c.carried;
            // A two-digit year stays two digits (".pxd" adds 2000 as it reads).
            if (std::string(f.name) == "qdb") expected.Year = Word(expected.Year % 100);
            EXPECT_EQ(d.Data[1].TimeStamp, expected);
            // The time-order warning where the carried stamp left its place.
            const Int64 at = RealTimeToMinutes(c.carried);
            // record 1 sits between records 0 and 20 minutes after it; a carried stamp outside
            // that span breaks the order, and a warning is expected only when .qdx is read.
            const bool disturbed = f.wholeRecord && std::string(f.name) == "qdx" && (at < before || at > after);
            EXPECT_EQ(prompts.messages().size(), disturbed ? 1u : 0u);
        }
    }
    // Two-digit years count as 20yy for the leap day.
    TRealTime leap{0, 0, 12, 29, 2, 24};
    // Year 24 is read as 2024, a leap year, so 29 February exists; year 23 as 2023 has no such
    // day.
    EXPECT_TRUE(RealTimeExists(leap));
    leap.Year = 23;
    EXPECT_FALSE(RealTimeExists(leap));
}

// A refused file says what is wrong with it: empty, ending early (with how
// many of the promised records it holds), a count beyond the format's
// slots, or not a file of this program.
TEST_F(DataFileTest, DamagedFilesSayWhatIsWrong)
{
    TCorvantilexBasicData six = MakeSet(6);
    six.Header.DeviceFamily = 2;
    const QByteArray qdx = EncodeQdx(six);
    QByteArray noise(5000, '\0');
    // A fixed and repeatable byte sequence, so any failure reproduces exactly.
    for (int i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) >> 3);
    QByteArray bigNoise = noise.repeated(20);  // long enough for any count it announces
    QByteArray otherVersion = qdx;
    // Any first Integer other than 1 marks another version; cut to 1000 bytes the file is also
    // short, yet the version decides the message.
    PutLE<Integer>(otherVersion, 0, 7);
    TCorvantilexBasicData three = MakeSet(3);
    const QByteArray qdb = QdbBlock(3);
    QByteArray qdbFlagZero = qdb;
    qdbFlagZero[0] = 0;
    QByteArray qdbOverfull = qdb;
    // One more than the 2048 slots of .qdb.
    PutLE<Word>(qdbOverfull, 2, 2049);
    QByteArray pxdOverfull = PxdBlock(3);
    // The largest Word count, against the 768 slots of .pxd.
    PutLE<Word>(pxdOverfull, 10, 65535);
    QByteArray qd3Overfull = Qd3Block(three);
    // 3000 against the 2048 slots of .qd3.
    PutLE<Word>(qd3Overfull, 2, 3000);

    using Reader = Integer (*)(const QString&, TCorvantilexBasicData&, DataFiles::TReadFault*);
    struct Case {
        const char* name;
        Reader read;
        QByteArray bytes;
        const char* text;  // after "The file F "
    } cases[] = {
        {"empty qdx", ReadQdxFile, QByteArray(), "is empty."},
        {"empty pxd", ReadPxdFile, QByteArray(), "is empty."},
        {"qdx cut in its head", ReadQdxFile, qdx.left(300), "ends early: it is cut off before its first record."},
        {"qdx cut in record 5", ReadQdxFile, qdx.left(563 + 4 * 212 + 100),
         "ends early: it holds 4 of the 6 records its header promises."},
        {"qdx head only", ReadQdxFile, qdx.left(563), "ends early: it holds 0 of the 6 records its header promises."},
        {"qdx of another version", ReadQdxFile, otherVersion.left(1000), "is not a data file of this program."},
        {"random bytes", ReadQdxFile, noise, "is not a data file of this program."},
        {"random bytes, long", ReadQdxFile, bigNoise, "is not a data file of this program."},
        {"random bytes as qdb", ReadQdbFile, noise, "is not a data file of this program."},
        {"qdb cut in record 3", ReadQdbFile, qdb.left(280 + 2 * 176 + 10),
         "ends early: it holds 2 of the 3 records its header promises."},
        {"qdb cut after its records", ReadQdbFile, qdb.left(qdb.size() - 1), "ends early."},
        {"qdb one byte long", ReadQdbFile, qdb + QByteArray(1, '\0'), "is not a data file of this program."},
        {"qdb marked not valid", ReadQdbFile, qdbFlagZero, "holds no valid data set."},
        {"qdb counting more records than slots", ReadQdbFile, qdbOverfull,
         "is damaged: its header promises 2049 records, but its format holds at most 2048."},
        {"pxd counting more records than slots", ReadPxdFile, pxdOverfull,
         "is damaged: its header promises 65535 records, but its format holds at most 768."},
        {"qd3 counting more records than slots", ReadQd3File, qd3Overfull,
         "is damaged: its header promises 3000 records, but its format holds at most 2048."},
        {"qd3 cut in record 2", ReadQd3File, Qd3Block(three).left(316 + 212 + 5),
         "ends early: it holds 1 of the 3 records its header promises."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A .qdb cut after its last record still ends early, but with no record count in the
        // message, since all promised records are present.
        WriteAll(Path("damaged.bin"), c.bytes);
        TCorvantilexBasicData d = Sentinel();
        DataFiles::TReadFault fault;
        const Integer rc = c.read(Path("damaged.bin"), d, &fault);
        // Every case fails and leaves the sentinel untouched.
        EXPECT_NE(rc, 0);
        EXPECT_TRUE(d == Sentinel());
        // The reader fills the fault record, and ReadFailureText words it after the path the
        // caller gives.
        EXPECT_EQ(ReadFailureText(QStringLiteral("F"), rc, fault), QStringLiteral("The file F ") + QLatin1String(c.text));
        // The image parser words the same refusals.
        if (c.read == ReadQdxFile) {
            bool warn = false;
            DataFiles::TReadFault parsed;
            TCorvantilexBasicData p = Sentinel();
            // The parser takes the fault record as an optional fourth argument and must give the
            // same code and the same wording.
            EXPECT_EQ(ParseQdx(c.bytes, p, warn, &parsed), rc);
            EXPECT_EQ(ReadFailureText(QStringLiteral("F"), rc, parsed), QStringLiteral("The file F ") + QLatin1String(c.text));
        }
    }
    // Nothing to add where the file could not be opened at all.
    DataFiles::TReadFault none;
    TCorvantilexBasicData d;
    EXPECT_EQ(ReadQdxFile(Path("missing.qdx"), d, &none), 2);
    // Code 2 gives an empty text, so the caller adds no detail for a file it could not open.
    EXPECT_TRUE(ReadFailureText(QStringLiteral("F"), 2, none).isEmpty());
}
