#pragma once
// Number and date-time texts in the forms the program has always shown:
// Delphi-style Format patterns (%s %d %u %n %.Nn %.Nf %x, widths), the
// "fixed (p, d)" number texts and date-time patterns such as
// "dd.mm.yyyy hh:nn". A malformed (for example badly translated) pattern
// never crashes: the result then carries a visible placeholder.

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>

struct FormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    // "%m" appends it after a blank when not empty.
    QString CurrencyString;
    // January first / Sunday first, as the date patterns "mmm", "mmmm",
    // "ddd" and "dddd" use them.
    QStringList ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QStringList LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    QStringList ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    QStringList LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
};

class QLocale;

// The settings a locale gives: separators, date and time patterns (in the
// program's notation), am/pm texts, month and day names. The C locale keeps
// the program's own patterns.
FormatSettings FormatSettingsOf(const QLocale& locale);
// A time pattern of the program's notation ("hh:nn:ss", "h:nn:ss am/pm")
// in Qt's (for time edits): 12-hour hours and an AM/PM marker where the
// pattern has one, the separator of `fs`, literal text quoted.
QString QtTimePattern(const QString& pattern, const FormatSettings& fs);

// The settings in force. Starts from the system locale; tests fix them with
// SetFormatSettings so expected texts do not depend on the machine.
const FormatSettings& GetFormatSettings();
void SetFormatSettings(const FormatSettings& fs);
// Settings of the invariant (C/English) form: '.' and ','.
FormatSettings InvariantFormatSettings();

class FormatArg {
public:
    FormatArg(int v) : m_v(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : m_v(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : m_v(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : m_v(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned long v) : m_v(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned long long v) : m_v(static_cast<std::int64_t>(v)) {}
    FormatArg(double v) : m_v(v) {}
    FormatArg(const QString& v) : m_v(v) {}
    FormatArg(const char* v) : m_v(QString::fromUtf8(v)) {}
    FormatArg(const std::string& v) : m_v(QString::fromStdString(v)) {}
    const std::variant<std::int64_t, double, QString>& value() const { return m_v; }

private:
    std::variant<std::int64_t, double, QString> m_v;
};

// Delphi Format. A pattern that does not fit its arguments (missing or
// mistyped argument, unknown conversion) gives the pattern with the bad
// specifier replaced by "[?]" instead of raising.
QString Format(const QString& pattern, std::initializer_list<FormatArg> args);
QString Format(const QString& pattern, std::initializer_list<FormatArg> args, const FormatSettings& fs);
// The same as UTF-8.
std::string FormatU8(const std::string& pattern, std::initializer_list<FormatArg> args);

// "%.Nn": N decimals with thousand separators.
QString FormatNumber(double value, int decimals);

// FloatToStrF(value, ffFixed, precision, digits): `digits` decimals, but
// exponent notation ("1.23E+15") when the integer part needs more than
// `precision` digits.
QString FormatFixed(double value, int precision, int digits);

// A whole number typed into an edit: blanks around it, an optional sign and
// decimal digits; anything else, or a number beyond 64 bits, gives none.
std::optional<std::int64_t> ParseWholeNumber(const QString& text);
// The same, and only when it lies from minimum to maximum.
std::optional<long long> WholeNumberInRange(const QString& text, long long minimum, long long maximum);
// A decimal typed into an edit: blanks around it, an optional sign, ASCII
// digits with at most one decimal separator (the given one or the point);
// no exponent, no group separators, no infinities. Anything else gives none.
std::optional<double> ParsePlainDecimal(const QString& text, QChar separator = QLatin1Char('.'));

// Date-time pattern: yyyy yy mm m dd d hh h nn n ss s zzz z, literal text in
// '...' or "...", "/" = date separator, ":" = time separator, "mm" after
// "hh" means minutes as in Delphi, "am/pm" supported.
QString FormatDateTime(const QString& pattern, double dateTime);
QString FormatDateTime(const QString& pattern, double dateTime, const FormatSettings& fs);
