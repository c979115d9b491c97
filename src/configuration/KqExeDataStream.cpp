/*
 * Reads and rewrites a data block appended to an executable. The file holds the program image,
 * then the block, then a footer of the image size's complement, the image size and the signature
 * in UTF-16LE; DetectImageSize finds the end of the image from that footer. A read-only stream
 * reads the block straight from the file, while a writable one works on a temporary copy beside
 * the target with the old footer cut off, and Commit appends a fresh footer, syncs and renames the
 * copy over the target. Positions seen by callers count from the block start at m_exeSize.
 * ExeBackupPath and DeleteExeBackupAtStart remove a .exe.bak file at start.
 */
#include "KqExeDataStream.h"

#include "ByteIO.h"
#include "SpecialFolders.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Chunk size used while copying the executable, 1024 × 1024 bytes.
constexpr std::int64_t kCopyBuffer = 1048576;
}  // namespace

QByteArray ToUtf16le(const QString& s)
{
    QByteArray b;
    b.reserve(s.size() * 2);
    // Each UTF-16 code unit becomes two bytes, low byte first; surrogate pairs pass through as two
    // units.
    for (QChar c : s) {
        const char16_t u = c.unicode();
        b.append(char(u & 0xFF));
        b.append(char(u >> 8));
    }
    return b;
}

QString FromUtf16le(const QByteArray& b)
{
    QString s;
    s.reserve(b.size() / 2);
    // An odd trailing byte is dropped because i + 1 < size stops before it, e.g. 5 bytes give 2
    // characters.
    for (qsizetype i = 0; i + 1 < b.size(); i += 2)
        s.append(QChar(char16_t(quint8(b[i]) | (quint8(b[i + 1]) << 8))));
    return s;
}

std::int64_t TKqExeDataStream::DetectImageSize(QFile& file, const QString& signature)
{
    const std::int64_t fileSize = file.size();
    const std::int64_t footer = FooterSize(signature);
    // Every mismatch returns the whole file size, meaning no block: a file too short or
    // unreadable, a wrong complement or a wrong signature.
    if (fileSize < footer || !file.seek(fileSize - footer)) return fileSize;
    const QByteArray f = file.read(footer);
    if (f.size() != footer) return fileSize;
    ByteReader r(f);
    const std::int64_t complement = r.i64();
    const std::int64_t image = r.i64();
    // The complement guards against any 16 bytes being taken as a size: image 1000 needs the first
    // field to be -1001.
    if (complement != ~image) return fileSize;
    // The footer's tail from offset 16 must equal the signature in UTF-16LE exactly.
    if (f.mid(16) != ToUtf16le(signature)) return fileSize;
    // A footer naming an image outside the file is foreign or damaged.
    if (image < 0 || image > fileSize - footer) return fileSize;
    return image;
}

QByteArray TKqExeDataStream::MakeFooter(std::int64_t imageSize, const QString& signature)
{
    QByteArray b;
    ByteWriter w(b);
    // The order complement, size, signature is the one DetectImageSize reads back.
    w.i64(~imageSize);
    w.i64(imageSize);
    b.append(ToUtf16le(signature));
    return b;
}

namespace {
// The file a link points to: the replace must put the new program where the
// link leads, not turn the link itself into a plain file.
QString resolvedTarget(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    // A path that cannot be resolved, such as a file that does not exist yet, is used as given.
    return real.isEmpty() ? path : real;
}

// Makes the rename itself durable, so a crash right after a commit cannot
// bring the old file back.
void syncFolderOf(const QString& path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    // Opening the folder and syncing it flushes the renamed entry; failures are ignored because
    // the rename has already happened.
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
}  // namespace

TKqExeDataStream::TKqExeDataStream(bool openReadOnlyMode, const QString& signature)
    : m_target(resolvedTarget(SpecialFolders::ExePath())), m_signature(signature), m_readOnly(openReadOnlyMode)
{
    // Read-only opens the target directly, writable builds the temporary copy; both then start at
    // block offset 0.
    if (m_readOnly)
        openReadOnly();
    else
        openTempCopy();
    Seek(0, TSeekOrigin::soBeginning);
}

TKqExeDataStream::TKqExeDataStream(const QString& fileName, const QString& signature)
    : m_target(resolvedTarget(fileName)), m_signature(signature), m_readOnly(false)
{
    // This constructor is always writable and works on the given file instead of the running
    // program.
    openTempCopy();
    Seek(0, TSeekOrigin::soBeginning);
}

TKqExeDataStream::~TKqExeDataStream()
{
    m_readFile.close();
    m_copy.reset();  // an uncommitted copy is removed with it
}

void TKqExeDataStream::openReadOnly()
{
    m_readFile.setFileName(m_target);
    if (!m_readFile.open(QIODevice::ReadOnly))
        throw EExeDataStreamError(("Cannot open " + m_target + ": " + m_readFile.errorString()).toStdString());
    // Detection runs only while m_exeSize is not positive, so a mode switch through SetReadOnly
    // keeps the value found first.
    if (m_exeSize <= 0) m_exeSize = DetectImageSize(m_readFile, m_signature);
    m_io = &m_readFile;
}

void TKqExeDataStream::openTempCopy()
{
    // The copy lives beside the file it replaces, so the final rename stays
    // on one file system and is atomic.
    const QFileInfo fi(m_target);
    // QTemporaryFile replaces the XXXXXX with a unique part; the leading dot gives a hidden name
    // in the target's folder.
    m_copy = std::make_unique<QTemporaryFile>(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() +
                                              QStringLiteral(".eds-XXXXXX"));
    // Each failure resets m_copy, which deletes the partial copy, before throwing.
    if (!m_copy->open()) {
        const QString err = m_copy->errorString();
        m_copy.reset();
        throw EExeDataStreamError(
            (QStringLiteral("Konnte keine temporäre Datei erstellen!\r\nFehlermeldung:\r\n") + err).toStdString());
    }
    QFile src(m_target);
    if (!src.open(QIODevice::ReadOnly)) {
        const QString err = src.errorString();
        m_copy.reset();
        throw EExeDataStreamError(("Cannot open " + m_target + ": " + err).toStdString());
    }
    while (!src.atEnd()) {
        const QByteArray chunk = src.read(kCopyBuffer);
        // An empty read with an error ends the loop; the check after the loop reports it.
        if (chunk.isEmpty() && src.error() != QFileDevice::NoError) break;
        if (m_copy->write(chunk) != chunk.size()) {
            const QString err = m_copy->errorString();
            m_copy.reset();
            throw EExeDataStreamError(("Cannot copy " + m_target + ": " + err).toStdString());
        }
    }
    if (src.error() != QFileDevice::NoError) {
        const QString err = src.errorString();
        m_copy.reset();
        throw EExeDataStreamError(("Cannot read " + m_target + ": " + err).toStdString());
    }
    m_copy->flush();
    if (m_exeSize <= 0) m_exeSize = DetectImageSize(*m_copy, m_signature);
    // The old footer goes; the old block stays as the initial content.
    if (m_copy->size() > m_exeSize && !m_copy->resize(m_copy->size() - FooterSize(m_signature))) {
        const QString err = m_copy->errorString();
        m_copy.reset();
        throw EExeDataStreamError(("Cannot truncate the copy: " + err).toStdString());
    }
    m_io = m_copy.get();
}

std::int64_t TKqExeDataStream::Size() const
{
    if (!m_io) return 0;
    const std::int64_t len = m_io->size();
    if (m_readOnly) {
        // The bare image carries no block; otherwise the footer follows it.
        if (len <= m_exeSize) return 0;
        return std::max<std::int64_t>(0, len - FooterSize(m_signature) - m_exeSize);
    }
    // The copy has no footer, so everything past the image is block.
    return std::max<std::int64_t>(0, len - m_exeSize);
}

// m_io's position is absolute in the file; subtracting m_exeSize gives the block offset.
std::int64_t TKqExeDataStream::Position() const { return m_io ? m_io->pos() - m_exeSize : 0; }

std::int64_t TKqExeDataStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t size = Size();
    std::int64_t target = 0;
    switch (origin) {
    case TSeekOrigin::soBeginning:
        // Negative offsets clamp to 0; only read mode clamps at the end, since a writable copy may
        // grow.
        target = offset <= 0 ? 0 : offset;
        if (m_readOnly && target > size) target = size;
        break;
    case TSeekOrigin::soCurrent:
        target = Position() + offset;
        if (target < 0) target = 0;
        if (m_readOnly && offset > 0 && target > size) target = size;
        break;
    case TSeekOrigin::soEnd:
        // Any non-negative offset from the end lands at the end; size 50 with offset -10 gives 40,
        // with offset -80 gives 0.
        target = offset >= 0 ? size : std::max<std::int64_t>(0, size + offset);
        break;
    }
    if (m_io) m_io->seek(m_exeSize + target);
    return target;
}

std::int64_t TKqExeDataStream::Read(void* buffer, std::int64_t count)
{
    if (!m_io || count <= 0) return 0;
    // Read mode stops at the block end, so the footer is never returned.
    if (m_readOnly) count = std::min(count, std::max<std::int64_t>(0, Size() - Position()));
    if (count <= 0) return 0;
    const std::int64_t n = m_io->read(static_cast<char*>(buffer), count);
    // A device error reads as 0 bytes.
    return n < 0 ? 0 : n;
}

std::int64_t TKqExeDataStream::Write(const void* buffer, std::int64_t count)
{
    if (m_readOnly || !m_copy) throw EExeDataStreamError("The executable data stream is read-only");
    if (count <= 0) return 0;
    const std::int64_t n = m_copy->write(static_cast<const char*>(buffer), count);
    // A short write raises instead of returning the partial count.
    if (n != count) throw EExeDataStreamError(("Cannot write the data block: " + m_copy->errorString()).toStdString());
    return n;
}

void TKqExeDataStream::SetSize(std::int64_t size)
{
    if (m_readOnly || !m_copy) throw EExeDataStreamError("The executable data stream is read-only");
    if (size < 0) size = 0;
    // The size is relative to the image, so SetSize(0) leaves exactly the bare image in the copy.
    if (!m_copy->resize(m_exeSize + size))
        throw EExeDataStreamError(("Cannot truncate the data block: " + m_copy->errorString()).toStdString());
    // The position moves to the new end, ready for appending.
    m_copy->seek(m_exeSize + size);
}

QString TKqExeDataStream::ReadString()
{
    std::int32_t count = 0;
    // A zero or negative count, or fewer than four bytes, gives an empty string.
    if (Read(&count, 4) != 4 || count <= 0) return QString();
    // The count is in UTF-16 units of two bytes each: count 3 asks for 6 bytes.
    const std::int64_t bytes = std::int64_t(count) * 2;
    // Never more than the block holds, whatever the count claims.
    const std::int64_t avail = Size() - Position();
    QByteArray b(int(std::min(bytes, std::max<std::int64_t>(0, avail))), '\0');
    const std::int64_t n = Read(b.data(), b.size());
    // Trimmed to the bytes actually read.
    b.resize(int(n));
    return FromUtf16le(b);
}

void TKqExeDataStream::WriteString(const QString& value)
{
    // Counts UTF-16 code units to match ReadString; an empty string writes only the four-byte
    // count 0.
    const std::int32_t count = std::int32_t(value.size());
    Write(&count, 4);
    if (count > 0) {
        const QByteArray b = ToUtf16le(value);
        Write(b.constData(), b.size());
    }
}

QByteArray TKqExeDataStream::ReadAll()
{
    // From the current position to the block end; the array is trimmed to the bytes actually read.
    const std::int64_t left = std::max<std::int64_t>(0, Size() - Position());
    QByteArray b(int(left), '\0');
    b.resize(int(Read(b.data(), left)));
    return b;
}

void TKqExeDataStream::SetReadOnly(bool value)
{
    // Switching closes both handles and drops any uncommitted copy, losing its writes.
    if (value == m_readOnly) return;
    m_readFile.close();
    m_copy.reset();
    m_io = nullptr;
    m_readOnly = value;
    if (m_readOnly)
        openReadOnly();
    else
        openTempCopy();
    Seek(0, TSeekOrigin::soBeginning);
}

TExeCommitResult TKqExeDataStream::Commit()
{
    TExeCommitResult r;
    // Read mode has nothing to commit and returns the default-constructed result.
    if (m_readOnly) return r;
    // A stream commits at most once; afterwards, whether it worked or not, it has no copy.
    if (m_committed || !m_copy) {
        r.ok = false;
        r.error = QStringLiteral("The data block was already committed");
        return r;
    }
    // A failure drops the copy, which deletes the temporary file, and marks the stream committed.
    auto fail = [&](const QString& why) {
        r.ok = false;
        r.error = why;
        m_copy.reset();
        m_io = nullptr;
        m_committed = true;
        return r;
    };
    // Taken before the footer is appended; an empty block gets no footer, so the file becomes the
    // bare image.
    const std::int64_t block = Size();
    if (!m_copy->seek(m_copy->size())) return fail(m_copy->errorString());
    if (block > 0) {
        const QByteArray footer = MakeFooter(m_exeSize, m_signature);
        if (m_copy->write(footer) != footer.size()) return fail(m_copy->errorString());
    }
    if (!m_copy->flush()) return fail(m_copy->errorString());
    // The data reaches the disk before the rename, so the new file is not found half-written after
    // a crash.
    if (::fsync(m_copy->handle()) != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    const QFileDevice::Permissions perms = QFile::permissions(m_target);
    // The copy takes the target's permissions so it stays executable; if none can be read, the
    // copy keeps its own.
    if (perms && !m_copy->setPermissions(perms)) return fail(m_copy->errorString());
    const QByteArray from = QFile::encodeName(m_copy->fileName());
    const QByteArray to = QFile::encodeName(m_target);
    // std::rename replaces the target in one step within the same file system.
    if (std::rename(from.constData(), to.constData()) != 0)
        return fail(QStringLiteral("Cannot replace %1: %2").arg(m_target, QString::fromLocal8Bit(std::strerror(errno))));
    // The temporary file now carries the target's name; auto-removal is turned off so closing and
    // dropping it keeps the new program.
    m_copy->setAutoRemove(false);
    m_copy->close();
    syncFolderOf(m_target);
    m_copy.reset();
    m_io = nullptr;
    m_committed = true;
    return r;
}

QString ExeBackupPath(const QString& exePath)
{
    const QFileInfo fi(exePath);
    const QString name = fi.fileName();
    // Only the last dot counts and a leading dot is kept whole: "app.exe" gives stem "app",
    // ".hidden" stays as it is.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString dir = fi.path();
    // A bare name gives a bare result: "app.exe" becomes "app.exe.bak", "./app.exe" becomes
    // "./app.exe.bak" and "/opt/app" becomes "/opt/app.exe.bak".
    return (dir == QLatin1String(".") && !exePath.startsWith(QLatin1String("./")) ? QString() : dir + QLatin1Char('/')) +
           stem + QStringLiteral(".exe.bak");
}

bool DeleteExeBackupAtStart(const QStringList& arguments, const QString& exePath, const TExeBackupTiming& timing)
{
    // Without /deledsbak as the first argument there is nothing to do and the result is true.
    if (arguments.isEmpty() || arguments.first() != QLatin1String("/deledsbak")) return true;
    const QString backup = ExeBackupPath(exePath);
    for (int attempt = 0;; ++attempt) {
        const QFileInfo fi(backup);
        // A dangling link still counts as present: exists() follows links, isSymLink() does not.
        if (!fi.exists() && !fi.isSymLink()) return true;
        if (QFile::remove(backup)) return true;
        // Gives up after timing.retries attempts with intervalMs between them: retries 3 tries
        // three times with two sleeps, and retries 0 still tries once.
        if (attempt + 1 >= timing.retries) return false;
        QThread::msleep(timing.intervalMs);
    }
}
