/*
 * Formats numbers and date-times with a printf-like pattern language and a date pattern language
 * under a set of locale settings. The settings are built from the system locale on first use and
 * kept in a mutex-guarded global until replaced, and every formatter also has an overload taking
 * explicit settings. Numbers pass through a Decimal of at most 15 significant digits, rounded half
 * away from zero, then laid out in fixed, exponent or general form. Date patterns expand
 * recursively with a depth cap and a length cap, and bad directives show BadSpec instead of
 * failing. Parse helpers accept only plain ASCII digits, and QtTimePattern rewrites a time pattern
 * into Qt's syntax.
 */
#include "Format.h"

#include "DateUtils.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace {

// Widths and precisions come from (possibly translated) patterns; a typo such
// as "%99999999d" must not allocate gigabytes.
constexpr int MaxWidth = 1024;
// Longest date-time text: settings patterns that name each other ("c",
// "t", "ddddd") may nest only a few levels, but each level can repeat the
// next one hundreds of times; without a cap a 255-character pattern grows
// into billions of characters.
constexpr int MaxDateText = 4096;
// Upper bound for decimals and significant digits in every number form.
constexpr int MaxFloatDigits = 18;
// The mark written for a directive that cannot be served, a date-time out of range, or date text
// cut short.
const QString BadSpec = QStringLiteral("[?]");

// ---------------------------------------------------------------------------
// Settings

QString DelphiFromQtPattern(const QString& qt)
{
    // Qt: d M y h H m s z AP/ap, quotes '...'. Ours: d m y h n s z am/pm.
    QString out;
    // Maps Qt field letters to ours: "dd.MM.yyyy" becomes "dd.mm.yyyy" and "HH:mm" becomes
    // "hh:nn".
    for (int i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        if (c == QLatin1Char('\'')) {
            const int end = qt.indexOf(QLatin1Char('\''), i + 1);
            const int stop = end < 0 ? int(qt.size()) : end;
            // An unterminated quote takes the rest of the pattern as text.
            out += QLatin1Char('"') + qt.mid(i + 1, stop - i - 1) + QLatin1Char('"');
            i = stop;
        } else if (c == QLatin1Char('M')) {
            out += QLatin1Char('m');
        } else if (c == QLatin1Char('m')) {
            out += QLatin1Char('n');
        } else if (c == QLatin1Char('H')) {
            out += QLatin1Char('h');
        } else if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            // "AP" or "ap" consumes both letters; a lone "a" also gives am/pm.
            const bool two = i + 1 < qt.size() && (qt[i + 1] == QLatin1Char('P') || qt[i + 1] == QLatin1Char('p'));
            out += QStringLiteral("am/pm");
            if (two) ++i;
        } else if (c == QLatin1Char('t')) {
            // time zone: not shown
        } else {
            // Letters both languages share (d, y, h, s, z) and separators pass through unchanged.
            out += c;
        }
    }
    // Trimming removes the space left by a dropped time-zone field.
    return out.trimmed();
}

FormatSettings SystemFormatSettings() { return FormatSettingsOf(QLocale::system()); }

}  // namespace

FormatSettings FormatSettingsOf(const QLocale& loc)
{
    FormatSettings fs;
    // Only the first character of each separator is kept.
    if (!loc.decimalPoint().isEmpty()) fs.DecimalSeparator = loc.decimalPoint().at(0);
    if (!loc.groupSeparator().isEmpty()) fs.ThousandSeparator = loc.groupSeparator().at(0);
    // When the locale gives one character for both, the thousands separator becomes the other of
    // ',' and '.'; with both ',' it becomes '.'.
    if (fs.ThousandSeparator == fs.DecimalSeparator)
        fs.ThousandSeparator = fs.DecimalSeparator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    if (loc.language() == QLocale::C) return fs;  // keep the program's own defaults

    const QString shortDate = DelphiFromQtPattern(loc.dateFormat(QLocale::ShortFormat));
    if (!shortDate.isEmpty()) {
        fs.ShortDateFormat = shortDate;
        // The first character that is neither letter nor quote is the date separator: "dd.mm.yyyy"
        // gives '.'.
        for (QChar c : shortDate)
            if (!c.isLetter() && c != QLatin1Char('"')) {
                fs.DateSeparator = c;
                break;
            }
    }
    const QString longDate = DelphiFromQtPattern(loc.dateFormat(QLocale::LongFormat));
    if (!longDate.isEmpty()) fs.LongDateFormat = longDate;
    const QString longTime = DelphiFromQtPattern(loc.timeFormat(QLocale::LongFormat));
    if (!longTime.isEmpty()) fs.LongTimeFormat = longTime;
    const QString shortTime = DelphiFromQtPattern(loc.timeFormat(QLocale::ShortFormat));
    if (!shortTime.isEmpty()) {
        fs.ShortTimeFormat = shortTime;
        for (QChar c : shortTime)
            if (!c.isLetter() && c != QLatin1Char('"') && !c.isSpace()) {
                fs.TimeSeparator = c;
                break;
            }
    }
    if (!loc.amText().isEmpty()) fs.TimeAMString = loc.amText();
    if (!loc.pmText().isEmpty()) fs.TimePMString = loc.pmText();
    fs.CurrencyString = loc.currencySymbol();
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames[m - 1] = loc.monthName(m, QLocale::ShortFormat);
        fs.LongMonthNames[m - 1] = loc.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        // Our index 0 is Sunday, which is Qt's 7; 1 to 6 coincide.
        const int qtDay = d == 0 ? 7 : d;  // Qt counts Monday = 1 .. Sunday = 7
        fs.ShortDayNames[d] = loc.dayName(qtDay, QLocale::ShortFormat);
        fs.LongDayNames[d] = loc.dayName(qtDay, QLocale::LongFormat);
    }
    return fs;
}

namespace {

QMutex g_settingsMutex;
// Empty until GetFormatSettings or SetFormatSettings fills it; read and written only under
// g_settingsMutex.
std::optional<FormatSettings> g_settings;

// ---------------------------------------------------------------------------
// Decimal digits of a double, as the texts have always shown them: 15
// significant digits first (so 1.005 is "1.005", not 1.00499999...), then
// halves rounded away from zero at the wanted place.

struct Decimal {
    bool negative = false;
    std::string digits;  // no leading or trailing zeros; empty for zero
    int exponent = 0;    // value = 0.digits * 10^exponent
};

Decimal ToDecimal(double v)
{
    Decimal d;
    d.negative = std::signbit(v);
    v = std::fabs(v);
    if (v == 0) return d;
    // "d.dddddddddddddde+XX"
    const QByteArray e = QByteArray::number(v, 'e', 14);
    const int ePos = e.indexOf('e');
    std::string digits;
    for (int i = 0; i < ePos; ++i)
        if (e[i] != '.') digits.push_back(e[i]);
    // Plus one because the value is read as 0.digits: 1.005 is 0.1005 × 10^1.
    d.exponent = e.mid(ePos + 1).toInt() + 1;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    d.digits = digits;
    return d;
}

// Keeps `count` leading digits, rounding halves away from zero.
void RoundDigits(Decimal& d, int count)
{
    // A negative count rounds at a place above every digit, so the value is zero: 0.06 with no
    // decimals has count -1.
    if (count < 0) {
        d.digits.clear();
        return;
    }
    if (int(d.digits.size()) <= count) return;
    // Only the first dropped digit decides; the sign is kept apart, so negative halves also round
    // away from zero.
    const bool up = d.digits[std::size_t(count)] >= '5';
    d.digits.resize(std::size_t(count));
    if (up) {
        // Carries through nines: "995" kept to 2 digits becomes "100", trailing zeros then go and
        // the exponent rises by one.
        int i = count - 1;
        while (i >= 0 && d.digits[std::size_t(i)] == '9') {
            d.digits[std::size_t(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[std::size_t(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    // Zero is always empty digits with exponent 0, whatever was rounded away.
    if (d.digits.empty()) d.exponent = 0;
}

char DigitAt(const Decimal& d, int i)
{
    // Positions outside the digits read as '0', so callers can pad both sides by index.
    return i >= 0 && i < int(d.digits.size()) ? d.digits[std::size_t(i)] : '0';
}

QString NonFinite(double v)
{
    if (std::isnan(v)) return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// "-ddd.ddd" with `decimals` decimals; thousands grouped when `group` is set.
QString FixedDecimalText(Decimal d, int decimals, const FormatSettings& fs, bool group)
{
    decimals = std::clamp(decimals, 0, MaxFloatDigits);
    // Keeps exponent + decimals digits: 1234.567 (exponent 4) with 2 decimals keeps 6 digits,
    // giving 1234.57.
    RoundDigits(d, d.exponent + decimals);
    QString out;
    // No sign once the value rounded to zero: -0.001 with 2 decimals shows "0.00".
    if (d.negative && !d.digits.empty()) out += QLatin1Char('-');
    // At least one integer digit, so values below 1 start with "0".
    const int intDigits = std::max(d.exponent, 1);
    for (int k = 0; k < intDigits; ++k) {
        out += QLatin1Char(d.exponent > 0 ? DigitAt(d, k) : '0');
        const int left = intDigits - k - 1;
        // left counts the integer digits still to come; 1234567 gives "1,234,567" with ',' as
        // separator.
        if (group && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
    }
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        // With a negative exponent the leading indexes fall before the digits: 0.05 (digits "5",
        // exponent -1) gives "0.05".
        for (int k = 0; k < decimals; ++k) out += QLatin1Char(DigitAt(d, d.exponent + k));
    }
    return out;
}

QString FixedText(double v, int decimals, const FormatSettings& fs, bool group)
{
    if (!std::isfinite(v)) return NonFinite(v);
    return FixedDecimalText(ToDecimal(v), decimals, fs, group);
}

QString ExponentPart(int exp, bool alwaysSign, int minDigits)
{
    QString out = QStringLiteral("E");
    if (exp < 0)
        out += QLatin1Char('-');
    else if (alwaysSign)
        out += QLatin1Char('+');
    // Exponent 5 with alwaysSign and three digits gives "E+005".
    out += QString::number(std::abs(exp)).rightJustified(minDigits, QLatin1Char('0'));
    return out;
}

// "-d.dddE+xxx": `precision` significant digits; trailing zeros kept when
// `keepZeros`.
QString ExponentText(double v, int precision, bool keepZeros, bool alwaysSign, int minExpDigits,
                     const FormatSettings& fs)
{
    if (!std::isfinite(v)) return NonFinite(v);
    precision = std::clamp(precision, 1, MaxFloatDigits);
    Decimal d = ToDecimal(v);
    RoundDigits(d, precision);
    QString out;
    if (d.negative && !d.digits.empty()) out += QLatin1Char('-');
    out += QLatin1Char(DigitAt(d, 0));
    // keepZeros pads to exactly `precision` digits; otherwise only the remaining significant
    // digits show.
    const int shown = keepZeros ? precision : int(d.digits.size());
    if (shown > 1) {
        out += fs.DecimalSeparator;
        for (int k = 1; k < shown; ++k) out += QLatin1Char(DigitAt(d, k));
    }
    // Minus one for the d.ddd form: 1234.5 at precision 3 gives digits "123", exponent 4, hence
    // "1.23E+003" for %e.
    out += ExponentPart(d.digits.empty() ? 0 : d.exponent - 1, alwaysSign, minExpDigits);
    return out;
}

// Shortest text of at most `precision` significant digits: fixed while the
// value is at least 0.00001 and its integer part fits the precision,
// exponent form otherwise.
QString GeneralText(double v, int precision, const FormatSettings& fs)
{
    if (!std::isfinite(v)) return NonFinite(v);
    precision = std::clamp(precision, 1, MaxFloatDigits);
    Decimal d = ToDecimal(v);
    RoundDigits(d, precision);
    // A value that rounds to zero shows "0" without a sign.
    if (d.digits.empty()) return QStringLiteral("0");
    // 1e20 at precision 15 has exponent 21 and takes exponent form; 0.00001 has exponent -4 and
    // stays fixed, 0.000001 has -5 and does not.
    if (d.exponent > precision || d.exponent < -4)
        return ExponentText(v, precision, false, false, 0, fs);
    QString out;
    if (d.negative) out += QLatin1Char('-');
    if (d.exponent <= 0) {
        out += QLatin1Char('0');
    } else {
        for (int k = 0; k < d.exponent; ++k) out += QLatin1Char(DigitAt(d, k));
    }
    if (int(d.digits.size()) > d.exponent) {
        out += fs.DecimalSeparator;
        for (int k = d.exponent; k < int(d.digits.size()); ++k) out += QLatin1Char(DigitAt(d, k));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Format

struct Directive {
    bool leftAlign = false;
    // -1 means no width was given.
    int width = -1;
    // -1 means no precision was given.
    int precision = -1;
    QChar type;
};

QString Pad(const QString& s, const Directive& directive)
{
    // Width only pads; longer text is never cut.
    if (directive.width <= s.size()) return s;
    return directive.leftAlign ? s.leftJustified(directive.width) : s.rightJustified(directive.width);
}

std::optional<std::int64_t> AsInt(const FormatArg& a)
{
    // Only whole-number arguments; a double is never accepted where %d expects an integer.
    if (const auto* i = std::get_if<std::int64_t>(&a.value())) return *i;
    return std::nullopt;
}

std::optional<double> AsFloat(const FormatArg& a)
{
    if (const auto* d = std::get_if<double>(&a.value())) return *d;
    // Whole numbers are welcome where a fraction is expected ("%.1f" of a count).
    if (const auto* i = std::get_if<std::int64_t>(&a.value())) return double(*i);
    return std::nullopt;
}

QString IntegerText(std::int64_t v, const Directive& directive, bool asUnsigned, bool hex)
{
    QString digits;
    bool negative = false;
    if (hex || asUnsigned) {
        // Negative 32-bit values show as their 32-bit pattern, as they always did.
        std::uint64_t u = (v < 0 && v >= INT32_MIN) ? std::uint64_t(std::uint32_t(std::int32_t(v)))
                                                    : std::uint64_t(v);
        digits = QString::number(u, hex ? 16 : 10).toUpper();
    } else {
        negative = v < 0;
        // Negating through uint64 keeps INT64_MIN from overflowing.
        digits = QString::number(v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v));
    }
    // Precision pads with zeros before the sign is added: %.5d of -42 gives "-00042".
    if (directive.precision > digits.size())
        digits = digits.rightJustified(std::min(directive.precision, MaxWidth), QLatin1Char('0'));
    return negative ? QLatin1Char('-') + digits : digits;
}

// Converts one argument; nullopt when it does not fit the conversion.
std::optional<QString> Convert(const Directive& directive, const FormatArg& arg, const FormatSettings& fs)
{
    // Conversion letters are read without case, so %D works like %d.
    switch (directive.type.toLower().unicode()) {
    case 'd': {
        auto v = AsInt(arg);
        if (!v) return std::nullopt;
        return IntegerText(*v, directive, false, false);
    }
    case 'u': {
        auto v = AsInt(arg);
        if (!v) return std::nullopt;
        return IntegerText(*v, directive, true, false);
    }
    case 'x': {
        auto v = AsInt(arg);
        if (!v) return std::nullopt;
        return IntegerText(*v, directive, false, true);
    }
    case 's': {
        const auto* s = std::get_if<QString>(&arg.value());
        if (!s) return std::nullopt;
        // Precision cuts a string: %.3s of "abcdef" gives "abc".
        return directive.precision >= 0 ? s->left(directive.precision) : *s;
    }
    case 'f': {
        auto v = AsFloat(arg);
        if (!v) return std::nullopt;
        // Two decimals when no precision is given.
        return FixedText(*v, directive.precision < 0 ? 2 : directive.precision, fs, false);
    }
    case 'n': {
        auto v = AsFloat(arg);
        if (!v) return std::nullopt;
        return FixedText(*v, directive.precision < 0 ? 2 : directive.precision, fs, true);
    }
    case 'm': {
        auto v = AsFloat(arg);
        if (!v) return std::nullopt;
        QString t = FixedText(*v, directive.precision < 0 ? 2 : directive.precision, fs, true);
        // The currency symbol follows after a space, and is left out when the settings have none.
        if (!fs.CurrencyString.isEmpty()) t += QLatin1Char(' ') + fs.CurrencyString;
        return t;
    }
    case 'e': {
        auto v = AsFloat(arg);
        if (!v) return std::nullopt;
        // 15 significant digits by default, the exponent always signed and at least three digits
        // long.
        return ExponentText(*v, directive.precision < 0 ? 15 : directive.precision, true, true, 3, fs);
    }
    case 'g': {
        auto v = AsFloat(arg);
        if (!v) return std::nullopt;
        return GeneralText(*v, directive.precision < 0 ? 15 : directive.precision, fs);
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

const FormatSettings& GetFormatSettings()
{
    QMutexLocker lock(&g_settingsMutex);
    // Built from the system locale on the first call only; later calls return the stored value
    // until SetFormatSettings replaces it.
    if (!g_settings) g_settings = SystemFormatSettings();
    return *g_settings;
}

void SetFormatSettings(const FormatSettings& fs)
{
    QMutexLocker lock(&g_settingsMutex);
    g_settings = fs;
}

FormatSettings InvariantFormatSettings()
{
    // Default-constructed settings, independent of the system locale.
    return FormatSettings{};
}

QString Format(const QString& pattern, std::initializer_list<FormatArg> args)
{
    return Format(pattern, args, GetFormatSettings());
}

// Each directive is [index:][-][width][.precision]type, where index, width and precision may be
// '*'. next is the argument cursor: a served or failed directive moves it by one and an index sets
// it. Format("%1:s %0:s %s", {"a", "b"}) gives "b a b".
QString Format(const QString& pattern, std::initializer_list<FormatArg> args, const FormatSettings& fs)
{
    const FormatArg* argv = args.begin();
    const int argc = int(args.size());
    int next = 0;
    QString out;
    out.reserve(pattern.size() + 16);
    const int n = int(pattern.size());
    int i = 0;
    while (i < n) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < n && pattern[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        Directive directive;
        bool bad = false;
        // Reads digits or '*' (the next argument, a whole number).
        auto readNumber = [&](int& value) -> bool {
            // '*' takes the next argument as a whole number, clamped to ±1024.
            if (i < n && pattern[i] == QLatin1Char('*')) {
                ++i;
                // An index taken from an argument may point anywhere.
                if (next < 0 || next >= argc) return false;
                auto v = AsInt(argv[next++]);
                if (!v) return false;
                value = int(std::clamp<std::int64_t>(*v, -MaxWidth, MaxWidth));
                return true;
            }
            if (i >= n || !pattern[i].isDigit()) return false;
            std::int64_t v = 0;
            while (i < n && pattern[i].isDigit()) {
                // Saturates at 1,000,000 so a long digit run cannot overflow; widths are capped
                // later.
                v = std::min<std::int64_t>(v * 10 + pattern[i].digitValue(), 1'000'000);
                ++i;
            }
            value = int(v);
            return true;
        };
        // The first number read may be an index or a width, decided by a following ':'.
        int number = -1;
        if (i < n && (pattern[i].isDigit() || pattern[i] == QLatin1Char('*'))) {
            if (!readNumber(number)) bad = true;
            // A ':' makes the number an index; a width may still follow.
            if (!bad && i < n && pattern[i] == QLatin1Char(':')) {
                ++i;
                next = number;  // argument index
                number = -1;
            }
        }
        // '-' is read only while no width has been taken.
        if (!bad && number < 0 && i < n && pattern[i] == QLatin1Char('-')) {
            directive.leftAlign = true;
            ++i;
        }
        // Reads the width after an index or a '-'.
        if (!bad && number < 0 && i < n && (pattern[i].isDigit() || pattern[i] == QLatin1Char('*'))) {
            if (!readNumber(number)) bad = true;
        }
        // A negative width from '*' leaves the width unset.
        if (number >= 0) directive.width = std::min(number, MaxWidth);
        if (!bad && i < n && pattern[i] == QLatin1Char('.')) {
            ++i;
            int p = -1;
            if (!readNumber(p)) bad = true;
            // A negative precision from '*' means no precision.
            directive.precision = p < 0 ? -1 : p;
        }
        // The pattern ended inside a directive: one mark, and formatting stops.
        if (i >= n) {
            out += BadSpec;
            break;
        }
        directive.type = pattern[i++];
        // A bad number or a type that is not a letter goes straight to the mark.
        if (!bad && directive.type.isLetter()) {
            if (next >= 0 && next < argc) {
                if (auto text = Convert(directive, argv[next], fs)) {
                    ++next;
                    out += Pad(*text, directive);
                    continue;
                }
            }
        }
        // Unknown conversion, missing or mistyped argument.
        out += BadSpec;
        // A failed directive still uses up its argument, so the ones after it keep their pairing:
        // "%d %s" with {"x", "y"} gives "[?] y".
        if (next >= 0 && next < argc) ++next;
    }
    return out;
}

std::string FormatU8(const std::string& pattern, std::initializer_list<FormatArg> args)
{
    // Round-trips through QString as UTF-8.
    return Format(QString::fromStdString(pattern), args).toStdString();
}

QString FormatNumber(double value, int decimals)
{
    // Thousands are grouped, unlike %f.
    return FixedText(value, decimals, GetFormatSettings(), true);
}

QString FormatFixed(double value, int precision, int digits)
{
    if (!std::isfinite(value)) return NonFinite(value);
    const FormatSettings& fs = GetFormatSettings();
    precision = std::clamp(precision, 1, MaxFloatDigits);
    const Decimal exact = ToDecimal(value);
    Decimal d = exact;
    // This rounded copy only decides the form: 123456 at precision 5 rounds to exponent 6, so it
    // shows as 1.2346E+05.
    RoundDigits(d, precision);
    // More integer digits than the precision holds: exponent notation.
    if (d.exponent > precision) return ExponentText(value, precision, false, true, 2, fs);
    // Rounded once, at whichever comes first: the last significant digit or
    // the last decimal. So 1234.56 with (5, 2) reads 1234.60, and 126556.47
    // with (7, 0) reads 126556 (no second rounding of 126556.5).
    d = exact;
    RoundDigits(d, std::min(precision, exact.exponent + std::clamp(digits, 0, MaxFloatDigits)));
    return FixedDecimalText(d, digits, fs, false);
}

// ---------------------------------------------------------------------------
// Date-time patterns

namespace {

struct DateParts {
    // dayOfWeek indexes the day-name lists, Sunday first.
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0, dayOfWeek = 0;  // 0 = Sunday
    bool hasTime = false;
};

bool StartsWithCI(const QString& s, int pos, const char* what)
{
    // A view, not a copy: this runs for every character of a pattern.
    if (pos < 0 || pos > s.size()) return false;
    // Letters are matched without case, so "AM/PM" and "am/pm" both match.
    return QStringView(s).sliced(pos).startsWith(QLatin1StringView(what), Qt::CaseInsensitive);
}

// Whether an am/pm marker follows somewhere after `pos` (then hours are 12-hour).
bool TwelveHourAfter(const QString& p, int pos)
{
    // Quoted text is skipped, so a literal "am" inside quotes does not switch to 12-hour; an
    // unterminated quote hides the rest.
    bool quoted = false;
    QChar q;
    for (int i = pos; i < p.size(); ++i) {
        const QChar c = p[i];
        if (quoted) {
            if (c == q) quoted = false;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quoted = true;
            q = c;
            continue;
        }
        if (StartsWithCI(p, i, "am/pm") || StartsWithCI(p, i, "a/p") || StartsWithCI(p, i, "ampm")) return true;
    }
    return false;
}

// Runs of one letter choose a field and its form; "c", "ddddd", "dddddd", "t" and "tt" expand
// settings patterns one level deeper, and past depth 3 only the mark is written.
void AppendDate(QString& out, const QString& p, const DateParts& dp, const FormatSettings& fs, int depth)
{
    // Too long: the text ends with one mark, whatever is left to expand.
    auto tooLong = [&] {
        // Once the text reaches MaxDateText, the mark is appended once and every level stops
        // expanding.
        if (out.size() < MaxDateText) return false;
        if (!out.endsWith(BadSpec)) out += BadSpec;
        return true;
    };
    if (depth > 3) {
        out += BadSpec;
        return;
    }
    if (tooLong()) return;
    const int n = int(p.size());
    QChar lastToken;
    int i = 0;
    auto count = [&](QChar c) {
        // Length of the run of this letter from i, in any case: "yyyy" gives 4.
        int k = 0;
        while (i + k < n && p[i + k].toUpper() == c) ++k;
        return k;
    };
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    while (i < n) {
        if (tooLong()) return;
        const QChar c = p[i];
        const QChar token = c.toUpper();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = p.indexOf(c, i + 1);
            // An unterminated quote copies the rest as text and ends with the mark.
            if (end < 0) {
                out += p.mid(i + 1);
                out += BadSpec;
                return;
            }
            out += p.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // '/' and ':' stand for the settings' date and time separators.
        if (c == QLatin1Char('/')) {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == QLatin1Char(':')) {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (token == QLatin1Char('A')) {
            const bool pm = dp.hour >= 12;
            if (StartsWithCI(p, i, "am/pm")) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 5;
            } else if (StartsWithCI(p, i, "a/p")) {
                // "a/p" copies a letter from the pattern itself, 'a' before noon and the letter
                // after the slash from noon on, keeping its case: "A/P" at 15:00 shows "P".
                const QString t = pm ? p.mid(i + 2, 1) : p.mid(i, 1);
                out += t;
                i += 3;
            } else if (StartsWithCI(p, i, "ampm")) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                // An 'a' outside a marker is plain text.
                out += c;
                ++i;
            }
            continue;
        }
        // Letters outside ASCII and every non-letter are copied as text.
        if (!c.isLetter() || c.unicode() > 127) {
            out += c;
            ++i;
            continue;
        }
        switch (token.unicode()) {
        case 'Y': {
            const int k = count(token);
            // One or two y give the last two digits, more give four: year 123 shows "23" or
            // "0123".
            out += k <= 2 ? two(dp.year % 100) : QString::number(dp.year).rightJustified(4, QLatin1Char('0'));
            i += k;
            break;
        }
        case 'M': {
            const int k = count(token);
            // Right after an hour, "m" or "mm" is minutes; separators do not reset lastToken, so
            // "hh:mm" works.
            if (lastToken == QLatin1Char('H') && k <= 2) {
                out += k == 1 ? QString::number(dp.min) : two(dp.min);
            } else if (k == 1) {
                out += QString::number(dp.month);
            } else if (k == 2) {
                out += two(dp.month);
            } else if (k == 3) {
                out += fs.ShortMonthNames.value(dp.month - 1);
            } else {
                out += fs.LongMonthNames.value(dp.month - 1);
            }
            i += k;
            break;
        }
        case 'D': {
            const int k = count(token);
            if (k == 1)
                out += QString::number(dp.day);
            else if (k == 2)
                out += two(dp.day);
            else if (k == 3)
                out += fs.ShortDayNames.value(dp.dayOfWeek);
            else if (k == 4)
                out += fs.LongDayNames.value(dp.dayOfWeek);
            else if (k == 5)
                AppendDate(out, fs.ShortDateFormat, dp, fs, depth + 1);
            else
                AppendDate(out, fs.LongDateFormat, dp, fs, depth + 1);
            i += k;
            break;
        }
        case 'H': {
            const int k = count(token);
            int h = dp.hour;
            // 12-hour only when an am/pm marker follows later in this pattern: hour 0 shows 12 and
            // hour 13 shows 1.
            if (TwelveHourAfter(p, i + k)) {
                h %= 12;
                if (h == 0) h = 12;
            }
            out += k == 1 ? QString::number(h) : two(h);
            i += k;
            break;
        }
        case 'N': {
            const int k = count(token);
            out += k == 1 ? QString::number(dp.min) : two(dp.min);
            i += k;
            break;
        }
        case 'S': {
            const int k = count(token);
            out += k == 1 ? QString::number(dp.sec) : two(dp.sec);
            i += k;
            break;
        }
        case 'Z': {
            const int k = count(token);
            // "zz" and longer pad the milliseconds to three digits.
            out += k == 1 ? QString::number(dp.msec) : QString::number(dp.msec).rightJustified(3, QLatin1Char('0'));
            i += k;
            break;
        }
        case 'T': {
            const int k = count(token);
            AppendDate(out, k == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dp, fs, depth + 1);
            i += k;
            break;
        }
        case 'C': {
            // "c" consumes one letter, so "cc" shows the date-time twice.
            ++i;
            AppendDate(out, fs.ShortDateFormat, dp, fs, depth + 1);
            // The long time is added only when the time of day is not midnight.
            if (dp.hasTime) {
                out += QLatin1Char(' ');
                AppendDate(out, fs.LongTimeFormat, dp, fs, depth + 1);
            }
            break;
        }
        default:
            out += c;
            ++i;
            continue;
        }
        // Only letter tokens update lastToken; quotes, separators and markers leave it alone.
        lastToken = token;
    }
}

}  // namespace

QString FormatDateTime(const QString& pattern, double dateTime)
{
    return FormatDateTime(pattern, dateTime, GetFormatSettings());
}

QString FormatDateTime(const QString& pattern, double dateTime, const FormatSettings& fs)
{
    // Beyond year 9999 (or not a number) there is no date to show.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 2958466.0) return BadSpec;
    DateParts dp;
    DateUtils::DecodeDateTime(dateTime, dp.year, dp.month, dp.day, dp.hour, dp.min, dp.sec, dp.msec);
    const std::int64_t days = DateUtils::DaysFromCivil(dp.year, dp.month, dp.day);
    // 1899-12-30 was a Saturday.
    dp.dayOfWeek = int(((days + 6) % 7 + 7) % 7);
    // Midnight counts as no time, so "c" then shows the date alone.
    dp.hasTime = dp.hour != 0 || dp.min != 0 || dp.sec != 0 || dp.msec != 0;
    QString out;
    // An empty pattern shows the date and, when there is one, the time.
    AppendDate(out, pattern.isEmpty() ? QStringLiteral("c") : pattern, dp, fs, 0);
    return out;
}

std::optional<std::int64_t> ParseWholeNumber(const QString& text)
{
    const QString t = text.trimmed();
    // One leading sign is allowed.
    const qsizetype first = !t.isEmpty() && (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) ? 1 : 0;
    // Empty text or a sign alone is refused.
    if (first == t.size()) return std::nullopt;
    // Only ASCII digits: no group separators, no other scripts' digits.
    for (qsizetype k = first; k < t.size(); ++k)
        if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    // toLongLong refuses values beyond 64 bits, which then give nullopt.
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

std::optional<long long> WholeNumberInRange(const QString& text, long long minimum, long long maximum)
{
    const auto v = ParseWholeNumber(text);
    // Both bounds are inclusive.
    if (!v || *v < minimum || *v > maximum) return std::nullopt;
    return *v;
}

// Accepts the given separator or '.', once, and rebuilds the text with '.': "-1,5" with ',' gives
// -1.5, while "1.234,5" is refused at its second separator.
std::optional<double> ParsePlainDecimal(const QString& text, QChar separator)
{
    const QString t = text.trimmed();
    const qsizetype first = !t.isEmpty() && (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) ? 1 : 0;
    QString plain = t.left(first);
    int digits = 0;
    bool seenSeparator = false;
    for (qsizetype k = first; k < t.size(); ++k) {
        const QChar c = t[k];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            plain += c;
            ++digits;
        } else if ((c == separator || c == QLatin1Char('.')) && !seenSeparator) {
            plain += QLatin1Char('.');
            seenSeparator = true;
        } else {
            return std::nullopt;
        }
    }
    // Text without a digit, such as "." or "+", is refused.
    if (digits == 0) return std::nullopt;
    bool ok = false;
    const double v = plain.toDouble(&ok);
    // A value too large for a double is refused.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString QtTimePattern(const QString& pattern, const FormatSettings& fs)
{
    // 12-hour when a marker appears anywhere in the pattern, not only after the hour.
    const bool twelve = TwelveHourAfter(pattern, 0);
    QString out;
    QString literal;  // pending text that Qt must not read as a field
    const auto flushLiteral = [&] {
        if (literal.isEmpty()) return;
        // Qt writes a quote inside quoted text as two quotes.
        out += QLatin1Char('\'') + QString(literal).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        literal.clear();
    };
    const auto field = [&](const QString& f) {
        flushLiteral();
        out += f;
    };
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = pattern.indexOf(c, i + 1);
            const int stop = end < 0 ? int(pattern.size()) : end;
            literal += pattern.mid(i + 1, stop - i - 1);
            i = stop;
        } else if (StartsWithCI(pattern, i, "am/pm") || StartsWithCI(pattern, i, "ampm") ||
                   StartsWithCI(pattern, i, "a/p")) {
            // The locale's marker, as the program's own texts show it.
            field(QStringLiteral("AP"));
            // Skips the rest of the marker; the loop's ++i takes the last character.
            i += StartsWithCI(pattern, i, "am/pm") ? 4 : (StartsWithCI(pattern, i, "ampm") ? 3 : 2);
        } else if (lc == QLatin1Char('h') || lc == QLatin1Char('n') || lc == QLatin1Char('m') ||
                   lc == QLatin1Char('s') || lc == QLatin1Char('z')) {
            int n = 1;
            while (i + n < pattern.size() && pattern[i + n].toLower() == lc) ++n;
            i += n - 1;
            QChar q = lc;
            // Our "n" and "m" both become Qt's minutes "m"; "h" becomes "H" unless there is a
            // marker.
            if (lc == QLatin1Char('h')) q = twelve ? QLatin1Char('h') : QLatin1Char('H');
            else if (lc == QLatin1Char('n')) q = QLatin1Char('m');
            // Widths cap at 2 and milliseconds always use 3: "hhh" gives "HH", "z" gives "zzz".
            const int width = lc == QLatin1Char('z') ? 3 : std::min(n, 2);
            field(QString(width, q));
        } else if (c == QLatin1Char(':')) {
            literal += fs.TimeSeparator;
        } else if (c.isLetter()) {
            // Any other letter is text here, never one of Qt's fields.
            literal += c;
        } else {
            literal += c;
        }
    }
    flushLiteral();
    // An empty result falls back to "HH:mm:ss".
    return out.isEmpty() ? QStringLiteral("HH:mm:ss") : out;
}
