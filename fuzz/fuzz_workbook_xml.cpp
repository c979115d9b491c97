// The workbook layer on the default template with one of its XML parts
// replaced by the input: refused with an error or loaded, filled and (one
// input in 256) saved.
#include "FuzzSupport.h"
#include "WorkbookFuzzCommon.h"

#include <zip.h>

#include <algorithm>
#include <array>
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

std::uint32_t Crc32(const QByteArray& b)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : b) c = table[(c ^ std::uint8_t(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void Put16(QByteArray& out, std::uint32_t v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void Put32(QByteArray& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A stored (uncompressed) archive of the parts, built in memory: libzip and
// a file per input cost more than everything the workbook layer does.
QByteArray StoredZip(const Parts& parts, const std::vector<std::uint32_t>& crcs)
{
    QByteArray out;
    QByteArray central;
    qsizetype names = 0, bytes = 0;
    for (const auto& part : parts) {
        names += qsizetype(part.first.size());
        bytes += part.second.size();
    }
    central.reserve(46 * qsizetype(parts.size()) + names);
    out.reserve(30 * qsizetype(parts.size()) + names + bytes + central.capacity() + 22);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& name = parts[i].first;
        const QByteArray& data = parts[i].second;
        const std::uint32_t crc = crcs[i];
        const std::uint32_t offset = std::uint32_t(out.size());
        auto header = [&](QByteArray& h, bool isCentral) {
            Put32(h, isCentral ? 0x02014b50u : 0x04034b50u);
            if (isCentral) Put16(h, 20);  // made by
            Put16(h, 20);                 // needed to extract
            Put16(h, 0x0800);             // UTF-8 names
            Put16(h, 0);                  // stored
            Put16(h, 0);                  // time
            Put16(h, 0x21);               // date: 1980-01-01
            Put32(h, crc);
            Put32(h, std::uint32_t(data.size()));
            Put32(h, std::uint32_t(data.size()));
            Put16(h, std::uint32_t(name.size()));
            Put16(h, 0);  // extra
            if (isCentral) {
                Put16(h, 0);  // comment
                Put16(h, 0);  // disk
                Put16(h, 0);  // internal attributes
                Put32(h, 0);  // external attributes
                Put32(h, offset);
            }
            h.append(name.data(), qsizetype(name.size()));
        };
        header(out, false);
        out.append(data);
        header(central, true);
    }
    const std::uint32_t centralOffset = std::uint32_t(out.size());
    out.append(central);
    Put32(out, 0x06054b50u);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, std::uint32_t(parts.size()));
    Put16(out, std::uint32_t(parts.size()));
    Put32(out, std::uint32_t(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    static const Parts original = ReadTemplate();
    static const std::vector<std::size_t> xml = [] {
        std::vector<std::size_t> v;
        for (std::size_t i = 0; i < original.size(); ++i) {
            const std::string& n = original[i].first;
            if (n.ends_with(".xml") || n.ends_with(".rels")) v.push_back(i);
        }
        return v;
    }();
    static const std::vector<std::uint32_t> originalCrcs = [] {
        std::vector<std::uint32_t> v;
        for (const auto& part : original) v.push_back(Crc32(part.second));
        return v;
    }();
    if (size < 2) return 0;
    Parts parts = original;
    std::vector<std::uint32_t> crcs = originalCrcs;
    const std::size_t replaced = xml[data[0] % xml.size()];
    parts[replaced].second = QByteArray(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));
    crcs[replaced] = Crc32(parts[replaced].second);
    // Saving packs every part again (deflate's tables are the bulk of the
    // work, the same for every input): one input in 256 is enough. Chosen
    // by a checksum of the input, so it stays one in 256 however the corpus
    // leans, and a saved input saves again when it is replayed.
    const bool save = ((crcs[replaced] ^ data[0] ^ (data[1] << 8)) & 255) == 0;
    Fuzz::ExerciseWorkbook(StoredZip(parts, crcs), data[1], save);
    return 0;
}
