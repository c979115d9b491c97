// The format patterns: Format with any pattern and any arguments (inf and
// NaN among them), fixed number texts, and date-time patterns, also with
// settings whose own patterns come from the input.
#include "Format.h"
#include "FuzzSupport.h"

#include <limits>
#include <vector>

namespace {

FormatArg Arg(Fuzz::Input& in)
{
    // Picks one of eight kinds, including inf of either sign, NaN and text.
    switch (in.U8() % 8) {
    case 0: return FormatArg(std::int64_t(in.I64()));
    case 1: return FormatArg(int(std::int32_t(in.U32())));
    case 2: return FormatArg(in.F64());
    case 3: return FormatArg(std::numeric_limits<double>::infinity() * (in.Bool() ? 1 : -1));
    case 4: return FormatArg(std::numeric_limits<double>::quiet_NaN());
    case 5: return FormatArg(in.Utf8());
    case 6: return FormatArg(int(std::int8_t(in.U8())));
    // For example, U16 0xFFF8 is int16 -8, which gives -1.0.
    default: return FormatArg(double(std::int16_t(in.U16())) / 8.0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    Fuzz::Input in(data, size);
    const QString pattern = in.Utf8();
    // Zero to five arguments.
    const int n = in.U8() % 6;
    std::vector<FormatArg> a;
    for (int i = 0; i < n; ++i) a.push_back(Arg(in));
    FormatSettings fs = InvariantFormatSettings();
    // The separators can be any 16-bit character, and the date and time patterns are any input
    // text.
    if (in.Bool()) {
        fs.DecimalSeparator = QChar(in.U16());
        fs.ThousandSeparator = QChar(in.U16());
        fs.ShortDateFormat = in.Utf8();
        fs.LongTimeFormat = in.Utf8();
        fs.LongDateFormat = in.Utf8();
    }
    // Format takes a braced list, so each count has its own call; n is at most 5, so default
    // passes five.
    switch (n) {
    case 0: (void)Format(pattern, {}, fs); break;
    case 1: (void)Format(pattern, {a[0]}, fs); break;
    case 2: (void)Format(pattern, {a[0], a[1]}, fs); break;
    case 3: (void)Format(pattern, {a[0], a[1], a[2]}, fs); break;
    case 4: (void)Format(pattern, {a[0], a[1], a[2], a[3]}, fs); break;
    default: (void)Format(pattern, {a[0], a[1], a[2], a[3], a[4]}, fs); break;
    }
    // Either a raw double or int32 / 1000, for example 1500 gives 1.5.
    const double v = in.Bool() ? in.F64() : double(std::int32_t(in.U32())) / 1000.0;
    // Signed bytes, so negative precision and digit counts are tried.
    const int precision = int(std::int8_t(in.U8()));
    const int digits = int(std::int8_t(in.U8()));
    (void)FormatFixed(v, precision, digits);
    (void)FormatNumber(v, digits);
    (void)FormatDateTime(pattern, v, fs);
    (void)FormatDateTime(in.Utf8(), in.Bool() ? in.F64() : 45000.0 + double(std::int32_t(in.U32())) / 86400.0, fs);
    return 0;
}
