// Writes the generated part of the fuzz seeds: data sets of several models in
// every file format, frames, Wearix and Pellix replies, an executable with a
// settings block, a settings stream, a registry tree and the default
// template. Usage: cvx_fuzz_seeds <folder>; one sub-folder per target.
#include "CorvantilexConfig.h"
#include "CorvantilexTimeConversions.h"
#include "FrameCodec.h"
#include "FuzzSupport.h"
#include "KqExeDataStream.h"
#include "KqAccessManager.h"
#include "OlderFileFormats.h"
#include "RegistryStore.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

// Root folder from the command line; Seed writes every file under it.
QString g_root;

// mkpath also succeeds when the folder exists, so each target's folder is made on first use and
// reused after.
void Seed(const char* target, const QString& name, const QByteArray& bytes)
{
    const QString dir = g_root + QLatin1Char('/') + QString::fromLatin1(target);
    QDir().mkpath(dir);
    Fuzz::WriteFile(dir + QLatin1Char('/') + name, bytes);
}

// The 32 bytes match the 32 steering bytes that fuzz_qdx and fuzz_older split off. Byte 0 stays 0
// and byte 1 is 3. From byte 2 come triples of 0, i*7, i: i=2 gives 0, 14, 2. The last triple, at
// i=29, fills bytes 29 to 31.
QByteArray Steer()
{
    // Evaluation steering: units, three periods near the first record.
    QByteArray s(32, '\0');
    s[1] = 3;
    for (int i = 2; i < 32; i += 3) {
        s[i] = 0;
        s[i + 1] = char(i * 7);
        if (i + 2 < 32) s[i + 2] = char(i);
    }
    return s;
}

// Each time stamp is the previous one plus 60 minutes, except the step after record 5, which is
// 180 minutes. That leaves one gap in the series. The counter rises by 7 per record and spectrum
// values stay in 0..49.
TCorvantilexBasicData Set(Byte family, Byte type, int n)
{
    TCorvantilexBasicData d;
    d.Valid = true;
    d.Header.DeviceFamily = family;
    d.Header.DeviceType = type;
    d.Header.SoftwareVersion = 21;
    d.Header.DeviceNumber = 5000;
    d.Header.Calibration = TCalibration{3000, 1500, 1000, 500, 0, 0};
    d.Header.ROILevel = {0, 5, 10, 20, 38};
    TRealTime t{0, 0, 10, 1, 3, 2024};
    for (int i = 0; i < n; ++i) {
        TCorvantilexBasicDataRecord r;
        r.SampleInterval = 60;
        r.TimeStamp = t;
        t = IncRealTimeMinutes(t, i == 5 ? 180 : 60);
        r.TempValue = 120 + i;
        r.rHValue = 90;
        r.PresValue = 400;
        r.Counter = 100 + 7 * i;
        r.ROI1 = 20 + i;
        r.ROI2 = 15;
        r.ROI3 = 7;
        r.ROI4 = 3;
        r.ROI5 = 1;
        for (int c = 0; c < 38; ++c) r.Spectrum[std::size_t(c)] = (c * 13 + i) % 50;
        d.Data.push_back(r);
    }
    d.NumberOfRecords = Word(n);
    return d;
}

}  // namespace

// Exactly one argument, the folder; anything else prints usage and returns 2.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    Fuzz::Init();
    g_root = QString::fromLocal8Bit(argv[1]);

    // Only family 2 models also get qdb and pxd seeds; every model gets qdx and qd3 seeds.
    const struct {
        Byte family, type;
    } models[] = {{2, 1}, {2, 3}, {2, 4}, {2, 9}, {2, 12}, {2, 21}, {1, 1}, {1, 2}, {1, 3}, {1, 5}};
    int k = 0;
    for (const auto& m : models) {
        const TCorvantilexBasicData d = Set(m.family, m.type, 12);
        const QString name = QStringLiteral("f%1t%2").arg(m.family).arg(m.type);
        // The 32 steering bytes come first, because fuzz_qdx reads the file from byte 32 on.
        Seed("fuzz_qdx", name, Steer() + DataFiles::EncodeQdx(d));
        // Older formats: the head and a few records of a block (the rest of
        // the block is zero in the target).
        if (m.family == 2) {
            // A 4096-byte prefix with three records at offset 280, 176 bytes apart; the target
            // zero-fills the rest of its block.
            QByteArray qdb(4096, '\0');
            qdb[0] = 1;
            qdb[2] = 3;
            qdb[264] = char(m.type);
            qdb[265] = 21;
            for (int r = 0; r < 3; ++r) {
                char* q = qdb.data() + 280 + r * 176;
                q[1] = 60;
                q[2] = char(r * 10);
                q[3] = 14;
                q[4] = 2;
                q[5] = 3;
                q[6] = 24;
                q[7] = 90;
                q[8] = 120;
                q[16] = char(100 + r);
            }
            // fuzz_older takes data[0] % 3 as the format, so 1 is ParseQdb. Bit 7 is clear, so the
            // full-size block is used. The body starts at byte 33, after the steering bytes.
            Seed("fuzz_older", name + QStringLiteral("-qdb"), QByteArray(1, char(1)) + Steer() + qdb);
            // Same scheme as the qdb seed: three 20-byte records from offset 20.
            QByteArray pxd(1024, '\0');
            pxd[0] = 1;
            pxd[8] = char(m.type);
            pxd[9] = 7;
            pxd[10] = 3;
            for (int r = 0; r < 3; ++r) {
                char* q = pxd.data() + 20 + r * 20;
                q[1] = char(r * 10);
                q[2] = 8;
                q[3] = 2;
                q[4] = 11;
                q[5] = 24;
                q[6] = 60;
                q[7] = 45;
                q[8] = char(100);
                q[12] = char(50 + r);
            }
            // A first byte of 2 selects ParsePxd.
            Seed("fuzz_older", name + QStringLiteral("-pxd"), QByteArray(1, char(2)) + Steer() + pxd);
        }
        // A 316-byte head followed by three 212-byte records. Header and records are copied raw
        // from memory, so the seed follows the structs' in-memory layout. Set made 12 records, so
        // the first three exist.
        QByteArray qd3(316 + 3 * 212, '\0');
        qd3[0] = 1;
        qd3[2] = 3;
        std::memcpy(qd3.data() + 260, &d.Header, sizeof d.Header);
        for (int r = 0; r < 3; ++r) std::memcpy(qd3.data() + 316 + r * 212, &d.Data[std::size_t(r)], 212);
        // A first byte of 0 selects ParseQd3.
        Seed("fuzz_older", name + QStringLiteral("-qd3"), QByteArray(1, char(0)) + Steer() + qd3);
        ++k;
    }

    // Frames.
    {
        QByteArray frames;
        // Three 4-byte payloads. The one starting with 0xF0 is encoded with the status flag set.
        const Byte payloads[][4] = {{1, 2, 3, 4}, {0xF0, 0, 0, 0}, {4, 9, 9, 9}};
        for (const auto& p : payloads) {
            const auto f = FrameCodec::EncodeFrame(p, 4, p[0] == 0xF0);
            frames.append(reinterpret_cast<const char*>(f.data()), qsizetype(f.size()));
        }
        Seed("fuzz_frame", QStringLiteral("three"), frames);
        // One frame with a 128-byte payload counting 0..127.
        Byte big[128];
        for (int i = 0; i < 128; ++i) big[i] = Byte(i);
        const auto f = FrameCodec::EncodeFrame(big, 128, false);
        Seed("fuzz_frame", QStringLiteral("full"), QByteArray(reinterpret_cast<const char*>(f.data()), qsizetype(f.size())));
    }

    // Wearix: init values, frames of a record stream, then spectrum and records.
    for (Byte type : {Byte(1), Byte(2), Byte(3), Byte(5)}) {
        // Record size per type: 1 is 11 bytes, 3 is 25, 5 is 23, and 2 falls to 21. The bytes that
        // follow are in the order fuzz_wearix reads its init values: type, version, two
        // device-number bytes, then 20, 20, 25 for CAL1..CAL3 and 60 for the sample interval.
        const int size = type == 1 ? 11 : type == 3 ? 25 : type == 5 ? 23 : 21;
        QByteArray s;
        s += char(type);
        s += char(4);               // version
        s += char(0x39), s += char(0x30);
        s += char(20), s += char(20), s += char(25), s += char(60);
        s += char(0);               // now from the fixed day
        s += char(0x10), s += char(0x00);
        QByteArray stream;
        const int n = 4;
        // Six head bytes plus the records, stored as two length bytes, low first. For type 1 that
        // is 6 + 4*11 = 50.
        const int length = 6 + n * size;
        stream += char(length & 0xFF), stream += char(length >> 8);
        stream += char(30), stream += char(9), stream += char(14), stream += char(2);
        for (int r = 0; r < n; ++r)
            for (int b = 0; b < size; ++b) stream += char(b == 0 ? 60 : (b * 3 + r) & 0x7F);
        // The frame's length byte holds the whole stream size. This is 52, 92, 108 or 100 bytes,
        // so it fits one byte and stays under 128.
        s += char(1);  // one frame
        s += char(stream.size()), s += char(0);
        s += stream;
        s += char(1), s += char(0);  // frame count
        // The target doubles the split byte, so the spectrum part gets channels*width bytes. Type
        // 1 is 50*3 = 150, written as 75. The others are 60*4 = 240, written as 120. The record
        // stream follows as the rest.
        const int channels = type == 1 ? 50 : 60;
        const int width = type == 1 ? 3 : 4;
        s += char(channels * width / 2);
        for (int c = 0; c < channels * width; ++c) s += char(c % 7);
        s += stream;
        Seed("fuzz_wearix", QStringLiteral("type%1").arg(type), s);
    }

    // Pellix replies for the layouts.
    for (Byte type : {Byte(1), Byte(3), Byte(4), Byte(9), Byte(12), Byte(17), Byte(22)}) {
        for (Byte version : {Byte(7), Byte(21)}) {
            QByteArray s;
            s += char(type);
            s += char(version);
            for (int r = 0; r < 4; ++r) {
                s += char(1);  // whole record
                // Type 4 records are 126 bytes and all others 18. The byte 1 before each record is
                // the existing "whole record" choice.
                const int len = type == 4 ? 126 : 18;
                QByteArray rec(len, '\0');
                rec[0] = char(r * 10);
                rec[1] = 10;
                rec[2] = 5;
                rec[3] = 6;
                rec[4] = 24;
                rec[5] = 10;
                for (int b = 6; b < len; ++b) rec[b] = char((b * 5 + r) & 0x3F);
                s += rec;
            }
            Seed("fuzz_pellix", QStringLiteral("t%1v%2").arg(type).arg(version), s);
        }
    }

    // An executable with a settings block as INI text, and one with a stream.
    {
        const QByteArray image(600, 'x');
        const QByteArray ini = ToUtf16le(QStringLiteral("[General]\r\nLanguage=1\r\nDataDirectory=/data\r\n"));
        const QByteArray footer = TKqExeDataStream::MakeFooter(image.size(), kExeDataSignature);
        QByteArray steerIni(5, '\0');
        steerIni[0] = 2;
        Seed("fuzz_exestream", QStringLiteral("ini"), steerIni + image + ini + footer);
        TAppConfig config;
        TConfigStream stream;
        config.SaveToStream(stream);
        Seed("fuzz_exestream", QStringLiteral("stream"), steerIni + image + stream.Data() + footer);
        // The default settings stream also seeds fuzz_settings directly.
        Seed("fuzz_settings", QStringLiteral("defaults"), stream.Data());
        TAppConfigValues v = config.Values();
        v.FZrsIp = QStringLiteral("192.168.1.20");
        v.FLanguage = 1;
        // A non-ASCII character in the folder puts a character beyond ASCII into the written
        // settings stream.
        v.FDataDirectory = QStringLiteral("/home/u/Tovek/Data \u00e4");
        config.SetValues(v);
        TConfigStream changed;
        config.SaveToStream(changed);
        Seed("fuzz_settings", QStringLiteral("changed"), changed.Data());
    }

    // A registry tree.
    {
        // TRegistry writes into the scratch file, and that file's bytes become the seed. OpenKey
        // with true creates the key path. If the file never appears, no seed is written.
        const QString file = Fuzz::ScratchFile("seed-user.json");
        RegistryStore::SetRootFile(TRegRootKey::HKEY_CURRENT_USER, file);
        TRegistry reg;
        if (reg.OpenKey(QStringLiteral("Software\\Tovek\\Corvantilex\\8"), true)) {
            reg.WriteString(QStringLiteral("ZrsIp"), QStringLiteral("host"));
            reg.WriteInteger(QStringLiteral("Language"), 1);
            reg.WriteFloat(QStringLiteral("Factor"), 0.5);
            reg.WriteBinaryData(QStringLiteral("Blob"), QByteArray("\x01\x02\x03", 3));
        }
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) Seed("fuzz_registry", QStringLiteral("tree"), f.readAll());
    }

    // The default template, whole and part by part.
    {
        QFile t(QStringLiteral(CVX_FUZZ_TEMPLATE));
        // The whole template becomes the fuzz_workbook_zip seed.
        if (t.open(QIODevice::ReadOnly)) Seed("fuzz_workbook_zip", QStringLiteral("default"), t.readAll());
        // Listed in byte-wise name order, the order fuzz_workbook_xml sorts its parts in. Seed
        // byte i therefore lines up with the i-th XML part when the template holds exactly these
        // parts.
        const char* parts[] = {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "xl/_rels/workbook.xml.rels",
                               "xl/drawings/_rels/drawing1.xml.rels", "xl/drawings/drawing1.xml",
                               "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
                               "xl/worksheets/_rels/sheet1.xml.rels", "xl/worksheets/sheet1.xml"};
        int i = 0;
        for (const char* p : parts) {
            QFile x(QStringLiteral(CVX_FUZZ_TEMPLATE_SOURCE "/") + QString::fromLatin1(p));
            if (x.open(QIODevice::ReadOnly))
                Seed("fuzz_workbook_xml", QStringLiteral("part%1").arg(i), QByteArray(1, char(i)) + QByteArray(1, char(i == 10 ? 0x3f : 3)) + x.readAll());
            // i advances even when a part cannot be opened, so the numbering stays tied to the
            // list.
            ++i;
        }
    }
    return 0;
}
