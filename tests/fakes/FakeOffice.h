#pragma once
// A stand-in for LibreOffice's "soffice": a shell script in a folder of its
// own that is the whole search path while the object lives. It logs its
// arguments and "converts" each input by copying it (or fails as told), so
// the program's side of a conversion is tested in milliseconds.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class FakeOffice {
public:
    enum Behaviour {
        Copy,         // each input copied to its output name, exit 0
        NoOutput,     // nothing written, exit 0 (a file it cannot read)
        HalfAndFail,  // ten bytes of each output, then exit 1
        Hang,         // starts a child and waits for ever
        Slow,         // ten bytes of each output at once, the whole copy after a pause, exit 0
        Missing,      // no soffice at all on the path
    };

    // `pauseSeconds`: how long a slow run pauses.
    explicit FakeOffice(Behaviour b, double pauseSeconds = 1.5) : m_oldPath(qgetenv("PATH"))
    {
        if (b != Missing) {
            const char* mode = b == Copy ? "copy" : b == NoOutput ? "none" : b == HalfAndFail ? "half"
                               : b == Slow                    ? "slow"
                                                              : "hang";
            QByteArray script =
                "#!/bin/sh\n"
                "PATH=/usr/bin:/bin\n"
                "here=\"$(dirname \"$0\")\"\n"
                ": > \"$here/args\"\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$here/args\"; done\n"
                "echo run >> \"$here/runs\"\n"
                "mode=MODE\n"
                "ext=; out=\n"
                "while [ $# -gt 0 ]; do\n"
                "  case \"$1\" in\n"
                "    --convert-to) ext=\"${2%%:*}\"; shift 2 ;;\n"
                "    --outdir) out=\"$2\"; shift 2 ;;\n"
                "    -*) shift ;;\n"
                "    *) b=\"$(basename \"$1\")\"; stem=\"${b%.*}\"\n"
                "       case $mode in\n"
                "         copy) cp \"$1\" \"$out/$stem.$ext\" ;;\n"
                "         half) head -c 10 \"$1\" > \"$out/$stem.$ext\" ;;\n"
                "         slow) head -c 10 \"$1\" > \"$out/$stem.$ext\"\n"
                "               sleep PAUSE & echo $! > \"$here/child\"; wait\n"
                "               cp \"$1\" \"$out/$stem.$ext\" ;;\n"
                "       esac\n"
                "       shift ;;\n"
                "  esac\n"
                "done\n"
                "case $mode in\n"
                "  half) exit 1 ;;\n"
                "  hang) sleep 60 & echo $! > \"$here/child\"; wait ;;\n"
                "esac\n"
                "exit 0\n";
            script.replace("MODE", mode);
            script.replace("PAUSE", QByteArray::number(pauseSeconds, 'f', 2));
            QFile f(m_dir.filePath("soffice"));
            if (f.open(QIODevice::WriteOnly)) f.write(script);
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(m_dir.path()));
    }
    ~FakeOffice() { qputenv("PATH", m_oldPath); }
    FakeOffice(const FakeOffice&) = delete;
    FakeOffice& operator=(const FakeOffice&) = delete;

    // The arguments of the last run, one per entry.
    QStringList Arguments() const { return Read("args").split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    int Runs() const { return int(Read("runs").count(QStringLiteral("run"))); }
    // The process id of the child a hanging or slow run started.
    qint64 ChildPid() const { return Read("child").trimmed().toLongLong(); }

private:
    QString Read(const char* name) const
    {
        QFile f(m_dir.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
