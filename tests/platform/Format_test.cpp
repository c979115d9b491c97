#include "Format.h"

#include "DateUtils.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTime>

#include <cmath>
#include <utility>
#include <limits>
#include <optional>

namespace {

// A fixed German-style setting so texts never depend on the machine.
FormatSettings German()
{
    FormatSettings fs;
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    return fs;
}

class FormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = GetFormatSettings();
        SetFormatSettings(InvariantFormatSettings());
    }
    void TearDown() override { SetFormatSettings(m_saved); }

private:
    FormatSettings m_saved;
};

struct FormatCase {
    const char* pattern;
    std::vector<FormatArg> args;
    const char* expected;
};

QString Apply(const char* pattern, const std::vector<FormatArg>& a, const FormatSettings& fs)
{
    // Format takes an initializer_list; spread the vector by size.
    const QString p = QString::fromUtf8(pattern);
    switch (a.size()) {
    case 0: return Format(p, {}, fs);
    case 1: return Format(p, {a[0]}, fs);
    case 2: return Format(p, {a[0], a[1]}, fs);
    case 3: return Format(p, {a[0], a[1], a[2]}, fs);
    case 4: return Format(p, {a[0], a[1], a[2], a[3]}, fs);
    default: return Format(p, {a[0], a[1], a[2], a[3], a[4]}, fs);
    }
}

TEST_F(FormatTest, ConversionsWidthsAndPrecisions)
{
    const std::vector<FormatCase> cases = {
        {"%s, SN: %d", {"Pellix", 1234}, "Pellix, SN: 1234"},
        {"%s %d", {"Record", 0}, "Record 0"},
        {"[%5d]", {42}, "[   42]"},
        {"[%-5d]", {42}, "[42   ]"},
        {"[%.4d]", {-42}, "[-0042]"},
        {"%u", {-1}, "4294967295"},
        {"%.4x%.4x", {0x407, 0x4e4}, "040704E4"},
        {"%x", {255}, "FF"},
        {"%.2f", {2.675}, "2.68"},       // shown as written, not as the nearest binary value
        {"%.2f", {1.005}, "1.01"},
        {"%.1f", {-0.04}, "0.0"},         // a rounded zero has no sign
        {"%f", {3}, "3.00"},              // a whole number where a fraction is expected
        {"%.0f", {0.5}, "1"},
        {"%.1n", {1234567.25}, "1,234,567.3"},
        {"%.0n", {-999.5}, "-1,000"},
        {"%n", {0.0}, "0.00"},
        {"%.3n", {0.0005}, "0.001"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {-0.000123456}, "-1.23E-004"},
        {"%g", {1234.5}, "1234.5"},
        {"%g", {1e20}, "1E20"},
        {"%g", {0.00001}, "0.00001"},
        {"%g", {0.000001}, "1E-6"},
        {"%g", {0.0001}, "0.0001"},
        {"%8.3s|", {"abcdef"}, "     abc|"},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"%*d|%-*.*f", {4, 7, 6, 1, 2.25}, "   7|2.3   "},
        {"100%%", {}, "100%"},
        {"%.1f %s", {std::numeric_limits<double>::infinity(), "x"}, "INF x"},
        {"%m", {12.5}, "12.50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Apply(c.pattern, c.args, InvariantFormatSettings()), QString::fromUtf8(c.expected)) << c.pattern;
}

TEST_F(FormatTest, MalformedPatternsShowAPlaceholder)
{
    const std::vector<FormatCase> cases = {
        {"%d items", {}, "[?] items"},              // missing argument
        {"%d", {"text"}, "[?]"},                     // mistyped argument
        {"%s", {12}, "[?]"},
        {"%q and %s", {"a", "b"}, "[?] and b"},      // unknown conversion skips its argument
        {"ends with %", {1}, "ends with [?]"},
        {"%5", {1}, "[?]"},
        {"%.", {1}, "[?]"},
        {"%9:d", {1}, "[?]"},                        // index beyond the arguments
        {"%*d", {"w", 1}, "[?]"},                    // width argument of the wrong type
        // Indices taken from an argument: before or beyond the list, then a
        // width read through that index.
        {"%*:*d", {-3, 1}, "[?]"},
        {"%*:*d|%d", {-1024, 7}, "[?]|[?]"},
        {"%*:*d", {5, 1}, "[?]"},
        {"%*:s %s", {1, "a"}, "a [?]"},
        {"50% off", {}, "50[?]off"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Apply(c.pattern, c.args, InvariantFormatSettings()), QString::fromUtf8(c.expected)) << c.pattern;
    // A huge width from a damaged translation is capped, not allocated.
    EXPECT_LE(Format(QStringLiteral("%999999999d"), {1}).size(), 1024);
}

TEST_F(FormatTest, SettingsGiveTheSeparators)
{
    EXPECT_EQ(Format(QStringLiteral("%.2n / %.1f"), {1234.5, 0.25}, German()), QStringLiteral("1.234,50 / 0,3"));
    SetFormatSettings(German());
    EXPECT_EQ(FormatNumber(-1234567.891, 1), QStringLiteral("-1.234.567,9"));
    EXPECT_EQ(FormatFixed(12.345, 7, 2), QStringLiteral("12,35"));
    EXPECT_EQ(Format(QStringLiteral("%.1n"), {1000.0}), QStringLiteral("1.000,0"));
}

TEST_F(FormatTest, FixedFallsBackToExponentBeyondThePrecision)
{
    struct C {
        double v;
        int p, d;
        const char* expected;
    };
    const C cases[] = {
        {12.345, 7, 1, "12.3"},
        {0.0, 7, 3, "0.000"},
        {-3.25, 4, 1, "-3.3"},
        {1234567.0, 7, 0, "1234567"},
        {9999999.6, 7, 0, "1E+07"},   // rounds up into an eighth digit
        {1.2345e15, 7, 1, "1.2345E+15"},
        {-1.2345e15, 5, 1, "-1.2345E+15"},
        {123456.0, 4, 2, "1.235E+05"},
        {0.00012, 4, 1, "0.0"},       // small values stay fixed
        {1e300, 7, 3, "1E+300"},
        // Digits beyond the precision are rounded away before the decimals are filled.
        {1234.56, 5, 2, "1234.60"},
        {12.3456, 4, 3, "12.350"},
        {-0.98765, 2, 4, "-0.9900"},
        {126556.4708, 7, 0, "126556"},  // one rounding, not two
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.v, c.p, c.d), QString::fromUtf8(c.expected)) << c.v;
    EXPECT_EQ(FormatFixed(std::nan(""), 7, 1), QStringLiteral("NAN"));
}

TEST_F(FormatTest, DateTimePatterns)
{
    const double dt = DateUtils::EncodeDateTime(2024, 2, 29, 13, 5, 9, 7);
    const FormatSettings fs = InvariantFormatSettings();
    struct C {
        const char* pattern;
        const char* expected;
    };
    const C cases[] = {
        {"dd.mm.yyyy hh:nn", "29.02.2024 13:05"},
        {"yyyy'-'mm'-'dd'T'hh':'nn':'ss'.'zzz", "2024-02-29T13:05:09.007"},
        {"d/m/yy", "29.2.24"},
        {"hh:mm:ss", "13:05:09"},                 // mm after hh is minutes
        {"h:n:s.z", "13:5:9.7"},
        {"h:nn am/pm", "1:05 PM"},
        {"hh AMPM", "01 PM"},
        {"h A/P", "1 P"},
        {"ddd dddd mmm mmmm", "Thu Thursday Feb February"},
        {"\"Day\" d", "Day 29"},
        {"ddddd", "29.02.2024"},
        {"c", "29.02.2024 13:05:09"},
        {"", "29.02.2024 13:05:09"},
        {"'unclosed", "unclosed[?]"},
        {"YYYY-MM-DD", "2024-02-29"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), dt, fs), QString::fromUtf8(c.expected)) << c.pattern;
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), DateUtils::EncodeDate(2000, 1, 1), fs), QStringLiteral("01.01.2000"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn"), 0.99999999, fs), QStringLiteral("23:59"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd hh:nn"), 0.999999999, fs), QStringLiteral("31 00:00"));  // the next day
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy"), std::nan(""), fs), QStringLiteral("[?]"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy"), 1e12, fs), QStringLiteral("[?]"));
}

TEST_F(FormatTest, TimePatternsForTimeEditsShowWhatTheProgramsTextsShow)
{
    // The time edits show a pattern of the program's notation through Qt;
    // the text must be the one FormatDateTime gives, with nothing garbled.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    FormatSettings fs = InvariantFormatSettings();
    fs.TimeAMString = us.amText();
    fs.TimePMString = us.pmText();
    const std::pair<QTime, double> times[] = {{QTime(23, 5, 9), DateUtils::EncodeDateTime(2024, 2, 29, 23, 5, 9, 0)},
                                              {QTime(0, 5, 9), DateUtils::EncodeDateTime(2024, 2, 29, 0, 5, 9, 0)}};
    for (const char* pattern :
         {"hh:nn:ss", "h:nn:ss am/pm", "h:nn:ss AM/PM", "hh:nn ampm", "h:mm:ss", "hh.nn \"Uhr\"", "hh:nn 'h' s"}) {
        const QString p = QString::fromUtf8(pattern);
        const QString qt = QtTimePattern(p, fs);
        for (const auto& [time, t] : times)
            EXPECT_EQ(us.toString(time, qt), FormatDateTime(p, t, fs)) << pattern << " as " << qt.toStdString();
    }
    // Another separator comes from the settings.
    fs.TimeSeparator = QLatin1Char('.');
    EXPECT_EQ(QLocale::c().toString(QTime(9, 30), QtTimePattern(QStringLiteral("hh:nn"), fs)), "09.30");
}

TEST_F(FormatTest, SettingsThatReferToThemselvesDoNotRecurseForever)
{
    FormatSettings fs = InvariantFormatSettings();
    fs.ShortDateFormat = QStringLiteral("c");
    const QString text = FormatDateTime(QStringLiteral("c"), 1.5, fs);
    EXPECT_TRUE(text.contains(QStringLiteral("[?]"))) << text.toStdString();
}

TEST_F(FormatTest, SettingsThatRepeatEachOtherStayShort)
{
    // Found by fuzzing: a short date of 67 "C"s names itself and the time at
    // every step; four levels deep that was some 20 million expansions and
    // minutes of work. The text now ends at a few thousand characters.
    FormatSettings fs = InvariantFormatSettings();
    fs.ShortDateFormat = QString(67, QLatin1Char('C'));
    fs.LongTimeFormat = QStringLiteral("\u0092TA");
    const QString pattern = QStringLiteral("TTH\u00ac\u00b7GP\u00d8\u00a8\u00ab\u00b4T") + QString(32, QLatin1Char('C'));
    for (const double dt : {45000.25, 45000.0}) {
        const QString text = FormatDateTime(pattern, dt, fs);
        EXPECT_LE(text.size(), 4096 + 300);
        EXPECT_TRUE(text.endsWith(QStringLiteral("[?]"))) << text.right(40).toStdString();
    }
    // Ordinary patterns are far from the cap and keep their whole text.
    const QString one = FormatDateTime(QStringLiteral("C"), 1.5, InvariantFormatSettings());
    EXPECT_EQ(FormatDateTime(QString(60, QLatin1Char('C')), 1.5, InvariantFormatSettings()), one.repeated(60));
}

TEST_F(FormatTest, Utf8Form)
{
    EXPECT_EQ(FormatU8("%s µSv: %.3n", {"Dosis", 1.5}), "Dosis µSv: 1.500");
}

// The set-up windows' whole numbers: the same answer for every edit.
TEST(ParseWholeNumber, AcceptsSignedDigitsOnly)
{
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"60", 60},
        {"  180 ", 180},
        {"+7", 7},
        {"-12", -12},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},  // beyond 64 bits
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"1.5", std::nullopt},
        {"1,000", std::nullopt},
        {"1 000", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"12a", std::nullopt},
        {"--1", std::nullopt},
        {"\u0661\u0662", std::nullopt},  // Arabic-Indic digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseWholeNumber(QString::fromUtf8(c.text)), c.value);
    }
}

// Decimals in set-up edits: what the user sees is what is taken, so no
// exponent, no grouping and no second separator slips through as a number.
TEST(ParsePlainDecimal, AcceptsOneSeparatorAndNoExponent)
{
    const struct {
        const char* text;
        char separator;
        std::optional<double> value;
    } cases[] = {
        {"12.5", '.', 12.5},
        {" -0.25 ", '.', -0.25},
        {"+4", '.', 4.0},
        {".5", '.', 0.5},
        {"5.", '.', 5.0},
        {"1,5", ',', 1.5},
        {"1.5", ',', 1.5},  // the point is always understood
        {"1,5", '.', std::nullopt},
        {"1e2", '.', std::nullopt},
        {"1E2", '.', std::nullopt},
        {"1.2.3", '.', std::nullopt},
        {"1,000.5", ',', std::nullopt},
        {"inf", '.', std::nullopt},
        {"nan", '.', std::nullopt},
        {"abc", '.', std::nullopt},
        {"", '.', std::nullopt},
        {".", '.', std::nullopt},
        {"-", '.', std::nullopt},
        {"0x1p3", '.', std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " sep " + c.separator);
        EXPECT_EQ(ParsePlainDecimal(QString::fromUtf8(c.text), QLatin1Char(c.separator)), c.value);
    }
}

}  // namespace
