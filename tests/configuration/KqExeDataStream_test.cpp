/*
 * Tests TKqExeDataStream, which keeps a data block after a program image followed by a 46-byte
 * footer. The footer holds the 8-byte little-endian complement of the image size, the size itself,
 * and the signature as UTF-16LE. The helpers below build the expected bytes independently of the
 * class under test. Read-only streams clamp to the block. Writable streams work on a copy that
 * Commit puts in place of the target, so nothing changes without Commit. Also tested are the
 * backup removal at start-up and the message raised when no copy can be made.
 */
#include "ConfigTestEnv.h"
#include "KqAccessManager.h"
#include "KqExeDataStream.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
// 15 characters, which become 30 bytes in the footer: 8 + 8 + 30 = 46.
const QString kSig = QStringLiteral("KqExeDataAppend");

// n bytes cycling through 'A' to 'Z'.
QByteArray image(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i) b.append(char('A' + i % 26));
    return b;
}

// Shifting the unsigned value writes negative numbers as their two's-complement bytes, lowest byte
// first.
QByteArray le64(std::int64_t v)
{
    QByteArray b;
    for (int i = 0; i < 8; ++i) b.append(char((std::uint64_t(v) >> (8 * i)) & 0xFF));
    return b;
}

// Low byte, then high byte of each unit, with no byte-order mark.
QByteArray utf16(const QString& s)
{
    QByteArray b;
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

// Byte k holds the value k, so a read position can be checked from the byte it returns.
QByteArray blockOf(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i) b.append(char(i));
    return b;
}
}  // namespace

TEST(ExeDataStreamFooter, FooterBytesAreComplementSizeAndUtf16Signature)
{
    const QByteArray f = TKqExeDataStream::MakeFooter(0x1234, kSig);
    ASSERT_EQ(f.size(), 46);
    EXPECT_EQ(f.left(8), le64(~std::int64_t(0x1234)));
    EXPECT_EQ(f.mid(8, 8), le64(0x1234));
    EXPECT_EQ(f.mid(16), utf16(kSig));
}

TEST(ExeDataStreamFooter, DetectionTable)
{
    ConfigTestEnv env;
    const QByteArray img = image(100);
    const QByteArray blk = blockOf(40);
    struct Case {
        const char* name;
        QByteArray file;
        std::int64_t imageSize;  // expected; -1 = whole file
    };
    // The complement must match exactly and the signature is case-sensitive. "Reaching into the
    // footer": the file is 100 + 40 + 46 = 186 bytes, so the footer starts at 140, and an image
    // size of 141 is refused.
    const Case cases[] = {
        {"valid", img + blk + le64(~100LL) + le64(100) + utf16(kSig), 100},
        {"empty block with footer", img + le64(~100LL) + le64(100) + utf16(kSig), 100},
        {"no footer", img + blk, -1},
        {"complement off by one", img + blk + le64(~100LL + 1) + le64(100) + utf16(kSig), -1},
        {"signature one character off", img + blk + le64(~100LL) + le64(100) + utf16(QStringLiteral("KqExeDataAppenD")), -1},
        {"signature in other case", img + blk + le64(~100LL) + le64(100) + utf16(QStringLiteral("kqexedataappend")), -1},
        {"short file", QByteArray("tiny"), -1},
        {"oversize image size", img + blk + le64(~1000000LL) + le64(1000000) + utf16(kSig), -1},
        {"image size reaching into the footer", img + blk + le64(~141LL) + le64(141) + utf16(kSig), -1},
        {"negative image size", img + blk + le64(~-5LL) + le64(-5) + utf16(kSig), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigTestEnv::writeFile(env.exePath(), c.file);
        QFile f(env.exePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const std::int64_t want = c.imageSize < 0 ? c.file.size() : c.imageSize;
        EXPECT_EQ(TKqExeDataStream::DetectImageSize(f, kSig), want);
        TKqExeDataStream s(true, kSig);
        EXPECT_EQ(s.ExeSize(), want);
        // The block is whatever lies between image and footer: for the valid case, 186 − 46 − 100
        // = 40.
        const std::int64_t wantSize = c.imageSize < 0 ? 0 : c.file.size() - 46 - c.imageSize;
        EXPECT_EQ(s.Size(), wantSize);
        char buf[8];
        if (wantSize == 0) {
            // Without a recognised block the stream is empty and a read returns 0.
            EXPECT_EQ(s.Read(buf, 8), 0);
        }
    }
}

TEST(ExeDataStreamSeek, ReadOnlyClampsToTheBlock)
{
    ConfigTestEnv env;
    ConfigTestEnv::writeFile(env.exePath(), image(64) + blockOf(100) + TKqExeDataStream::MakeFooter(64, kSig));
    TKqExeDataStream s(true, kSig);
    ASSERT_EQ(s.Size(), 100);
    struct Case {
        std::int64_t start, offset;
        TSeekOrigin origin;
        std::int64_t want;
    };
    // Read-only seeks clamp to the range 0 to 100. For example, 90 + 20 from the current position
    // gives 110, clamped to 100, and +5 from the end also gives 100.
    const Case cases[] = {
        {0, 1000, TSeekOrigin::soBeginning, 100}, {0, -3, TSeekOrigin::soBeginning, 0},
        {0, 40, TSeekOrigin::soBeginning, 40},    {0, -1000, TSeekOrigin::soEnd, 0},
        {0, 5, TSeekOrigin::soEnd, 100},          {0, -30, TSeekOrigin::soEnd, 70},
        {10, -20, TSeekOrigin::soCurrent, 0},     {90, 20, TSeekOrigin::soCurrent, 100},
        {50, 5, TSeekOrigin::soCurrent, 55},
    };
    for (const Case& c : cases) {
        s.Seek(c.start, TSeekOrigin::soBeginning);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.want) << c.start << " " << c.offset << " " << int(c.origin);
        EXPECT_EQ(s.Position(), c.want);
    }
    // A read never passes into the footer.
    s.Seek(80, TSeekOrigin::soBeginning);
    char buf[50] = {};
    // From 80 only 20 bytes remain; since byte k holds k, the first is 80 and the last is 99.
    EXPECT_EQ(s.Read(buf, 50), 20);
    EXPECT_EQ(buf[0], char(80));
    EXPECT_EQ(buf[19], char(99));
    EXPECT_EQ(s.Read(buf, 50), 0);
}

TEST(ExeDataStreamSeek, WritableTargetsBeyondTheEndStandExceptFromEnd)
{
    ConfigTestEnv env;
    ConfigTestEnv::writeFile(env.exePath(), image(64) + blockOf(100) + TKqExeDataStream::MakeFooter(64, kSig));
    // The writable copy has the old footer cut off, so its size is the old block's 100.
    TKqExeDataStream s(false, kSig);
    EXPECT_EQ(s.Size(), 100);  // the old footer was cut off the copy
    // In writable mode a target past the end from the beginning stands as 1000, but from the end
    // it clamps to the size and below zero it clamps to 0.
    EXPECT_EQ(s.Seek(1000, TSeekOrigin::soBeginning), 1000);
    EXPECT_EQ(s.Seek(5, TSeekOrigin::soEnd), 100);
    EXPECT_EQ(s.Seek(-1000, TSeekOrigin::soCurrent), 0);
    char first = 0;
    EXPECT_EQ(s.Read(&first, 1), 1);
    EXPECT_EQ(first, char(0));  // the old block is the initial content
}

TEST(ExeDataStreamCommit, RewriteLeavesNoOldTailAndEmptyBlockGivesBareImage)
{
    ConfigTestEnv env;
    const QByteArray img = image(64);
    ConfigTestEnv::writeFile(env.exePath(), img + blockOf(100) + TKqExeDataStream::MakeFooter(64, kSig));
    {
        TKqExeDataStream s(false, kSig);
        // Truncating before writing leaves no bytes of the old 100-byte block behind. The new
        // footer keeps image size 64.
        s.SetSize(0);
        s.Write("short", 5);
        EXPECT_TRUE(s.Commit().ok);
    }
    EXPECT_EQ(ConfigTestEnv::readFile(env.exePath()), img + QByteArray("short") + TKqExeDataStream::MakeFooter(64, kSig));
    {
        TKqExeDataStream s(true, kSig);
        EXPECT_EQ(s.ReadAll(), QByteArray("short"));
    }
    {
        TKqExeDataStream s(false, kSig);
        s.SetSize(0);
        // Committing an empty block writes the bare image with no footer.
        EXPECT_TRUE(s.Commit().ok);
    }
    EXPECT_EQ(ConfigTestEnv::readFile(env.exePath()), img);
}

TEST(ExeDataStreamCommit, WithoutCommitNothingChangesAndNoCopyRemains)
{
    ConfigTestEnv env;
    const QByteArray before = image(64) + blockOf(10) + TKqExeDataStream::MakeFooter(64, kSig);
    ConfigTestEnv::writeFile(env.exePath(), before);
    {
        // The stream is destroyed without Commit, so the executable is not changed.
        TKqExeDataStream s(false, kSig);
        s.SetSize(0);
        s.Write("gone", 4);
    }
    {
        // Leaving writable mode drops what was written, too.
        TKqExeDataStream s(false, kSig);
        s.Write("gone", 4);
        // Leaving writable mode discards the write, and the old block is read again.
        s.SetReadOnly(true);
        EXPECT_EQ(s.ReadAll(), blockOf(10));
    }
    EXPECT_EQ(ConfigTestEnv::readFile(env.exePath()), before);
    // Only the program file remains in bin, hidden files included, so no temporary copy is left
    // behind.
    EXPECT_EQ(QDir(env.path("bin")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(ExeDataStreamCommit, FailedReplaceIsReportedAndRemovesTheCopy)
{
    ConfigTestEnv env;
    const QString target = env.path("bin/other");
    ConfigTestEnv::writeFile(target, image(30));
    // Given a path, the stream targets that file instead of the program.
    TKqExeDataStream s(target, kSig);
    s.Write("data", 4);
    // The target turns into a non-empty folder: the rename cannot replace it.
    QFile::remove(target);
    QDir().mkpath(target + "/inside");
    // The failed replace returns ok false with an error text and deletes the copy; a second Commit
    // also fails.
    const TExeCommitResult r = s.Commit();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(QDir(env.path("bin")).entryList(QDir::Files | QDir::Hidden).size(), 1);  // only the program
    EXPECT_FALSE(s.Commit().ok);  // once only
}

TEST(ExeDataStreamCommit, CopyOfAProgramStillRunsAndFindsItsBlock)
{
    ConfigTestEnv env;
    const QString copy = env.path("bin/helper-copy");
    // CVX_BLOCK_HELPER is a helper program that, as the runs below show, prints its own block, or
    // "no block\n" when it has none.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CVX_BLOCK_HELPER), copy));
    const auto perms = QFile::permissions(copy);
    ASSERT_TRUE(perms & QFileDevice::ExeOwner);

    auto run = [&] {
        QProcess p;
        p.start(copy, {});
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        return p.readAllStandardOutput();
    };
    EXPECT_EQ(run(), QByteArray("no block\n"));

    const QByteArray longBlock = QByteArray("[Connectivity]\r\nZrsIp=registration.example\r\n");
    {
        TKqExeDataStream s(copy, kSig);
        s.Write(longBlock.constData(), longBlock.size());
        ASSERT_TRUE(s.Commit().ok);
    }
    // The commit keeps the file permissions, so the copy still runs.
    EXPECT_EQ(QFile::permissions(copy), perms);
    EXPECT_EQ(run(), longBlock);
    {
        TKqExeDataStream s(copy, kSig);
        EXPECT_EQ(s.Size(), longBlock.size());
        s.SetSize(0);
        s.Write("short", 5);
        ASSERT_TRUE(s.Commit().ok);
    }
    EXPECT_EQ(run(), QByteArray("short"));
}

TEST(ExeDataStreamCommit, LinkedProgramIsReplacedWhereTheLinkLeads)
{
    ConfigTestEnv env;
    const QString real = env.path("opt/corvantilex");
    ConfigTestEnv::writeFile(real, image(40));
    QFile::remove(env.exePath());
    // The program path becomes a symbolic link to the real file.
    ASSERT_TRUE(QFile::link(real, env.exePath()));
    {
        TKqExeDataStream s(false, kSig);
        s.Write("linked", 6);
        ASSERT_TRUE(s.Commit().ok);
    }
    // The link stays a link, and the block lands in the file it points to.
    EXPECT_TRUE(QFileInfo(env.exePath()).isSymLink());
    EXPECT_EQ(ConfigTestEnv::readFile(real), image(40) + QByteArray("linked") + TKqExeDataStream::MakeFooter(40, kSig));
    TKqExeDataStream back(true, kSig);
    EXPECT_EQ(back.ReadAll(), QByteArray("linked"));
}

TEST(ExeDataStreamStrings, CountThenUtf16Units)
{
    ConfigTestEnv env;
    {
        TKqExeDataStream s(false, kSig);
        // WriteString writes a 4-byte count of UTF-16 units, then the units: "Grüße" gives 05 00
        // 00 00 and 10 bytes.
        s.WriteString(QStringLiteral("Grüße"));
        s.WriteString(QString());
        const std::int32_t negative = -7;
        s.Write(&negative, 4);
        ASSERT_TRUE(s.Commit().ok);
    }
    TKqExeDataStream s(true, kSig);
    const QByteArray all = s.ReadAll();
    EXPECT_EQ(all.left(4), QByteArray("\x05\x00\x00\x00", 4));
    EXPECT_EQ(all.mid(4, 10), utf16(QStringLiteral("Grüße")));
    s.Seek(0, TSeekOrigin::soBeginning);
    EXPECT_EQ(s.ReadString(), QStringLiteral("Grüße"));
    EXPECT_EQ(s.ReadString(), QString());
    // The negative count gives an empty string and still consumes its 4 bytes, so the position
    // reaches the end.
    EXPECT_EQ(s.ReadString(), QString());  // a negative count reads nothing more
    EXPECT_EQ(s.Position(), s.Size());
}

TEST(ExeDataStreamStart, BackupIsDeletedOnlyForTheExactSwitch)
{
    ConfigTestEnv env;
    // ".exe.bak" is appended to a name without ".exe"; a name already ending in ".exe" only gets
    // ".bak".
    EXPECT_EQ(ExeBackupPath(env.path("bin/corvantilex")), env.path("bin/corvantilex.exe.bak"));
    EXPECT_EQ(ExeBackupPath(env.path("bin/prog.exe")), env.path("bin/prog.exe.bak"));

    const QString bak = ExeBackupPath(env.exePath());
    struct Case {
        QStringList args;
        bool deleted;
    };
    // Only the switch spelled in lower case as the sole argument deletes the backup; every call
    // returns true.
    const Case cases[] = {
        {{}, false},
        {{"/DELEDSBAK"}, false},
        {{"file.qdx", "/deledsbak"}, false},
        {{"/deledsbak"}, true},
    };
    for (const Case& c : cases) {
        ConfigTestEnv::writeFile(bak, "old");
        EXPECT_TRUE(DeleteExeBackupAtStart(c.args, env.exePath()));
        EXPECT_EQ(!QFile::exists(bak), c.deleted) << c.args.join(' ').toStdString();
    }
    QFile::remove(bak);
    // A backup that does not exist still counts as success.
    EXPECT_TRUE(DeleteExeBackupAtStart({"/deledsbak"}, env.exePath()));  // nothing to delete
}

TEST(ExeDataStreamStart, UndeletableBackupEndsAfterTheBound)
{
    ConfigTestEnv env;
    const QString bak = ExeBackupPath(env.exePath());
    // A non-empty folder at the backup path cannot be deleted, so after 3 tries 1 ms apart the
    // call returns false.
    QDir().mkpath(bak + "/busy");  // a folder with content cannot be removed as a file
    TExeBackupTiming t;
    t.retries = 3;
    t.intervalMs = 1;
    EXPECT_FALSE(DeleteExeBackupAtStart({"/deledsbak"}, env.exePath(), t));
}

TEST(ExeDataStreamErrors, NoTemporaryCopyGivesTheGermanMessage)
{
    ConfigTestEnv env;
    // The program path points into a missing folder, so no temporary copy can be made and the
    // writable constructor throws EExeDataStreamError with its German message.
    SpecialFolders::SetExePathOverride(env.path("missing-folder/corvantilex"));
    try {
        TKqExeDataStream s(false, kSig);
        FAIL() << "no exception";
    } catch (const EExeDataStreamError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(
            QStringLiteral("Konnte keine temporäre Datei erstellen!\r\nFehlermeldung:\r\n")));
    }
}
