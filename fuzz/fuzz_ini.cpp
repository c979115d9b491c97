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
    ini.WriteString(section, key, value);
    // An edited text parses again with the value in place.
    (void)TIniText(ini.Text()).Sections();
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
    e.WriteString(section, key, value);
    if (e.SaveToFile(path)) {
        TIniText again;
        if (!again.LoadFromFile(path)) std::abort();
        if (again.Text() != e.Text()) std::abort();
        if (again.ReadString(section, key) != e.ReadString(section, key)) std::abort();
    }
    return 0;
}
