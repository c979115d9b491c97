// The workbook layer on the default template with one of its XML parts
// replaced by the input: refused with an error or loaded, filled and saved.
#include "FuzzSupport.h"
#include "WorkbookFuzzCommon.h"

#include <QFile>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Parts = std::vector<std::pair<std::string, QByteArray>>;

Parts ReadTemplate()
{
    Parts parts;
    int err = 0;
    zip_t* z = zip_open(CVX_FUZZ_TEMPLATE, ZIP_RDONLY, &err);
    if (!z) std::abort();
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0) std::abort();
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        QByteArray data(qsizetype(st.size), '\0');
        if (!f || zip_fread(f, data.data(), st.size) != zip_int64_t(st.size)) std::abort();
        zip_fclose(f);
        parts.emplace_back(st.name, data);
    }
    zip_discard(z);
    // In name order, so a seed's first byte names the same part everywhere.
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return parts;
}

void WriteZip(const QString& path, const Parts& parts)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) std::abort();
    for (const auto& [name, data] : parts) {
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t idx = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (idx < 0) std::abort();
        zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_STORE, 0);  // fast: nothing to pack
    }
    if (zip_close(z) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    static const Parts original = ReadTemplate();
    if (size < 2) return 0;
    Parts parts = original;
    std::vector<std::size_t> xml;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (QByteArray::fromStdString(parts[i].first).endsWith(".xml") ||
            QByteArray::fromStdString(parts[i].first).endsWith(".rels"))
            xml.push_back(i);
    parts[xml[data[0] % xml.size()]].second = QByteArray(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));
    const QString path = Fuzz::ScratchFile("x.xlsx");
    WriteZip(path, parts);
    Fuzz::ExerciseWorkbook(path, data[1]);
    return 0;
}
