// The INI text: parsing, look-ups, edits, files that come back as they were
// read, and edited files that load again as they were saved.
#include "FuzzSupport.h"
#include "IniText.h"

#include <QFile>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    Fuzz::Input in(data, size);
    const QString section = in.Utf8();
    const QString key = in.Utf8();
    const QString value = in.Utf8();
    const QByteArray file = in.Rest();

    const QString text = QString::fromUtf8(file);
    TIniText ini(text);
    if (ini.Text() != text) std::abort();  // untouched text comes back as it was
    for (const QString& s : ini.Sections())
        for (const QString& k : ini.Keys(s)) (void)ini.ReadString(s, k);
    // A value is either stored as given, in memory and in the text, or
    // refused with the text left as it was.
    const QString before = ini.Text();
    QString why;
    if (ini.WriteString(section, key, value, &why)) {
        if (ini.ReadString(section, key) != value) std::abort();
        if (TIniText(ini.Text()).ReadString(section, key, QStringLiteral("\x01")) != value) std::abort();
    } else {
        if (why.isEmpty() || ini.Text() != before) std::abort();
    }
    ini.DeleteKey(section, key);
    ini.EraseSection(section);

    // Files: bytes that are read and saved untouched stay the same bytes
    // (UTF-8 and Latin-1 files; a byte-order mark is not written back).
    const QString path = Fuzz::ScratchFile("a.ini");
    Fuzz::WriteFile(path, file);
    TIniText f;
    if (!f.LoadFromFile(path)) std::abort();
    if (f.SaveToFile(path)) {
        QFile back(path);
        if (!back.open(QIODevice::ReadOnly)) std::abort();
        const bool mark = file.startsWith("\xEF\xBB\xBF") || file.startsWith("\xFF\xFE") || file.startsWith("\xFE\xFF");
        if (!mark && back.readAll() != file) std::abort();
    }

    // An edited file loads again as the text that was saved: the encoding
    // chosen for the save must not make other characters (other names) of
    // its bytes.
    TIniText e;
    if (!e.LoadFromFile(path)) std::abort();
    const bool stored = e.WriteString(section, key, value);
    if (e.SaveToFile(path)) {
        TIniText again;
        if (!again.LoadFromFile(path)) std::abort();
        if (again.Text() != e.Text()) std::abort();
        if (again.ReadString(section, key) != e.ReadString(section, key)) std::abort();
        if (stored && again.ReadString(section, key, QStringLiteral("\x01")) != value) std::abort();
    }
    return 0;
}
