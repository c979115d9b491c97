#include "AsciiExport.h"

#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"
#include "Format.h"
#include "Localizer.h"
#include "MeasuredQuantities.h"
#include "Prompts.h"
#include "StatisticValues.h"
#include "Tovek_DeviceIdentification.h"

#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Number cells. Built without QString: an export of 65,535 records with
// spectra has millions of cells.

// Decimal digits of |v|: 15 significant digits (the same base the
// formatting module uses, so 1.005 stays 1.005), value = 0.digits * 10^exp.
struct Digits {
    char d[24];
    int count = 0;
    int exponent = 0;
};

void ToDigits(double v, Digits& out)
{
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    const char* e = std::find(buf, res.ptr, 'e');
    out.count = 0;
    for (const char* p = buf; p < e; ++p)
        if (*p != '.') out.d[out.count++] = *p;
    int exp10 = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), res.ptr, exp10);
    out.exponent = exp10 + 1;
    while (out.count > 0 && out.d[out.count - 1] == '0') --out.count;
    if (out.count == 0) out.exponent = 0;
}

// Keeps `keep` leading digits, halves rounded away from zero.
void RoundTo(Digits& x, int keep)
{
    if (keep < 0) {
        x.count = 0;
        x.exponent = 0;
        return;
    }
    if (x.count <= keep) return;
    const bool up = x.d[keep] >= '5';
    x.count = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && x.d[i] == '9') --i;
        if (i < 0) {
            x.d[0] = '1';
            x.count = 1;
            ++x.exponent;
        } else {
            ++x.d[i];
            x.count = i + 1;
        }
    }
    while (x.count > 0 && x.d[x.count - 1] == '0') --x.count;
    if (x.count == 0) x.exponent = 0;
}

// Writers into a line buffer with room enough for the cell (checked by
// the caller): the record lines are the bulk of an export.
constexpr int MaxCellLength = 64;

char* PutInt(char* p, long long v)
{
    return std::to_chars(p, p + 24, v).ptr;
}

void AppendInt(std::string& out, long long v)
{
    char buf[24];
    out.append(buf, PutInt(buf, v));
}

// The locale's decimal separator as UTF-8 (one to three bytes).
struct DecimalSeparator {
    char bytes[4] = {'.'};
    int size = 1;
};

DecimalSeparator SeparatorOf(QChar c)
{
    DecimalSeparator sep;
    const QByteArray u8 = QString(c).toUtf8();
    if (u8.isEmpty() || u8.size() > 3) return sep;
    std::memcpy(sep.bytes, u8.constData(), std::size_t(u8.size()));
    sep.size = int(u8.size());
    return sep;
}

char* PutSeparator(char* p, const DecimalSeparator& sep)
{
    for (int i = 0; i < sep.size; ++i) *p++ = sep.bytes[i];
    return p;
}

char* PutFixed(char* p, double value, int precision, int digits, const DecimalSeparator& sep);

// ---------------------------------------------------------------------------
// Lines

constexpr const char* CRLF = "\r\n";
constexpr std::size_t FlushSize = 1 << 20;

class ExportWriter {
public:
    explicit ExportWriter(const QString& fileName) : m_file(fileName) { m_buf.reserve(FlushSize + 4096); }

    bool Open() { return m_file.open(QIODevice::WriteOnly); }

    std::string& Buffer() { return m_buf; }
    void Line(const std::string& s)
    {
        m_buf += s;
        m_buf += CRLF;
    }
    void Line(const QString& s) { Line(s.toStdString()); }
    void EndLine()
    {
        m_buf += CRLF;
        if (m_buf.size() >= FlushSize) Flush();
    }
    void Flush()
    {
        if (m_ok && !m_buf.empty())
            m_ok = m_file.write(m_buf.data(), qint64(m_buf.size())) == qint64(m_buf.size());
        m_buf.clear();
    }
    bool Commit()
    {
        Flush();
        if (!m_ok) {
            m_error = m_file.errorString();
            m_file.cancelWriting();
            m_file.commit();  // discards the temporary file
            return false;
        }
        if (!m_file.commit()) {
            m_error = m_file.errorString();
            return false;
        }
        return true;
    }
    QString ErrorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }
    bool Ok() const { return m_ok; }

private:
    QSaveFile m_file;
    std::string m_buf;
    bool m_ok = true;
    QString m_error;
};

std::string U8(const QString& s)
{
    return s.toStdString();
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A label joined with a number format and " %s": translated as one text.
QString Joined(const char* label, const std::string& numberFormat)
{
    return Tr(QString::fromUtf8(label) + Q(numberFormat) + QStringLiteral(" %s"));
}

// A results line whose number is a marker: its translated label (up to and
// with the tab) and "-".
QString DashLine(const QString& translated)
{
    const qsizetype tab = translated.indexOf(QLatin1Char('\t'));
    return (tab < 0 ? translated : translated.left(tab + 1)) + QStringLiteral("-");
}

// samples: the records of the total; a total without any has no results.
QString ValueLine(const char* label, const std::string& numberFormat, double value, const std::string& unit,
                  Integer samples)
{
    const QString format = Joined(label, numberFormat);
    if (!StatisticValue(samples, value)) return DashLine(format);
    return Format(format, {value, unit});
}

QString ErrorLine(double error, Integer samples)
{
    const QString format = Tr("Error:\t%.0n %%");
    if (!StatisticValue(samples, error)) return DashLine(format);
    return Format(format, {error});
}

void WriteHeader(ExportWriter& w, const QString& sourceFileName, const QString& comment,
                 const TIntegralData& total, const TMeasurementData& data)
{
    w.Line(Tr("Comment:"));
    w.Line(comment);
    w.Line(std::string());
    w.Line(Format(Tr("Data exported from \"%s\""), {sourceFileName}));
    w.Line(std::string());
    w.Line(GetDeviceName(data.Header.DeviceFamily, data.Header.DeviceType));
    w.Line(Format(Tr("Serial Number:\t%u"), {unsigned(static_cast<std::uint32_t>(data.Header.DeviceNumber))}));
    w.Line(Format(Tr("Start Test:\t%s"), {total.StartTestString}));
    w.Line(Format(Tr("End Test:\t%s"), {total.EndTestString}));
    w.Line(Format(Tr("Sample Time:\t%.1n h"), {double(total.TotalSampleTime) / 60.0}));
    w.Line(Format(Tr("Data Records:\t%u"), {unsigned(static_cast<std::uint32_t>(total.NumberOfSamples))}));
    w.Line(std::string());
    w.Line(Tr("Results"));
}

// The results block: one block per measured radon quantity, as the
// quantity table words it.
void WriteResults(ExportWriter& w, const TIntegralData& t, const TSensorValidityMatrix& validity)
{
    const TPhysicalUnits& u = t.RelatedUnitSettings;
    const auto& flag = validity.FValidityArray;
    const Integer n = t.NumberOfSamples;
    auto valid = [&flag](int meta) {
        const int v = MeasuredQuantity(meta).ValidityIndex;
        return v >= 0 && v < int(flag.size()) && flag[std::size_t(v)];
    };
    for (const TMeasuredQuantity& q : MeasuredQuantities()) {
        const TQuantityOutput& o = q.Output;
        if (*o.AverageLine == 0 || !valid(q.MetaIndex)) continue;
        if (o.InsideBlockOf >= 0 && !valid(o.InsideBlockOf)) continue;
        auto stat = [&t](TStatField f) { return f ? t.*f : -1.0; };
        const Real error = stat(q.AverageError);
        // An error of exactly -1 marks a value below the detection limit.
        const bool below = o.AverageLimitMark && error == -1.0;
        const std::string prefix = below ? "< " : "";
        w.Line(std::string());
        w.Line(ValueLine(o.AverageLine, prefix + ValueFormatText(q, u), stat(q.Average), UnitText(q, u), n));
        if (o.ErrorLine) w.Line(below ? Tr("Error:\t") : ErrorLine(error, n));
        if (*o.ExposureLine)
            w.Line(ValueLine(o.ExposureLine, prefix + u.ExpFormatString, stat(q.Exposure), ExposureUnitText(q, u), n));
        if (*o.DoseLine && stat(q.Dose) > 0)
            w.Line(ValueLine(o.DoseLine, u.DoseFormatString, stat(q.Dose), u.DoseUnitString, n));
    }
}

void WriteSumSpectrum(ExportWriter& w, const TWearixSpectrum& sum)
{
    // Size comes from files and instruments: never beyond the 60 channels.
    const int size = std::clamp<Integer>(sum.Size, 0, WearixSpectrumChannels);
    w.Line(std::string());
    w.Line(Tr("Sum Spectrum"));
    std::string& b = w.Buffer();
    b += U8(Tr("Channel"));
    for (int i = 1; i <= size; ++i) {
        b += '\t';
        AppendInt(b, i);
    }
    w.EndLine();
    b += U8(Tr("Counts"));
    for (int i = 0; i < size; ++i) {
        b += '\t';
        AppendInt(b, sum.Channels[std::size_t(i)]);
    }
    w.EndLine();
}

// The record columns in the order the export writes them (the climate
// columns in the order of the instrument's display).
constexpr int ColumnOrder[] = {miRadon,       miRadonFast, miThoron,   miRadonEEC, miRadonPAEC, miThoronPAEC,
                               miTemperature, miHumidity,  miPressure, miCO2,      miMovement};

// One record column of a measured quantity.
struct Column {
    const TMeasuredQuantity* q = nullptr;
    enum Kind { ValueAndError, ValueWithLimit, Value, Count } kind = Value;
    int precision = 0;
    int decimals = 0;
};

// Which columns the records carry, and their decimals.
struct Columns {
    std::vector<Column> quantities;
    int roiCount = 0;
    bool spectrum = false;
};

Columns ColumnsOf(const TMeasurementData& data)
{
    Columns c;
    for (int meta : ColumnOrder) {
        const TMeasuredQuantity& q = MeasuredQuantity(meta);
        if (!QuantityValid(q, data)) continue;
        Column col;
        col.q = &q;
        col.kind = q.Kind == TQuantityKind::Band ? Column::Count
                   : q.RadonValue ? (q.Output.LimitMark ? Column::ValueWithLimit : Column::ValueAndError)
                                  : Column::Value;
        col.precision = q.Output.ColumnPrecision;
        col.decimals = ColumnDecimals(q, data.RelatedUnitSettings);
        c.quantities.push_back(col);
    }
    c.roiCount = std::clamp<int>(data.SensorValidityMatrix.NumberOfValidROI, 0, int(std::tuple_size_v<TCountSums>));
    c.spectrum = data.SensorValidityMatrix.IntervalSpectrumValid;
    return c;
}

void WriteColumnHeadings(ExportWriter& w, const Columns& c, const TPhysicalUnits& u)
{
    std::string names = U8(Tr("Time"));
    std::string units;
    auto add = [&](const QString& name, const std::string& unit) {
        names += '\t';
        names += U8(name);
        units += '\t';
        units += unit;
    };
    const QString error = Tr("Error");
    for (const Column& col : c.quantities) {
        add(Tr(col.q->Output.Column), UnitText(*col.q, u));
        if (col.kind == Column::ValueAndError || col.kind == Column::ValueWithLimit) add(error, "%");
    }
    const QString roi = Tr("ROI");
    const std::string cts = U8(Tr("cts"));
    for (int k = 1; k <= c.roiCount; ++k) add(roi + QString::number(k), cts);
    if (c.spectrum) {
        add(Tr("Channel"), std::string());
        for (int ch = 1; ch <= 38; ++ch) add(QString::number(ch), cts);
    }
    w.Line(names);
    w.Line(units);
}

void WriteRecord(ExportWriter& w, const TMeasurementRecord& r, const TPlxSpectrum& spectrum, const Columns& c,
                 const DecimalSeparator& dec, int currentYear)
{
    // Time, at most 12 values, 6 regions, an empty cell and 38 channels.
    char line[80 * MaxCellLength];
    char* p = line;
    const std::string time = AsciiTimeText(r.SampleTimeStamp, currentYear);
    p = std::copy(time.begin(), time.end(), p);
    auto value = [&](double x, int prec, int d) {
        *p++ = '\t';
        p = PutFixed(p, x, prec, d, dec);
    };
    for (const Column& col : c.quantities) {
        switch (col.kind) {
        case Column::ValueAndError: {
            // A value of -1 ("no value") leaves both cells empty; the error
            // of a value stands as computed, -1 included, so a reader of the
            // file sees that no error could be given.
            const double x = col.q->Value(r), err = col.q->Error(r);
            *p++ = '\t';
            if (x != -1.0) p = PutFixed(p, x, col.precision, col.decimals, dec);
            *p++ = '\t';
            if (x != -1.0) p = PutFixed(p, err, 3, 0, dec);
            break;
        }
        case Column::ValueWithLimit: {
            // A value with an error of its own, or "< value" and an empty
            // error cell when it lies below the detection limit.
            const double x = col.q->Value(r), err = col.q->Error(r);
            *p++ = '\t';
            if (x == -1.0) {
                *p++ = '\t';
            } else if (err > 0) {
                p = PutFixed(p, x, col.precision, col.decimals, dec);
                value(err, 3, 0);
            } else {
                *p++ = '<';
                *p++ = ' ';
                p = PutFixed(p, x, col.precision, col.decimals, dec);
                *p++ = '\t';
            }
            break;
        }
        case Column::Value: value(col.q->Value(r), col.precision, col.decimals); break;
        case Column::Count:
            // The movement column counts the invalid sub-intervals.
            *p++ = '\t';
            p = PutInt(p, r.InvalidIntervals);
            break;
        }
    }
    for (int k = 0; k < c.roiCount; ++k) {
        *p++ = '\t';
        p = PutInt(p, r.CountSums[std::size_t(k)]);
    }
    if (c.spectrum) {
        *p++ = '\t';
        for (Integer ch : spectrum) {
            *p++ = '\t';
            p = PutInt(p, ch);
        }
    }
    w.Buffer().append(line, p);
    w.EndLine();
}

void ReportFailure(const QString& fileName, const QString& reason)
{
    GetPrompts().MessageDlg(Format(Tr("The text export could not be written to \"%s\".\n%s"), {fileName, reason}),
                            TMsgDlgType::mtError, mbOK);
}

}  // namespace

TdmAsciiExport::TdmAsciiExport(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmAsciiExport"));
}

TdmAsciiExport::~TdmAsciiExport() = default;

namespace {

// The formatting module's text for what the fast path does not cover
// (exponent notation, NAN, INF); short by construction.
char* PutModuleFixed(char* p, double value, int precision, int digits)
{
    const std::string s = FormatFixed(value, precision, digits).toStdString();
    const std::size_t n = std::min<std::size_t>(s.size(), MaxCellLength - 4);
    return std::copy(s.begin(), s.begin() + std::ptrdiff_t(n), p);
}

constexpr std::uint64_t Pow10[] = {1ull,
                                   10ull,
                                   100ull,
                                   1000ull,
                                   10000ull,
                                   100000ull,
                                   1000000ull,
                                   10000000ull,
                                   100000000ull,
                                   1000000000ull,
                                   10000000000ull,
                                   100000000000ull,
                                   1000000000000ull,
                                   10000000000000ull,
                                   100000000000000ull,
                                   1000000000000000ull,
                                   10000000000000000ull,
                                   100000000000000000ull,
                                   1000000000000000000ull};

// The common case in plain arithmetic: value * 10^digits rounded to a whole
// number. It gives the same text as the digit route below unless the value
// lies within the 15-digit noise of a half (then nullptr: take the digit
// route), or the significant digits or exponent notation come into play.
char* PutFixedQuick(char* p, double value, int precision, int digits, const DecimalSeparator& sep)
{
    if (digits > 9) return nullptr;
    const double y = std::fabs(value) * double(Pow10[digits]);
    if (!(y < 1e15)) return nullptr;
    const double whole = std::floor(y);
    const double frac = y - whole;
    if (std::fabs(frac - 0.5) <= 1e-13 * std::max(y, 1.0)) return nullptr;
    const std::uint64_t r = std::uint64_t(whole) + (frac > 0.5 ? 1u : 0u);
    if (r >= Pow10[precision]) return nullptr;
    if (std::signbit(value) && r != 0) *p++ = '-';
    p = std::to_chars(p, p + 24, r / Pow10[digits]).ptr;
    if (digits > 0) {
        p = PutSeparator(p, sep);
        std::uint64_t rest = r % Pow10[digits];
        for (int k = digits - 1; k >= 0; --k) {
            p[k] = char('0' + rest % 10);
            rest /= 10;
        }
        p += digits;
    }
    return p;
}

char* PutFixed(char* p, double value, int precision, int digits, const DecimalSeparator& sep)
{
    if (!std::isfinite(value)) return PutModuleFixed(p, value, precision, digits);
    // Beyond these the cell could outgrow its room; no measured value comes close.
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    if (char* q = PutFixedQuick(p, value, precision, digits, sep)) return q;
    Digits x;
    ToDigits(value, x);
    {
        Digits rounded = x;
        RoundTo(rounded, precision);
        // Too many integer digits for the precision: exponent notation.
        if (rounded.exponent > precision) return PutModuleFixed(p, value, precision, digits);
    }
    RoundTo(x, std::min(precision, x.exponent + digits));
    if (std::signbit(value) && x.count > 0) *p++ = '-';
    if (x.exponent <= 0) {
        *p++ = '0';
    } else {
        for (int k = 0; k < x.exponent; ++k) *p++ = k < x.count ? x.d[k] : '0';
    }
    if (digits > 0) {
        p = PutSeparator(p, sep);
        for (int k = 0; k < digits; ++k) {
            const int i = x.exponent + k;
            *p++ = (i >= 0 && i < x.count) ? x.d[i] : '0';
        }
    }
    return p;
}

}  // namespace

void AppendFixed(std::string& out, double value, int precision, int digits, QChar decimalSeparator)
{
    char buf[MaxCellLength];
    out.append(buf, PutFixed(buf, value, precision, digits, SeparatorOf(decimalSeparator)));
}

std::string AsciiFixed(double value, int precision, int digits, QChar decimalSeparator)
{
    std::string s;
    AppendFixed(s, value, precision, digits, decimalSeparator);
    return s;
}

std::string AsciiTimeText(const TRealTime& t, int currentYear)
{
    if (t.Min > 59 || t.Hour > 23 || t.Day < 1 || t.Day > 31 || t.Month < 1 || t.Month > 12 ||
        int(t.Year) > currentYear + 1)
        return "invalid";
    const int year = t.Year < 2000 ? t.Year + 2000 : t.Year;
    if (t.Day > DateUtils::DaysInMonth(year, t.Month)) {
        // A day beyond the month's end carries into the next month.
        return RealTimeToText(3, 2, t);
    }
    char buf[24];
    auto two = [](char* p, int v) {
        p[0] = char('0' + v / 10);
        p[1] = char('0' + v % 10);
    };
    buf[0] = char('0' + year / 1000);
    buf[1] = char('0' + year / 100 % 10);
    two(buf + 2, year % 100);
    buf[4] = '-';
    two(buf + 5, t.Month);
    buf[7] = '-';
    two(buf + 8, t.Day);
    buf[10] = ' ';
    two(buf + 11, t.Hour);
    buf[13] = ':';
    two(buf + 14, t.Min);
    std::memcpy(buf + 16, ":00", 3);
    return std::string(buf, 19);
}

bool WriteAsciiExport(const QString& FileName, const QString& SourceFileName, const QString& Comment,
                      const TIntegralData& TotalIntegral, const TMeasurementData& MeasurementData)
{
    if (!MeasurementData.Valid) return false;

    ExportWriter w(FileName);
    if (!w.Open()) {
        ReportFailure(FileName, w.ErrorString());
        return false;
    }

    WriteHeader(w, SourceFileName, Comment, TotalIntegral, MeasurementData);
    WriteResults(w, TotalIntegral, MeasurementData.SensorValidityMatrix);
    if (MeasurementData.SensorValidityMatrix.SpectrumValid) WriteSumSpectrum(w, TotalIntegral.SumSpectrum);
    w.Line(std::string());

    const Columns columns = ColumnsOf(MeasurementData);
    WriteColumnHeadings(w, columns, MeasurementData.RelatedUnitSettings);

    // A total without records (both indices at the no-record value) gets
    // the headings and no record lines; the range never reaches beyond the
    // records at hand.
    const std::size_t count = MeasurementData.Data.size();
    const int left = TotalIntegral.LeftIndex;
    const int right = std::min<int>(TotalIntegral.RightIndex, int(count) - 1);
    if (TotalIntegral.LeftIndex != NoRecordIndex && left <= right) {
        const DecimalSeparator dec = SeparatorOf(GetFormatSettings().DecimalSeparator);
        int currentYear, m, d;
        DateUtils::DecodeDate(DateUtils::Now(), currentYear, m, d);
        for (int i = left; i <= right && w.Ok(); ++i)
            WriteRecord(w, MeasurementData.Data[std::size_t(i)], MeasurementData.RecordSpectrum(std::size_t(i)),
                        columns, dec, currentYear);
    }

    if (!w.Commit()) {
        ReportFailure(FileName, w.ErrorString());
        return false;
    }
    return true;
}
