#pragma once
// A block of data kept inside the program's own executable: appended behind
// the executable image and closed by a footer
//   int64 ~ImageSize | int64 ImageSize | signature as UTF-16LE (no length, no terminator)
// (all little-endian). Stream positions count from the end of the image.
//
// Reading works directly on the executable. A writable stream works on a
// copy in the executable's own folder; Commit() writes the footer, gives the
// copy the executable's mode bits, syncs it and renames it over the
// executable in one step. The running program keeps the image it was started
// from, so nothing needs to restart, and a failed commit leaves the old file
// untouched. A writable stream destroyed without Commit() drops its copy.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <cstdint>
#include <memory>
#include <stdexcept>

// The stream's own failures (no temporary copy, an unreadable executable).
class EExeDataStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UTF-16LE without byte-order mark, the text form of the footer signature and
// of strings in a block; a trailing odd byte is ignored when decoding.
QByteArray ToUtf16le(const QString& s);
QString FromUtf16le(const QByteArray& b);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

struct TExeCommitResult {
    bool ok = true;
    QString error;  // the reason when not ok
};

class TKqExeDataStream {
public:
    // On the running executable (SpecialFolders::ExePath()): read-only, or
    // writable on a copy whose block starts as the old block.
    TKqExeDataStream(bool openReadOnly, const QString& signature);
    // Writable on a named file (a copy of the program, a test file); Commit()
    // replaces that file. An old footer is cut off as for the executable.
    TKqExeDataStream(const QString& fileName, const QString& signature);
    ~TKqExeDataStream();
    TKqExeDataStream(const TKqExeDataStream&) = delete;
    TKqExeDataStream& operator=(const TKqExeDataStream&) = delete;

    // Read-only: never past the end of the block.
    std::int64_t Read(void* buffer, std::int64_t count);
    // Writable only (raises on a read-only stream).
    std::int64_t Write(const void* buffer, std::int64_t count);
    // Positions relative to the end of the image, clamped: never below 0; in
    // read-only mode never beyond the block; in writable mode a target beyond
    // the end stands (a later write lengthens the block) except from soEnd.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin);
    std::int64_t Position() const;
    // The block's length: read-only without the footer; writable the copy's
    // length behind the image.
    std::int64_t Size() const;
    // Writable only: cuts or lengthens the block and moves to its new end.
    void SetSize(std::int64_t size);

    // A signed 32-bit character count followed by that many UTF-16LE units;
    // a count of 0 or less is an empty string.
    QString ReadString();
    void WriteString(const QString& value);
    // Everything from the position to the end of the block.
    QByteArray ReadAll();

    bool ReadOnly() const { return m_readOnly; }
    // Reopens in the other mode at position 0; leaving writable mode drops
    // what was written.
    void SetReadOnly(bool value);
    QString Signature() const { return m_signature; }
    QString FileName() const { return m_target; }
    std::int64_t ExeSize() const { return m_exeSize; }

    // Writable: writes the footer (none when the block is empty) and replaces
    // the file. Once only; a read-only stream succeeds without doing anything.
    TExeCommitResult Commit();

    // The image size of a file with the given signature: the footer's when it
    // is valid (complement matches, signature matches exactly, image within
    // the file in front of the footer), else the whole file size.
    static std::int64_t DetectImageSize(QFile& file, const QString& signature);
    static std::int64_t FooterSize(const QString& signature) { return 16 + 2 * std::int64_t(signature.size()); }
    static QByteArray MakeFooter(std::int64_t imageSize, const QString& signature);

private:
    void openReadOnly();
    void openTempCopy();

    QString m_target;
    QString m_signature;
    std::int64_t m_exeSize = 0;
    bool m_readOnly = true;
    bool m_committed = false;
    QFile m_readFile;
    std::unique_ptr<QTemporaryFile> m_copy;
    QFile* m_io = nullptr;  // the open file: m_readFile or the copy
};

// The backup an older program version left behind when it replaced itself:
// the executable's name with its extension replaced by ".exe.bak".
QString ExeBackupPath(const QString& exePath);

struct TExeBackupTiming {
    int retries = 100;     // attempts before giving up
    int intervalMs = 50;   // pause between attempts
};

// When the first argument is exactly "/deledsbak": deletes the backup,
// retrying while an older instance still holds it, up to the bound. False
// when a backup was left behind.
bool DeleteExeBackupAtStart(const QStringList& arguments, const QString& exePath,
                            const TExeBackupTiming& timing = TExeBackupTiming());
