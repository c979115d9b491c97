// Every translatable text written in the sources as Tr("...") or TrU8("...")
// must be in the installed catalogue, translated for every culture, and each
// translation must keep the source's Format placeholders in the same order
// (a reordered or lost "%d" shows a wrong value or "[?]" to the user).

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Each entry holds the decoded text of one translatable call and its place, the shown path and the
// line of the Tr or TrU8 word. Only the first place of a text is kept for the report.
struct Found {
    QString text;
    QString where;  // file:line
};

// Reads one C++ string literal starting at s[i] == '"' (after any prefix);
// returns the decoded UTF-8 bytes and moves i past it.
QByteArray ReadLiteral(const QByteArray& s, qsizetype& i)
{
    QByteArray out;
    ++i;  // opening quote
    // Stops at the first quote that no backslash escapes. A backslash that is the last byte of the
    // file is copied as it is.
    while (i < s.size() && s[i] != '"') {
        char c = s[i++];
        if (c != '\\' || i >= s.size()) {
            out += c;
            continue;
        }
        c = s[i++];
        switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        // Reads at most two hex digits, so "\x41" gives 'A'. With no digits at all, a zero byte is
        // added.
        case 'x': {
            int v = 0, k = 0;
            while (i < s.size() && k < 2 && isxdigit(static_cast<unsigned char>(s[i]))) {
                v = v * 16 + QByteArray(1, s[i]).toInt(nullptr, 16);
                ++i;
                ++k;
            }
            out += char(v);
            break;
        }
        default: out += c; break;  // \" \\ \'
        }
    }
    // On an unterminated literal this moves i one past the end of the buffer, which also ends the
    // caller's scan loop.
    ++i;  // closing quote
    return out;
}

// The translatable literals of one source file, comments skipped.
std::vector<Found> ScanFile(const QString& path, const QString& shown)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray s = f.readAll();
    struct Token {
        enum Kind { Ident, Literal, Punct } kind;
        QByteArray text;
        int line;
    };
    std::vector<Token> tokens;
    int line = 1;
    qsizetype i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            // An unterminated block comment runs to the end of the file. Its newlines are counted
            // so that later tokens keep their right line numbers.
            const qsizetype end = s.indexOf("*/", i + 2);
            const qsizetype stop = end < 0 ? s.size() : end + 2;
            line += int(s.mid(i, stop - i).count('\n'));
            i = stop;
        } else if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"') {
            // Raw string: R"delim( ... )delim" — never a translatable literal here.
            const qsizetype open = s.indexOf('(', i);
            // The closing delimiter is built from the text between R" and the opening parenthesis,
            // so R"x(...)x" ends at )x".
            const QByteArray delim = ")" + s.mid(i + 2, open - i - 2) + "\"";
            const qsizetype end = s.indexOf(delim, open);
            const qsizetype stop = end < 0 ? s.size() : end + delim.size();
            line += int(s.mid(i, stop - i).count('\n'));
            // The raw string is kept as punctuation, so a Tr( directly before it is not followed
            // by a Literal token and is not collected.
            tokens.push_back({Token::Punct, "R", line});
            i = stop;
        } else if (c == '"') {
            const int at = line;
            tokens.push_back({Token::Literal, ReadLiteral(s, i), at});
        } else if (c == '\'') {
            // Character literals are skipped whole, so the quote in '"' never starts a string. A
            // backslash skips two bytes, so '\'' is handled too.
            ++i;
            while (i < s.size() && s[i] != '\'') i += s[i] == '\\' ? 2 : 1;
            ++i;
            tokens.push_back({Token::Punct, "'", line});
        } else if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const qsizetype start = i;
            while (i < s.size() && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
            QByteArray word = s.mid(start, i - start);
            // u8"..." and friends are literals with a prefix.
            if (i < s.size() && s[i] == '"' && (word == "u8" || word == "L" || word == "u" || word == "U")) continue;
            tokens.push_back({Token::Ident, word, line});
        } else if (isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else {
            tokens.push_back({Token::Punct, QByteArray(1, c), line});
            ++i;
        }
    }
    std::vector<Found> found;
    // A match needs at least four tokens: the name, "(", one literal and ")".
    for (std::size_t k = 0; k + 3 < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.kind != Token::Ident || (t.text != "Tr" && t.text != "TrU8")) continue;
        if (k > 0 && tokens[k - 1].kind == Token::Punct && tokens[k - 1].text == ".") continue;  // a member named Tr
        // The first argument must be a literal, so a call such as Tr(name) is not collected.
        if (tokens[k + 1].text != "(" || tokens[k + 2].kind != Token::Literal) continue;
        QByteArray text;
        std::size_t j = k + 2;
        while (j < tokens.size() && tokens[j].kind == Token::Literal) text += tokens[j++].text;
        // Only a call whose literals are directly followed by ")" is recorded. Tr("a", n) and
        // Tr("a" + x) are left out.
        if (j < tokens.size() && tokens[j].kind == Token::Punct && tokens[j].text == ")")
            found.push_back({QString::fromUtf8(text), shown + ":" + QString::number(t.line)});
    }
    return found;
}

// Format placeholders in order: "%d", "%.1n", "%1:s", "%-5s", "%%", and
// QString::arg's "%1".
QStringList Placeholders(const QString& text)
{
    // "%%" is tried first. The second branch takes an optional index such as "1:", a "-", a width
    // and a precision (each digits or *) and a letter. The last branch catches a bare "%2" for
    // QString::arg.
    static const QRegularExpression re(QStringLiteral(R"(%%|%(?:\d+:)?-?(?:\d+|\*)?(?:\.(?:\d+|\*))?[a-zA-Z]|%\d+)"));
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();) out << it.next().captured(0);
    return out;
}

// The test file mixes line and block comments, a member call, a name argument, a raw string and a
// u8 prefix. Only the four real literals may come back, in source order.
TEST(Catalogue, ScannerFindsLiteralsAndSkipsComments)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.cpp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("// Tr(\"in a comment\")\n"
            "/* Tr(\"in a block\") */ auto a = Tr(\"First\");\n"
            "auto b = TrU8(\"Two \" \"parts %d\");\n"
            "auto c = Tr(name); auto d = obj.Tr(\"member\");\n"
            "auto e = Tr(\"Quote \\\" and\\n \\x41\");\n"
            "auto r = R\"(Tr(\"raw\"))\"; auto g = Tr(u8\"µSv\");\n");
    f.close();
    QStringList texts;
    for (const auto& x : ScanFile(path, "x.cpp")) texts << x.text;
    // The escapes are decoded, so \x41 shows up as 'A' and \n as a real newline.
    EXPECT_EQ(texts, QStringList({"First", "Two parts %d", "Quote \" and\n A", "µSv"}));
    EXPECT_EQ(Placeholders("%s, SN: %d %.1n %1:s %-5d %% %2"), QStringList({"%s", "%d", "%.1n", "%1:s", "%-5d", "%%", "%2"}));
}

TEST(Catalogue, EveryTranslatableTextIsTranslatedWithItsPlaceholders)
{
    // The catalogue is JSON read from the build's binary directory. A file that is missing stops
    // this test with a message.
    QFile cat(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n"));
    ASSERT_TRUE(cat.open(QIODevice::ReadOnly)) << "catalogue missing: " << cat.fileName().toStdString();
    const QJsonObject root = QJsonDocument::fromJson(cat.readAll()).object();
    QStringList cultures;
    for (const auto& c : root.value("cultures").toArray()) cultures << c.toObject().value("name").toString();
    ASSERT_FALSE(cultures.isEmpty());
    // Relies on the first entry of "cultures" holding the source texts. Its translations are never
    // checked.
    cultures.removeFirst();  // English: the source texts themselves
    const QJsonObject texts = root.value("texts").toObject();

    const QString srcDir = QStringLiteral(CVX_TEST_SOURCE_DIR "/../src");
    // emplace keeps the first place of a text that occurs several times, so each text is reported
    // once. The map orders the report by text.
    std::map<QString, QString> wanted;  // text -> first place
    // Every .cpp and .h file under src is scanned, with subdirectories.
    QDirIterator it(srcDir, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        for (const auto& x : ScanFile(path, QDir(srcDir).relativeFilePath(path))) wanted.emplace(x.text, x.where);
    }

    QStringList missing, badPlaceholders;
    for (const auto& [text, where] : wanted) {
        // A text that is absent from "texts" gives an empty object, so it is reported as missing
        // for every culture.
        const QJsonObject tr = texts.value(text).toObject();
        for (const QString& culture : cultures) {
            const QString t = tr.value(culture).toString();
            if (t.isEmpty()) {
                missing << QStringLiteral("  [%1] \"%2\"  (%3)").arg(culture, text, where);
            } else if (Placeholders(t) != Placeholders(text)) {
                badPlaceholders << QStringLiteral("  [%1] \"%2\" -> \"%3\"  (%4)").arg(culture, text, t, where);
            }
        }
    }
    // All problems are collected first and then shown in one message, so a single run lists every
    // gap.
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " translations missing:\n"
                                   << missing.join('\n').toStdString();
    EXPECT_TRUE(badPlaceholders.isEmpty()) << "placeholders changed:\n" << badPlaceholders.join('\n').toStdString();
}

}  // namespace
