/*
 * Fills a spreadsheet template, an Office Open XML zip package. Loading copies every archive
 * member into memory; Impl parses parts into pugixml documents on first use, and the public
 * methods find placeholder cells by their text and set values, styles, row heights and pictures. A
 * repeated block is begun on the rows holding row placeholders, copied by NextRepeat into a
 * pending document, filled by ReplaceInRepeat, put into the sheet by FlushRepeat, which moves
 * rows, formulas and anchors below, and closed by EndRepeat. SheetWriter streams appended sheets
 * into temporary files that Save wraps, registers and writes with every part into a new archive.
 */
#include "Workbook.h"

#include "Localizer.h"
#include "TempFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace {

// The worksheet namespace, written as the default namespace of each appended sheet.
constexpr const char* NsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The relationships namespace: declared for the "r" prefix in appended sheets, on the workbook
// when its sheets use no prefix, and for "cvxr" on a picture's blip that lacks an embed attribute.
constexpr const char* NsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Relationship types added or matched here; the sheet, styles and image ones are added by this
// code.
constexpr const char* RelWorksheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* RelStyles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* RelImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr const char* CtWorksheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* CtStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
// Template content types are rewritten to the workbook ones on load, and the macro-enabled type
// decides the saved extension.
constexpr const char* CtTemplateMain = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
constexpr const char* CtSheetMain = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr const char* CtTemplateMacroMain = "application/vnd.ms-excel.template.macroEnabled.main+xml";
constexpr const char* CtSheetMacroMain = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
// English Metric Units per screen pixel at 96 DPI: 914400 per inch divided by 96.
constexpr double EmuPerPx = 9525.0;
// One text line's height in points, used to estimate rows: three lines ask for 45 pt.
constexpr double DefaultLinePt = 15.0;
// The tallest row height, in points, that this code writes.
constexpr double MaxRowPt = 409.0;
// The sheet's bounds: ParseCellName rejects anything past them and row and column shifts clamp to
// them.
constexpr int MaxRow = 1048576;
constexpr int MaxCol = 16384;

// UTF-8 bytes of the text, for pugixml's char strings and for error messages.
std::string U8(const QString& s)
{
    return s.toStdString();
}

QString Q(const char* s)
{
    // Text from pugixml's UTF-8 strings.
    return QString::fromUtf8(s);
}

const char* Local(const char* name)
{
    // The name after its namespace prefix: "x:row" gives "row", and "row" stays as it is.
    const char* c = std::strchr(name, ':');
    return c ? c + 1 : name;
}

bool Is(const pugi::xml_node& n, const char* local)
{
    // Elements match by local name whatever prefix the part uses, so "x:c" and "c" are both cells.
    return n.type() == pugi::node_element && std::strcmp(Local(n.name()), local) == 0;
}

pugi::xml_node Child(const pugi::xml_node& p, const char* local)
{
    // A null node when nothing matches; pugixml's null nodes answer every query with empty
    // results, so a chain of lookups through missing elements stays null.
    for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling())
        if (Is(c, local)) return c;
    return {};
}

std::vector<pugi::xml_node> Children(const pugi::xml_node& p, const char* local)
{
    // A copy of the matches, so a caller may remove or insert siblings while it walks them.
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling())
        if (Is(c, local)) out.push_back(c);
    return out;
}

// An element name with the prefix its parent uses ("x:row" next to "x:sheetData").
std::string Named(const pugi::xml_node& like, const char* local)
{
    // New elements carry the parent's prefix, so they fall into the same namespace as their
    // siblings without a declaration of their own.
    const char* n = like.name();
    const char* c = std::strchr(n, ':');
    return c ? std::string(n, std::size_t(c - n + 1)) + local : std::string(local);
}

pugi::xml_attribute AttrLocal(const pugi::xml_node& n, const char* local)
{
    // Only prefixed attributes match: "r:id" is found for "id" whatever the prefix is called, a
    // plain "id" never is.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (std::strchr(a.name(), ':') && std::strcmp(Local(a.name()), local) == 0) return a;
    return {};
}

pugi::xml_attribute EnsureAttr(pugi::xml_node n, const char* name)
{
    // An existing attribute is reused, so setting a value never adds a second attribute of that
    // name.
    pugi::xml_attribute a = n.attribute(name);
    return a ? a : n.append_attribute(name);
}

// What one cell may hold; spreadsheet programs call a workbook with a longer
// text damaged.
constexpr qsizetype MaxCellChars = 32767;

// Text for XML: no characters XML 1.0 forbids, line breaks as LF (the break
// a cell shows; a CR would appear as a stray character), at most
// MaxCellChars, never ending in half a character.
QString CleanText(const QString& s)
{
    // "a\r\nb\rc" gives "a\nb\nc": a CR before an LF is dropped, a lone CR becomes an LF, and
    // other control characters except tab are left out.
    QString out;
    out.reserve(std::min(s.size(), MaxCellChars));
    // The limit is checked on the output, so left-out characters do not count against it.
    for (qsizetype i = 0; i < s.size() && out.size() < MaxCellChars; ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\r')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('\n')) continue;
            out += QLatin1Char('\n');
        } else if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n')) {
            continue;
        } else if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
            continue;
        } else {
            out += c;
        }
    }
    // A cut at the limit can split a surrogate pair; its high half is dropped.
    if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
    return out;
}

void AppendEscaped(std::string& out, const QString& text)
{
    // Escaped byte by byte, which works for UTF-8 because no byte of a multi-byte sequence is
    // below 0x80. Suits element text and double-quoted attribute values; apostrophes stay as they
    // are.
    const QByteArray u = CleanText(text).toUtf8();
    for (char c : u) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

void AppendNumber(std::string& out, double v)
{
    // std::to_chars writes the shortest text that reads back to the same double, with a point in
    // any locale: 0.1 gives "0.1", 1e21 gives "1e+21". 64 characters hold any double.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, std::size_t(r.ptr - buf));
}

QByteArray NumberText(double v)
{
    std::string s;
    AppendNumber(s, v);
    return QByteArray::fromStdString(s);
}

// "xl/worksheets/../media/x.png" -> "xl/media/x.png"
QString NormalizePath(const QString& path)
{
    // Most names are normal already (no empty, "." or ".." step): no copy.
    bool normal = true;
    // tokenize keeps empty steps, so a leading slash or a "//" also marks the path for rewriting.
    for (const QStringView step : QStringView(path).tokenize(QLatin1Char('/')))
        if (step.isEmpty() || step == u"." || step == u"..") {
            normal = false;
            break;
        }
    if (normal) return path;
    // "/xl/./a/../b.xml" gives "xl/b.xml": the leading slash goes with the empty steps.
    QStringList out;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".")) continue;
        if (part == QStringLiteral("..")) {
            // A ".." at the package root is dropped instead of leaving the package.
            if (!out.isEmpty()) out.removeLast();
            continue;
        }
        out << part;
    }
    return out.join(QLatin1Char('/'));
}

QString DirOf(const QString& part)
{
    // "xl/workbook.xml" gives "xl"; a name without a slash gives an empty folder.
    const qsizetype i = part.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? QString() : part.left(i);
}

QString ResolveTarget(const QString& sourcePart, const QString& target)
{
    // A leading slash means the package root; NormalizePath then drops the slash.
    if (target.startsWith(QLatin1Char('/'))) return NormalizePath(target);
    const QString dir = DirOf(sourcePart);
    // Relative targets start at the source part's folder: "xl/worksheets/sheet1.xml" with
    // "../drawings/drawing1.xml" gives "xl/drawings/drawing1.xml". The empty source part, for the
    // package's own relationships, takes the target as it is.
    return NormalizePath(dir.isEmpty() ? target : dir + QLatin1Char('/') + target);
}

QString RelsPartOf(const QString& part)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty part gives "_rels/.rels".
    const QString dir = DirOf(part);
    const QString file = part.mid(dir.isEmpty() ? 0 : dir.size() + 1);
    return (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("_rels/") + file +
           QStringLiteral(".rels");
}

// Relative target from one part's folder to another part.
QString RelativeTarget(const QString& fromPart, const QString& toPart)
{
    const QStringList from = DirOf(fromPart).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList to = toPart.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // From "xl/drawings/drawing1.xml" to "xl/media/a.png" one folder is common, so the target is
    // "../media/a.png". The last step of toPart is a file name and never counts as common.
    int common = 0;
    while (common < from.size() && common < to.size() - 1 && from[common] == to[common]) ++common;
    QStringList out;
    for (int i = common; i < from.size(); ++i) out << QStringLiteral("..");
    for (int i = common; i < to.size(); ++i) out << to[i];
    return out.join(QLatin1Char('/'));
}

bool ShiftRefRows(QString& ref, int fromRow, int delta)
{
    // "A1", "A1:C3", "$A$1", several separated by blanks.
    bool changed = false;
    // "$A$5:B7" with fromRow 6 and delta 2 gives "$A$5:B9": each end moves on its own, and ends
    // above fromRow or that are not cell names stay as written.
    QStringList areas = ref.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& area : areas) {
        QStringList ends = area.split(QLatin1Char(':'));
        for (QString& e : ends) {
            QString plain = e;
            plain.remove(QLatin1Char('$'));
            int r = 0, c = 0;
            if (!ParseCellName(plain, r, c) || r < fromRow) continue;
            // Clamped so that a move never yields row 0 or a row past the sheet.
            const int nr = std::clamp(r + delta, 1, MaxRow);
            // Any '$' after the first character marks the row absolute; one at the start marks the
            // column.
            const bool absRow = e.lastIndexOf(QLatin1Char('$')) > 0;
            const bool absCol = e.startsWith(QLatin1Char('$'));
            e = (absCol ? QStringLiteral("$") : QString()) + ColumnName(c) + (absRow ? QStringLiteral("$") : QString()) +
                QString::number(nr);
            changed = true;
        }
        area = ends.join(QLatin1Char(':'));
    }
    // Only a changed list is rebuilt, so unchanged text keeps its spacing.
    if (changed) ref = areas.join(QLatin1Char(' '));
    return changed;
}

// One cell reference in a formula ("B7", "$B$7", "Data!B7").
struct FormulaRef {
    // Row and column are 1-based.
    int row = 0, col = 0;
    bool rowAbs = false, colAbs = false;
    bool qualified = false;  // names a sheet
    QString sheet;           // that sheet
};

QString RefText(const FormulaRef& r)
{
    return (r.colAbs ? QStringLiteral("$") : QString()) + ColumnName(r.col) + (r.rowAbs ? QStringLiteral("$") : QString()) +
           QString::number(r.row);
}

// "$B$7", "B$7", "$B7", "B7"; nothing else ("B07", "b7", "B$", "$$B7").
bool ParseRefToken(const QString& token, FormulaRef& ref)
{
    QString plain = token;
    plain.remove(QLatin1Char('$'));
    // ParseCellName also takes lowercase letters and leading zeros; the comparison with RefText
    // below rejects them.
    if (!ParseCellName(plain, ref.row, ref.col)) return false;
    ref.colAbs = token.startsWith(QLatin1Char('$'));
    // "$$B7" sets both flags, but RefText gives "$B$7", so the token fails the final comparison.
    ref.rowAbs = token.indexOf(QLatin1Char('$'), 1) > 0;
    return RefText(ref) == token;
}

// Calls `edit` for every cell reference of a formula: edit(a, b, text) with
// b null for a single reference, or both ends of a range "a:b". `edit`
// changes the references and returns true, or returns a replacement text
// through `text` (for "#REF!"). Text in quotes, function names ("LOG10(")
// and defined names are not references. Returns whether anything changed.
template <class Edit>
bool RewriteRefs(QString& formula, Edit edit)
{
    // '.' and '\\' count as name characters, so a defined name such as "Rate.2" or a function such
    // as "_xlfn.X" stays one token and is never read as a reference.
    auto isNameChar = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('\\');
    };
    bool changed = false;
    QString out;
    out.reserve(formula.size() + 8);
    const qsizetype n = formula.size();
    qsizetype i = 0;
    QString name;                 // the last quoted name or token: a sheet name when '!' follows
    QString qualifier;            // the sheet of the reference after '!'
    bool lastQualified = false;   // the previous reference named a sheet ("Other!A1:B2")
    QString lastQualifier;
    while (i < n) {
        const QChar c = formula[i];
        // An unterminated quote takes the rest of the formula, which is copied unchanged.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A string or a quoted sheet name; doubled quotes stay inside.
            qsizetype j = i + 1;
            while (j < n) {
                if (formula[j] == c) {
                    if (j + 1 < n && formula[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += formula.mid(i, j + 1 - i);
            // Only a quoted sheet name is remembered, with doubled apostrophes undone:
            // "'Bob''s'!A1" gives sheet "Bob's". A string in double quotes clears the remembered
            // name.
            name = c == QLatin1Char('\'') ? formula.mid(i + 1, j - i - 1).replace(QStringLiteral("''"), QStringLiteral("'"))
                                          : QString();
            i = j + 1;
            continue;
        }
        if (!isNameChar(c) && c != QLatin1Char('$')) {
            // The name read before '!' becomes the sheet of the next reference.
            if (c == QLatin1Char('!')) qualifier = name;
            out += c;
            ++i;
            continue;
        }
        // One token of name characters and '$'.
        qsizetype j = i;
        while (j < n && (isNameChar(formula[j]) || formula[j] == QLatin1Char('$'))) ++j;
        const QString token = formula.mid(i, j - i);
        name = token;
        FormulaRef ref;
        // formula[i - 1] is the character just before the token, so "Data!B7" is qualified and
        // "B7" alone is not.
        if (i > 0 && formula[i - 1] == QLatin1Char('!')) {
            ref.qualified = true;
            ref.sheet = qualifier;
        } else if (i > 0 && formula[i - 1] == QLatin1Char(':') && lastQualified) {
            ref.qualified = true;
            ref.sheet = lastQualifier;
        }
        lastQualified = ref.qualified;
        lastQualifier = ref.sheet;
        // A token before '(' is a function and one before '!' a sheet name: "LOG10(" would
        // otherwise parse as column LOG, row 10.
        const bool call = j < n && (formula[j] == QLatin1Char('(') || formula[j] == QLatin1Char('!'));
        // Defined names, numbers and other tokens are copied unchanged.
        if (call || !ParseRefToken(token, ref)) {
            out += token;
            i = j;
            continue;
        }
        // A range: the second end right after the colon.
        FormulaRef second = ref;
        qsizetype k = j;
        bool range = false;
        // Only a colon right after the token, with text following, can start a range; a trailing
        // "A1:" stays a single reference.
        if (j + 1 < n && formula[j] == QLatin1Char(':')) {
            k = j + 1;
            while (k < n && (isNameChar(formula[k]) || formula[k] == QLatin1Char('$'))) ++k;
            // When the second end does not parse, the first reference is edited alone and the
            // colon and second token are handled on later turns.
            range = !(k < n && (formula[k] == QLatin1Char('(') || formula[k] == QLatin1Char('!'))) &&
                    ParseRefToken(formula.mid(j + 1, k - j - 1), second);
        }
        QString replacement;
        if (edit(ref, range ? &second : nullptr, replacement)) {
            // A replacement text wins; otherwise the edited ends are written anew in canonical
            // form.
            out += !replacement.isEmpty() ? replacement
                   : range                ? RefText(ref) + QLatin1Char(':') + RefText(second)
                                          : RefText(ref);
            changed = true;
        } else {
            // An unchanged reference keeps its original text, range included.
            out += range ? formula.mid(i, k - i) : token;
        }
        // The last token read is the candidate sheet name for a following '!'.
        name = range ? formula.mid(j + 1, k - j - 1) : token;
        i = range ? k : j;
    }
    // The formula is written back only when an edit changed it.
    if (changed) formula = out;
    return changed;
}

// Which references of a formula point at the sheet whose rows move: those
// qualified by its name ("Data!A1", "'My data'!A1:B2") and, in a formula of
// that sheet itself, the unqualified ones.
struct RefScope {
    QString sheet;
    bool own = true;
    bool Covers(const FormulaRef& r) const
    {
        // Sheet names compare case-insensitively; unqualified references count only in the sheet's
        // own formulas.
        return r.qualified ? r.sheet.compare(sheet, Qt::CaseInsensitive) == 0 : own;
    }
};

// Moves the rows of the references into the moved sheet: every reference
// whose row lies in [fromRow, toRow] moves by `delta`. Each end of a range
// moves on its own, so a range around an insertion grows with it.
bool ShiftFormulaRows(QString& formula, const RefScope& scope, int fromRow, int toRow, int delta)
{
    // For "A5:A9" with fromRow 6, toRow MaxRow and delta 3, A5 stays and A9 becomes A12.
    return RewriteRefs(formula, [&](FormulaRef& a, FormulaRef* b, QString&) {
        if (!scope.Covers(a)) return false;
        bool changed = false;
        // b is null for a single reference and is skipped.
        for (FormulaRef* r : {&a, b}) {
            if (!r || r->row < fromRow || r->row > toRow) continue;
            r->row = std::clamp(r->row + delta, 1, MaxRow);
            changed = true;
        }
        return changed;
    });
}

// The template rows [first, first + height - 1] of a repeated block go away
// after `copies` copies of it were written right above them. A range
// reaching into the template reaches into the copies instead: its first end
// to the first copy, its last end to the last copy. A single reference
// points at the last copy. Without copies, a range loses the template's rows
// (#REF! when nothing is left) and a single reference becomes #REF!.
bool CollapseFormulaRows(QString& formula, const RefScope& scope, int first, int height, int copies)
{
    // Trace with first 10, height 2 and copies 3, the copies standing at rows 4 to 9: "A10"
    // becomes "A8", the last copy's matching row, and "A10:A11" becomes "A4:A9".
    const int last = first + height - 1;
    auto in = [&](const FormulaRef& r) { return r.row >= first && r.row <= last; };
    return RewriteRefs(formula, [&](FormulaRef& a, FormulaRef* b, QString& replacement) {
        // A range around the whole template with both ends outside it is left alone here; the
        // later move of the rows below shrinks it.
        if (!scope.Covers(a) || (!in(a) && !(b && in(*b)))) return false;
        if (!b) {
            if (copies)
                a.row -= height;
            else
                replacement = QStringLiteral("#REF!");
            return true;
        }
        // Ends are ordered by row, so a reversed range such as "A11:A10" collapses the same way.
        FormulaRef& top = a.row <= b->row ? a : *b;
        FormulaRef& bottom = a.row <= b->row ? *b : a;
        if (copies) {
            if (in(top)) top.row -= copies * height;
            if (in(bottom)) bottom.row -= height;
            return true;
        }
        // Without copies and a template at rows 10 and 11, "A10:A15" keeps its top here and
        // becomes "A10:A13" once the rows below move up, while "A10:A11" gives top 10 above bottom
        // 9, hence #REF!.
        if (in(top)) top.row = first;  // the row after the block takes its place
        if (in(bottom)) bottom.row = first - 1;
        if (top.row > bottom.row || bottom.row < 1) replacement = QStringLiteral("#REF!");
        return true;
    });
}

// A shared formula as it reads in a cell `rows` below and `cols` right of
// the cell that holds it: relative rows and columns move, "$" ones stay.
bool TranslateFormula(QString& formula, int rows, int cols)
{
    // The formula "A2+$B$1" of C2 read in C5, 3 rows down, gives "A5+$B$1".
    return RewriteRefs(formula, [&](FormulaRef& a, FormulaRef* b, QString&) {
        bool changed = false;
        for (FormulaRef* r : {&a, b}) {
            if (!r) continue;
            if (!r->rowAbs) r->row = std::clamp(r->row + rows, 1, MaxRow);
            if (!r->colAbs) r->col = std::clamp(r->col + cols, 1, MaxCol);
            // A reference counts as changed only when a relative part of it actually moves.
            changed |= (!r->rowAbs && rows) || (!r->colAbs && cols);
        }
        return changed;
    });
}

bool RefRows(const QString& ref, int& top, int& bottom)
{
    // Columns are ignored: "$B$9:A3" gives top 3 and bottom 9. A malformed end gives false with
    // the outputs untouched.
    const QStringList ends = QString(ref).remove(QLatin1Char('$')).split(QLatin1Char(':'));
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (!ParseCellName(ends.value(0), r1, c1)) return false;
    if (ends.size() > 1 && !ParseCellName(ends.value(1), r2, c2)) return false;
    top = r1;
    bottom = ends.size() > 1 ? r2 : r1;
    if (top > bottom) std::swap(top, bottom);
    return true;
}

bool IsBuiltInDateFormat(int id)
{
    // Built-in number format ids shown as dates or times; custom formats start at 164 and are
    // judged by their code.
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

bool IsDateFormatCode(const QString& code)
{
    // Date letters outside quoted text, escapes and [colour]/[locale] parts.
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        // A quote toggles quoted text; quoted letters such as "Days" never count.
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (quoted) continue;
        // A backslash escapes the next character, which is skipped.
        if (c == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) ++bracket;
        if (c == QLatin1Char(']')) --bracket;
        // Bracketed colour and locale parts are skipped: "[Red]0.00" is no date, "yyyy-mm-dd" is,
        // and "m" for minutes counts as a time format.
        if (bracket > 0) continue;
        const QChar l = c.toLower();
        if (l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y') || l == QLatin1Char('h') ||
            l == QLatin1Char('s'))
            return true;
    }
    return false;
}

struct XmlOut : pugi::xml_writer {
    // Collects pugixml's output in memory for the part's archive entry.
    QByteArray data;
    void write(const void* p, std::size_t n) override { data.append(static_cast<const char*>(p), qsizetype(n)); }
};

int IntAttr(const pugi::xml_node& n, const char* name, int def = 0)
{
    const pugi::xml_attribute a = n.attribute(name);
    // The default also stands when the attribute is missing.
    return a ? a.as_int(def) : def;
}

int StyleKey(const CellStyle& s)
{
    // Packs a style into one cache key: five flags in the low bits and decimals + 1, from 0 to 31,
    // above. Wrap, italic and 2 decimals give 1 + 2 + 3 × 32 = 99.
    return int(s.wrap) | int(s.italic) << 1 | int(s.bottomBorder) << 2 | int(s.alignRight) << 3 |
           int(s.dateTime) << 4 | (std::clamp(s.decimals, -1, 30) + 1) << 5;
}

}  // namespace

// ---------------------------------------------------------------------------

QString ColumnName(int col)
{
    // Bijective base 26: 1 is A, 26 is Z, 27 is AA. For 28, rem 1 gives 'B', then col 1 puts 'A'
    // in front: "AB". A column of 0 or less gives empty text.
    QString s;
    while (col > 0) {
        const int rem = (col - 1) % 26;
        s.prepend(QChar(char16_t('A' + rem)));
        col = (col - 1) / 26;
    }
    return s;
}

QString CellName(int row, int col)
{
    return ColumnName(col) + QString::number(row);
}

bool ParseCellName(const QString& name, int& row, int& col)
{
    qsizetype i = 0;
    qint64 c = 0;
    // ASCII letters only, in either case; the column is checked at each letter so long runs cannot
    // overflow: "XFD" is 16384, "XFE" fails.
    while (i < name.size() && name[i].isLetter() && name[i].unicode() < 128) {
        c = c * 26 + (name[i].toUpper().unicode() - 'A' + 1);
        if (c > MaxCol) return false;
        ++i;
    }
    // Both letters and digits are required: "A" and "12" fail.
    if (i == 0 || i == name.size()) return false;
    qint64 r = 0;
    for (qsizetype k = i; k < name.size(); ++k) {
        // ASCII digits only; a row above MaxRow, or 0 as in "A0", fails.
        if (!name[k].isDigit() || name[k].unicode() > 127) return false;
        r = r * 10 + name[k].digitValue();
        if (r > MaxRow) return false;
    }
    if (r < 1) return false;
    // row and col are written only on success.
    row = int(r);
    col = int(c);
    return true;
}

CellStyle CellStyle::MergedWith(const CellStyle& o) const
{
    CellStyle s = *this;
    // Flags only ever add; the other style's decimals win only when it sets some (0 or more).
    s.wrap |= o.wrap;
    s.italic |= o.italic;
    s.bottomBorder |= o.bottomBorder;
    s.alignRight |= o.alignRight;
    if (o.decimals >= 0) s.decimals = o.decimals;
    s.dateTime |= o.dateTime;
    return s;
}

// ---------------------------------------------------------------------------

struct Workbook::Impl {
    // One archive member; entries keeps them in save order.
    struct Entry {
        QString name;
        QByteArray data;
        QString file;  // written from this file instead (appended sheets)
        // Compressed at the fastest level when saved.
        bool bulk = false;
    };
    // A fillable worksheet: its name and its part path.
    struct Sheet {
        QString name;
        QString part;
    };
    // A repeated block. Copies wait outside the sheet until they are
    // flushed into it all at once (at the end, or when anything else is
    // asked of the workbook): moving the rows below once per copy, with
    // every formula of the workbook, made a report of thousands of
    // periods take time that grew with the square of the periods.
    struct Block {
        // Index into sheets.
        int sheet = 0;
        // Rows of the template, from the first row holding a row placeholder to the last.
        int height = 0;
        int templateFirst = 0;  // where the template rows stand in the sheet now
        int copies = 0;         // written so far, in the sheet or pending
        // The template's row nodes in the sheet document; re-read after each flush.
        std::vector<pugi::xml_node> templateRows;
        // Merged ranges within the template, as they stood at mergesFirst.
        std::vector<QString> merges;
        // The template's first row when merges were recorded; each copy's merges move by its
        // distance from there.
        int mergesFirst = 0;
        // Copies not yet in the sheet: one <copy> element each, holding the
        // template's rows as they were when the copy was written.
        std::unique_ptr<pugi::xml_document> pending;
        // Equal in every block, as NextRepeat adds one copy to each.
        int pendingCopies = 0;
        // The rows of the latest copy (pending or in the sheet) and, once
        // asked for, its cells by their text.
        std::vector<pugi::xml_node> lastCopy;
        // Cells of the latest copy by trimmed text, built on first use by ReplaceInRepeat.
        std::unordered_map<QString, std::vector<pugi::xml_node>> lastCells;
        bool lastCellsKnown = false;
    };

    // Every member of the package, in archive order; Save writes them in this order.
    std::vector<Entry> entries;
    // Parsed parts by path; Save serialises each back into its entry's data.
    std::map<QString, std::unique_ptr<pugi::xml_document>> docs;
    // The workbook part and, when present or created, the styles part.
    QString workbookPart, stylesPart;
    std::vector<Sheet> sheets;     // worksheets that can be filled
    QStringList allSheetNames;     // every sheet, also chart sheets
    // Texts of the shared string table, read once at load; values set here are inline strings, so
    // the table never grows.
    std::vector<QString> sst;
    // Sheet parts whose dimension Save recomputes.
    std::set<QString> modifiedSheets;
    std::vector<Block> blocks;
    // True from BeginRepeat until EndRepeat; NextRepeat requires it.
    bool repeating = false;
    std::unordered_map<int, int> styleCache;  // StyleKey -> xf
    // Per source cell format, its date-formatted and its wrapped copy, so each is cloned once.
    std::map<int, int> dateXf, wrapXf;        // xf -> copy
    // Index of the italic font and of the bottom border once created; -1 before.
    int italicFont = -1, bottomBorder = -1;
    // Appended sheets, in the order AddSheet made them.
    std::vector<std::unique_ptr<SheetWriter>> writers;
    // Set at the end of a successful load; AddSheet and Save require it.
    bool loaded = false;
    bool macroEnabled = false;  // keeps its macros: only ".xlsm" opens it
    // One numbering for every new part name, so names made for media, styles and sheets never
    // repeat.
    int counter = 0;

    // Linear search by exact path.
    Entry* FindEntry(const QString& name)
    {
        for (auto& e : entries)
            if (e.name == name) return &e;
        return nullptr;
    }

    void PutEntry(const QString& name, const QByteArray& data)
    {
        // Replacing a member also drops any file it was to be written from.
        if (Entry* e = FindEntry(name)) {
            e->data = data;
            e->file.clear();
        } else {
            entries.push_back({name, data, {}, false});
        }
    }

    // Parses a part on first use and keeps it, so later edits go to the same document. A missing
    // part throws when required, else gives null. parse_ws_pcdata_single keeps text made only of
    // blanks, such as a cell text of one space.
    pugi::xml_document* Doc(const QString& part, bool required = true)
    {
        auto it = docs.find(part);
        if (it != docs.end()) return it->second.get();
        Entry* e = FindEntry(part);
        if (!e) {
            if (required) throw WorkbookError("The workbook lacks its part " + U8(part) + ".");
            return nullptr;
        }
        auto doc = std::make_unique<pugi::xml_document>();
        const pugi::xml_parse_result r =
            doc->load_buffer(e->data.constData(), std::size_t(e->data.size()),
                             pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single);
        // A part without a root element counts as damaged too.
        if (!r || !doc->document_element())
            throw WorkbookError("The workbook part " + U8(part) + " is damaged: " + r.description());
        pugi::xml_document* p = doc.get();
        docs[part] = std::move(doc);
        return p;
    }

    pugi::xml_document& NewDoc(const QString& part, const char* xml)
    {
        // The text given is a literal of this file.
        auto doc = std::make_unique<pugi::xml_document>();
        doc->load_string(xml, pugi::parse_default | pugi::parse_declaration);
        pugi::xml_document& ref = *doc;
        docs[part] = std::move(doc);
        // An empty entry is registered so Save writes the part; its bytes come from the document
        // then.
        if (!FindEntry(part)) entries.push_back({part, {}, {}, false});
        return ref;
    }

    // Relationships of a part: id -> (type, resolved target).
    struct Rel {
        QString id, type, target;
    };
    // Relationships of a part with targets resolved to part paths; external targets lie outside
    // the package and are skipped. A part without a relationships part has none.
    std::vector<Rel> Rels(const QString& part)
    {
        std::vector<Rel> out;
        pugi::xml_document* d = Doc(RelsPartOf(part), false);
        if (!d) return out;
        for (pugi::xml_node r : Children(d->document_element(), "Relationship")) {
            if (QString::fromUtf8(r.attribute("TargetMode").value()) == QStringLiteral("External")) continue;
            out.push_back({Q(r.attribute("Id").value()), Q(r.attribute("Type").value()),
                           ResolveTarget(part, Q(r.attribute("Target").value()))});
        }
        return out;
    }

    QString AddRel(const QString& part, const char* type, const QString& targetPart)
    {
        // The relationships part, with its content type default, is made the first time a part
        // needs one.
        const QString relsPart = RelsPartOf(part);
        pugi::xml_document* d = Doc(relsPart, false);
        if (!d) {
            d = &NewDoc(relsPart, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                  "relationships\"/>");
            AddContentTypeDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
        }
        pugi::xml_node root = d->document_element();
        QSet<QString> used;
        for (pugi::xml_node r : Children(root, "Relationship")) used.insert(Q(r.attribute("Id").value()));
        // The lowest free id: with rId1 and rId3 taken, the new one is rId2.
        int n = 1;
        while (used.contains(QStringLiteral("rId%1").arg(n))) ++n;
        const QString id = QStringLiteral("rId%1").arg(n);
        pugi::xml_node r = root.append_child(Named(root, "Relationship").c_str());
        r.append_attribute("Id") = U8(id).c_str();
        r.append_attribute("Type") = type;
        // Written relative to the source part's folder, so Rels resolves it back to targetPart.
        r.append_attribute("Target") = U8(RelativeTarget(part, targetPart)).c_str();
        return id;
    }

    void AddContentTypeDefault(const char* ext, const char* type)
    {
        // Required: Load refuses any package without a content types part.
        pugi::xml_node root = Doc(QStringLiteral("[Content_Types].xml"))->document_element();
        // Extensions compare case-insensitively; an existing default stays as it is.
        for (pugi::xml_node d : Children(root, "Default"))
            if (QString::fromUtf8(d.attribute("Extension").value()).compare(Q(ext), Qt::CaseInsensitive) == 0) return;
        pugi::xml_node d = root.prepend_child(Named(root, "Default").c_str());
        d.append_attribute("Extension") = ext;
        d.append_attribute("ContentType") = type;
    }

    void AddContentTypeOverride(const QString& part, const char* type)
    {
        pugi::xml_node root = Doc(QStringLiteral("[Content_Types].xml"))->document_element();
        // No check for an existing override: callers pass part names made new.
        pugi::xml_node o = root.append_child(Named(root, "Override").c_str());
        o.append_attribute("PartName") = U8(QLatin1Char('/') + part).c_str();
        o.append_attribute("ContentType") = type;
    }

    QString UniquePartName(const QString& dir, const QString& stem, const QString& ext)
    {
        // The counter runs on across calls: "xl/media/cvx_image1.png", then "cvx_image2.png",
        // skipping names already in the package.
        QString name;
        do {
            name = QStringLiteral("%1/%2%3.%4").arg(dir, stem).arg(++counter).arg(ext);
        } while (FindEntry(name));
        return name;
    }

    // -- shared strings and cells

    static QString RichText(const pugi::xml_node& si)
    {
        // Plain <t> and the <t> of each run, in order; other children such as phonetic text are
        // left out.
        QString s;
        for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
            if (Is(c, "t"))
                s += Q(c.text().get());
            else if (Is(c, "r"))
                s += Q(Child(c, "t").text().get());
        }
        return s;
    }

    QString CellTextOf(const pugi::xml_node& c) const
    {
        // The type attribute: "s" is a shared string index, "inlineStr" inline text, anything else
        // the stored value as written (numbers, booleans, formula results).
        const char* t = c.attribute("t").value();
        if (std::strcmp(t, "s") == 0) {
            const pugi::xml_node v = Child(c, "v");
            const long idx = v ? std::strtol(v.text().get(), nullptr, 10) : -1;
            // An index outside the table reads as empty text.
            return idx >= 0 && std::size_t(idx) < sst.size() ? sst[std::size_t(idx)] : QString();
        }
        if (std::strcmp(t, "inlineStr") == 0) return RichText(Child(c, "is"));
        return Q(Child(c, "v").text().get());
    }

    // sheets.at throws for an index out of range.
    pugi::xml_node SheetRoot(int sheet) { return Doc(sheets.at(std::size_t(sheet)).part)->document_element(); }

    pugi::xml_node SheetData(int sheet)
    {
        pugi::xml_node root = SheetRoot(sheet);
        pugi::xml_node sd = Child(root, "sheetData");
        // A worksheet without sheetData cannot be filled, so any use of it throws.
        if (!sd) throw WorkbookError("A worksheet of the workbook has no cell data.");
        return sd;
    }

    // Rows and cells without "r" are numbered by their position.
    void NumberRowsAndCells(int sheet)
    {
        // Every lookup goes by the "r" attributes, so they are completed first. A row without a
        // valid number follows the previous one: 3, none, none become 3, 4, 5. Cells are numbered
        // likewise by column, and a cell whose "r" names another row is renamed into this row,
        // keeping its column.
        int rowNo = 0;
        for (pugi::xml_node row : Children(SheetData(sheet), "row")) {
            int r = IntAttr(row, "r", 0);
            if (r <= 0 || r > MaxRow) {
                r = rowNo + 1;
                EnsureAttr(row, "r") = r;
            }
            rowNo = r;
            int colNo = 0;
            for (pugi::xml_node c : Children(row, "c")) {
                int rr = 0, cc = 0;
                if (!ParseCellName(Q(c.attribute("r").value()), rr, cc)) {
                    cc = colNo + 1;
                    EnsureAttr(c, "r") = U8(CellName(r, cc)).c_str();
                } else if (rr != r) {
                    EnsureAttr(c, "r") = U8(CellName(r, cc)).c_str();
                }
                colNo = cc;
            }
        }
    }

    // 0 when the reference does not parse; after NumberRowsAndCells every cell has one.
    static int CellCol(const pugi::xml_node& c)
    {
        int r = 0, col = 0;
        ParseCellName(Q(c.attribute("r").value()), r, col);
        return col;
    }

    pugi::xml_node FindRow(int sheet, int row)
    {
        // Linear in the rows of the sheet.
        for (pugi::xml_node r : Children(SheetData(sheet), "row"))
            if (IntAttr(r, "r") == row) return r;
        return {};
    }

    pugi::xml_node GetRow(int sheet, int row)
    {
        // Rows stay in ascending order: a new row goes before the first higher one, or at the end,
        // with the prefix of sheetData.
        pugi::xml_node sd = SheetData(sheet);
        pugi::xml_node before;
        for (pugi::xml_node r : Children(sd, "row")) {
            const int n = IntAttr(r, "r");
            if (n == row) return r;
            if (n > row) {
                before = r;
                break;
            }
        }
        pugi::xml_node r = before ? sd.insert_child_before(Named(sd, "row").c_str(), before)
                                  : sd.append_child(Named(sd, "row").c_str());
        r.append_attribute("r") = row;
        return r;
    }

    pugi::xml_node FindCellNode(const CellRef& ref)
    {
        const pugi::xml_node row = FindRow(ref.sheet, ref.row);
        if (!row) return {};
        for (pugi::xml_node c : Children(row, "c"))
            if (CellCol(c) == ref.col) return c;
        return {};
    }

    // As in GetRow, a new cell goes before the first cell of a higher column, keeping columns
    // ascending.
    pugi::xml_node GetCellNode(const CellRef& ref)
    {
        pugi::xml_node row = GetRow(ref.sheet, ref.row);
        pugi::xml_node before;
        for (pugi::xml_node c : Children(row, "c")) {
            const int col = CellCol(c);
            if (col == ref.col) return c;
            if (col > ref.col) {
                before = c;
                break;
            }
        }
        pugi::xml_node c = before ? row.insert_child_before(Named(row, "c").c_str(), before)
                                  : row.append_child(Named(row, "c").c_str());
        c.append_attribute("r") = U8(CellName(ref.row, ref.col)).c_str();
        // Take the row's style when the row has one.
        if (row.attribute("customFormat").as_bool() && row.attribute("s")) c.append_attribute("s") = row.attribute("s").value();
        return c;
    }

    // -- styles

    pugi::xml_node StylesRoot()
    {
        // Made once on first need, then found through stylesPart.
        if (stylesPart.isEmpty()) {
            // A workbook without styles: give it the smallest valid set.
            stylesPart = UniquePartName(DirOf(workbookPart), QStringLiteral("styles"), QStringLiteral("xml"));
            NewDoc(stylesPart,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                   "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                   "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                   "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                   "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                   "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                   "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
                   "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                   "</styleSheet>");
            // Related from the workbook and given its content type, so readers find the new
            // stylesheet.
            AddRel(workbookPart, RelStyles, stylesPart);
            AddContentTypeOverride(stylesPart, CtStyles);
        }
        return Doc(stylesPart)->document_element();
    }

    // A child list of the style sheet ("fonts", "cellXfs"...), created in
    // its schema place when missing.
    pugi::xml_node StyleList(const char* local)
    {
        // Lists stand in the order below; a missing one goes right after the last present
        // predecessor, or first when none is present, so "numFmts" always goes first.
        pugi::xml_node root = StylesRoot();
        if (pugi::xml_node n = Child(root, local)) return n;
        static const char* order[] = {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs",
                                      "cellStyles", "dxfs", "tableStyles", "colors", "extLst"};
        // Callers pass only names from order; the search below has no other end.
        int mine = 0;
        while (std::strcmp(order[mine], local) != 0) ++mine;
        pugi::xml_node after;
        for (int i = 0; i < mine; ++i)
            if (pugi::xml_node n = Child(root, order[i])) after = n;
        pugi::xml_node n = after ? root.insert_child_after(Named(root, local).c_str(), after)
                                 : root.prepend_child(Named(root, local).c_str());
        // Starts at 0; RecountList sets it after the first item.
        n.append_attribute("count") = 0;
        return n;
    }

    // Sets the list's count after an item was appended; the item's index.
    static int RecountList(pugi::xml_node list)
    {
        // Counts every child element, all of which are items in these lists. The returned index is
        // the new item's only right after it was appended at the end.
        const int n = int(list.select_nodes("*").size());
        EnsureAttr(list, "count") = n;
        return n - 1;
    }

    int NumFmtFor(const QString& code)
    {
        pugi::xml_node list = StyleList("numFmts");
        // Custom number format ids start at 164: the new id is one above the highest present and
        // at least 164, so ids 164 and 170 give 171.
        int maxId = 163;
        for (pugi::xml_node f : Children(list, "numFmt")) {
            // An existing format with the same code is reused.
            if (Q(f.attribute("formatCode").value()) == code) return IntAttr(f, "numFmtId");
            maxId = std::max(maxId, IntAttr(f, "numFmtId"));
        }
        pugi::xml_node f = list.append_child(Named(list, "numFmt").c_str());
        f.append_attribute("numFmtId") = maxId + 1;
        f.append_attribute("formatCode") = U8(code).c_str();
        RecountList(list);
        return maxId + 1;
    }

    // A format shows dates when its number format id is a built-in date one or its custom code
    // holds date or time letters.
    bool IsDateXf(int xf)
    {
        const std::vector<pugi::xml_node> xfs = Children(StyleList("cellXfs"), "xf");
        if (xf < 0 || std::size_t(xf) >= xfs.size()) return false;
        const int id = IntAttr(xfs[std::size_t(xf)], "numFmtId");
        if (IsBuiltInDateFormat(id)) return true;
        for (pugi::xml_node f : Children(StyleList("numFmts"), "numFmt"))
            if (IntAttr(f, "numFmtId") == id) return IsDateFormatCode(Q(f.attribute("formatCode").value()));
        return false;
    }

    // A copy of cell format `xf` changed by `change`; -1 xf means the default.
    template <class F>
    int CloneXf(int xf, F change)
    {
        // An xf out of range, -1 included, clones format 0; an empty list first gets a default
        // format to clone. The copy is appended, so existing cells keep their index.
        pugi::xml_node list = StyleList("cellXfs");
        std::vector<pugi::xml_node> xfs = Children(list, "xf");
        if (xfs.empty()) {
            pugi::xml_node x = list.append_child(Named(list, "xf").c_str());
            for (const char* a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"}) x.append_attribute(a) = 0;
            RecountList(list);
            xfs.push_back(x);
        }
        const pugi::xml_node src = xfs[std::size_t(xf >= 0 && std::size_t(xf) < xfs.size() ? xf : 0)];
        pugi::xml_node copy = list.append_copy(src);
        change(copy);
        // The new format's index.
        return RecountList(list);
    }

    int DateXfFor(int xf, const QString& format)
    {
        // A cell already formatted as a date keeps its format; the format text serves new ones
        // only.
        if (IsDateXf(xf)) return xf;
        auto it = dateXf.find(xf);
        if (it != dateXf.end()) return it->second;
        const int fmt = NumFmtFor(format);
        const int n = CloneXf(xf, [&](pugi::xml_node x) {
            EnsureAttr(x, "numFmtId") = fmt;
            EnsureAttr(x, "applyNumberFormat") = 1;
        });
        // Cached per source format, so a thousand date cells of one style share one clone.
        dateXf[xf] = n;
        return n;
    }

    static void SetAlignment(pugi::xml_node xf, const char* attr, const char* value)
    {
        pugi::xml_node al = Child(xf, "alignment");
        // The alignment element is kept first in the format, its place in the schema.
        if (!al) al = xf.prepend_child(Named(xf, "alignment").c_str());
        EnsureAttr(al, attr) = value;
        // applyAlignment makes the cell use this alignment rather than its cell style's.
        EnsureAttr(xf, "applyAlignment") = 1;
    }

    int WrapXfFor(int xf)
    {
        auto it = wrapXf.find(xf);
        if (it != wrapXf.end()) return it->second;
        const int n = CloneXf(xf, [&](pugi::xml_node x) { SetAlignment(x, "wrapText", "1"); });
        wrapXf[xf] = n;
        return n;
    }

    int ItalicFont()
    {
        if (italicFont >= 0) return italicFont;
        pugi::xml_node list = StyleList("fonts");
        // A copy of the first font keeps its size and face and adds italics; a workbook without
        // fonts gets a bare one.
        pugi::xml_node first = Child(list, "font");
        pugi::xml_node f = first ? list.append_copy(first) : list.append_child(Named(list, "font").c_str());
        if (!Child(f, "i")) f.prepend_child(Named(f, "i").c_str());
        italicFont = RecountList(list);
        return italicFont;
    }

    int MediumBottomBorder()
    {
        if (bottomBorder >= 0) return bottomBorder;
        pugi::xml_node list = StyleList("borders");
        // One border with all five sides, only the bottom drawn, medium and black; made once and
        // cached.
        pugi::xml_node b = list.append_child(Named(list, "border").c_str());
        for (const char* side : {"left", "right", "top", "bottom", "diagonal"}) {
            pugi::xml_node s = b.append_child(Named(list, side).c_str());
            if (std::strcmp(side, "bottom") == 0) {
                s.append_attribute("style") = "medium";
                s.append_child(Named(list, "color").c_str()).append_attribute("rgb") = "FF000000";
            }
        }
        bottomBorder = RecountList(list);
        return bottomBorder;
    }

    int XfFor(const CellStyle& s, const QString& dateFormat)
    {
        // Formats are cached by StyleKey; the default style maps to format 0 without a clone.
        const int key = StyleKey(s);
        auto it = styleCache.find(key);
        if (it != styleCache.end()) return it->second;
        if (s == CellStyle{}) return styleCache[key] = 0;
        int numFmt = 0;
        // Date/time takes the workbook's date format; 0 and 2 decimals take built-in ids 1 ("0")
        // and 2 ("0.00"); other positive counts a custom code, 3 giving "0.000"; -1 leaves the
        // general format 0.
        if (s.dateTime)
            numFmt = NumFmtFor(dateFormat);
        else if (s.decimals == 0)
            numFmt = 1;
        else if (s.decimals == 2)
            numFmt = 2;
        else if (s.decimals > 0)
            numFmt = NumFmtFor(QStringLiteral("0.") + QString(std::min(s.decimals, 30), QLatin1Char('0')));
        const int font = s.italic ? ItalicFont() : 0;
        const int border = s.bottomBorder ? MediumBottomBorder() : 0;
        // Starts from format 0 stripped of its children, so only the attributes set here and the
        // alignment below apply.
        const int xf = CloneXf(-1, [&](pugi::xml_node x) {
            x.remove_children();
            EnsureAttr(x, "numFmtId") = numFmt;
            EnsureAttr(x, "fontId") = font;
            EnsureAttr(x, "fillId") = 0;
            EnsureAttr(x, "borderId") = border;
            EnsureAttr(x, "xfId") = 0;
            if (numFmt) EnsureAttr(x, "applyNumberFormat") = 1;
            if (font) EnsureAttr(x, "applyFont") = 1;
            if (border) EnsureAttr(x, "applyBorder") = 1;
            if (s.alignRight) SetAlignment(x, "horizontal", "right");
            if (s.wrap) SetAlignment(x, "wrapText", "1");
        });
        styleCache[key] = xf;
        return xf;
    }

    // -- values

    void SetValue(int sheet, pugi::xml_node c, const CellValue& v, const QString& dateFormat)
    {
        // Any formula, value or inline text goes first, so the cell holds only the new value; its
        // style stays.
        for (const char* n : {"f", "v", "is"})
            while (pugi::xml_node x = Child(c, n)) c.remove_child(x);
        c.remove_attribute("t");
        // Marked so Save recomputes the sheet's dimension.
        modifiedSheets.insert(sheets.at(std::size_t(sheet)).part);
        switch (v.kind) {
        case CellValue::Empty:
            break;
        case CellValue::Text: {
            const QString text = CleanText(v.text);
            // A text that cleans to nothing leaves the cell empty.
            if (text.isEmpty()) break;
            c.append_attribute("t") = "inlineStr";
            pugi::xml_node t = c.append_child(Named(c, "is").c_str()).append_child(Named(c, "t").c_str());
            // xml:space keeps leading and trailing blanks of the text.
            t.append_attribute("xml:space") = "preserve";
            t.text().set(U8(text).c_str());
            break;
        }
        case CellValue::Number:
        case CellValue::DateTime: {
            // A date or time gets a date format derived from the cell's present one, keeping its
            // font and border.
            if (v.kind == CellValue::DateTime) EnsureAttr(c, "s") = DateXfFor(IntAttr(c, "s", 0), dateFormat);
            if (!std::isfinite(v.number)) {
                // A workbook cannot hold inf or NaN: show the error value.
                c.append_attribute("t") = "e";
                c.append_child(Named(c, "v").c_str()).text().set("#NUM!");
            } else {
                c.append_child(Named(c, "v").c_str()).text().set(NumberText(v.number).constData());
            }
            break;
        }
        }
    }

    // -- rows

    pugi::xml_node DrawingRoot(int sheet, QString* drawingPart = nullptr)
    {
        // Only the first drawing relationship of the sheet counts; a drawing part that cannot be
        // found gives a null node.
        for (const Rel& r : Rels(sheets.at(std::size_t(sheet)).part)) {
            if (!r.type.endsWith(QStringLiteral("/drawing"))) continue;
            pugi::xml_document* d = Doc(r.target, false);
            if (!d) return {};
            if (drawingPart) *drawingPart = r.target;
            return d->document_element();
        }
        return {};
    }

    // A change of the references in one formula text, within a scope.
    using RefEdit = std::function<bool(QString&, const RefScope&)>;

    // The row's formulas (and the range an array formula covers).
    static void EditFormulas(pugi::xml_node row, const RefScope& scope, const RefEdit& edit)
    {
        // Each formula text is edited, and written back only when it changed.
        for (pugi::xml_node c : Children(row, "c")) {
            pugi::xml_node f = Child(c, "f");
            if (!f) continue;
            QString text = Q(f.text().get());
            if (edit(text, scope)) f.text().set(U8(text).c_str());
            // An array formula's range lies on its own sheet, so only there is it edited; a result
            // holding '#', a #REF!, is not written and the old range stays.
            if (pugi::xml_attribute a = f.attribute("ref"); a && scope.own) {
                QString ref = Q(a.value());
                if (edit(ref, scope) && !ref.contains(QLatin1Char('#'))) a = U8(ref).c_str();
            }
        }
    }

    // Every formula of the workbook, every defined name (print areas, named
    // ranges) and every chart series that may point into `sheet`.
    void EditFormulasEverywhere(int sheet, const RefEdit& edit)
    {
        // Qualified references name the sheet by this name.
        const QString name = sheets.at(std::size_t(sheet)).name;
        for (int s = 0; s < int(sheets.size()); ++s) {
            // Unqualified references count only in the sheet's own formulas.
            const RefScope scope{name, s == sheet};
            for (pugi::xml_node row : Children(SheetData(s), "row")) EditFormulas(row, scope, edit);
        }
        // Defined names and chart series always qualify their references, so only qualified ones
        // count there.
        const RefScope elsewhere{name, false};
        for (pugi::xml_node dn : Children(Child(Doc(workbookPart)->document_element(), "definedNames"), "definedName")) {
            QString text = Q(dn.text().get());
            if (edit(text, elsewhere)) dn.text().set(U8(text).c_str());
        }
        // Chart series name their cells by sheet: "Data!$G$17:$G$19".
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const QString part = entries[i].name;
            // Chart parts are found by their path pattern, not by relationship.
            if (!part.startsWith(QStringLiteral("xl/charts/chart")) || !part.endsWith(QStringLiteral(".xml")))
                continue;
            pugi::xml_document* doc = nullptr;
            try {
                doc = Doc(part, false);
            } catch (const WorkbookError&) {
                continue;  // a chart we cannot read is written back untouched
            }
            if (!doc) continue;
            // Every element named "f", whatever its prefix, holds a series formula.
            for (pugi::xpath_node x : doc->select_nodes("//*[local-name()='f']")) {
                pugi::xml_node f = x.node();
                QString text = Q(f.text().get());
                if (edit(text, elsewhere)) f.text().set(U8(text).c_str());
            }
        }
    }

    void ShiftFormulasEverywhere(int sheet, int fromRow, int toRow, int delta)
    {
        // toRow is the sheet's last row, so every reference from fromRow down moves.
        EditFormulasEverywhere(sheet, [&](QString& text, const RefScope& scope) {
            return ShiftFormulaRows(text, scope, fromRow, toRow, delta);
        });
    }

    // Shared formulas become plain ones: a shared formula's cells read the
    // text relative to the first cell, which goes wrong once rows between
    // them move or a copy of a row repeats the group.
    void UnshareFormulas(int sheet)
    {
        // The master of a group is the cell holding both the group's range and its formula text.
        struct Master {
            QString text;
            int row = 0, col = 0;
        };
        std::map<QString, Master> masters;
        std::vector<std::pair<pugi::xml_node, CellRef>> shared;
        for (pugi::xml_node row : Children(SheetData(sheet), "row")) {
            const int r = IntAttr(row, "r");
            for (pugi::xml_node c : Children(row, "c")) {
                pugi::xml_node f = Child(c, "f");
                if (!f || std::strcmp(f.attribute("t").value(), "shared") != 0) continue;
                const QString si = Q(f.attribute("si").value());
                // Needs both the range and the text; a group whose master lacks either stays
                // shared.
                if (f.attribute("ref") && *f.text().get()) masters[si] = {Q(f.text().get()), r, CellCol(c)};
                shared.push_back({f, CellRef{sheet, r, CellCol(c)}});
            }
        }
        for (auto& [f, at] : shared) {
            const auto m = masters.find(Q(f.attribute("si").value()));
            if (m == masters.end()) continue;  // a group without its first cell: leave it as it is
            QString text = m->second.text;
            // The master gets an offset of 0 and keeps its text; every other cell of the group
            // gets it moved by its distance from the master.
            TranslateFormula(text, at.row - m->second.row, at.col - m->second.col);
            f.text().set(U8(text).c_str());
            // With type, range and group id gone, the formula is an ordinary one.
            for (const char* a : {"t", "ref", "si"}) f.remove_attribute(a);
        }
    }

    // The formulas of a conditional format's rules or of a validation.
    static std::vector<pugi::xml_node> RuleFormulas(const pugi::xml_node& n)
    {
        std::vector<pugi::xml_node> out;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            // Both direct formulas (validations) and those inside each rule (conditional formats).
            if (Is(c, "formula") || Is(c, "formula1") || Is(c, "formula2")) out.push_back(c);
            if (Is(c, "cfRule"))
                for (pugi::xml_node f : Children(c, "formula")) out.push_back(f);
        }
        return out;
    }

    // Conditional formats and validations that cover only rows of a
    // repeated block's template cover all its copies instead (none when
    // there are none), so each copy looks and checks like the template.
    void SpreadOverCopies(int sheet, int templateFirst, int height, int copies)
    {
        // Trace with the template at rows 10 and 11 after a flush and 3 copies at rows 4 to 9:
        // area "A10:C11" becomes "A4:C9", covering every copy.
        const int last = templateFirst + height - 1;
        const RefScope own{sheets.at(std::size_t(sheet)).name, true};
        // False when nothing of the node is left.
        auto spread = [&](pugi::xml_node n) {
            const QStringList areas = Q(n.attribute("sqref").value()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QStringList out;
            bool firstMoved = false;
            for (int i = 0; i < areas.size(); ++i) {
                const QStringList ends = QString(areas[i]).remove(QLatin1Char('$')).split(QLatin1Char(':'));
                int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
                const bool ok = ends.size() <= 2 && ParseCellName(ends[0], r1, c1) &&
                                ParseCellName(ends.value(ends.size() - 1), r2, c2);
                // Areas not wholly inside the template, or not parseable, stay as they are.
                if (!ok || r1 < templateFirst || r2 > last) {
                    out << areas[i];
                    continue;
                }
                // Rule formulas are relative to the first area's top left, so they move only when
                // that area moved.
                if (i == 0) firstMoved = true;
                // With no copies the area is dropped.
                if (!copies) continue;
                const QString from = CellName(r1 - copies * height, c1), to = CellName(r2 - height, c2);
                // One cell stays one cell: "B10" with one copy of one row gives "B9".
                out << (from == to ? from : from + QLatin1Char(':') + to);
            }
            // false tells the caller to remove the node.
            if (out.isEmpty()) return false;
            n.attribute("sqref") = U8(out.join(QLatin1Char(' '))).c_str();
            if (firstMoved) {
                for (pugi::xml_node f : RuleFormulas(n)) {
                    QString text = Q(f.text().get());
                    // By -copies × height, as the first area's top moved: row 10 becomes row 4 in
                    // the trace above.
                    if (ShiftFormulaRows(text, own, templateFirst, last, -copies * height))
                        f.text().set(U8(text).c_str());
                }
            }
            return true;
        };
        pugi::xml_node root = SheetRoot(sheet);
        for (pugi::xml_node cf : Children(root, "conditionalFormatting"))
            if (!spread(cf)) root.remove_child(cf);
        if (pugi::xml_node dvs = Child(root, "dataValidations")) {
            for (pugi::xml_node dv : Children(dvs, "dataValidation"))
                if (!spread(dv)) dvs.remove_child(dv);
            // The count must match the validations left; a list left empty is removed entirely.
            EnsureAttr(dvs, "count") = int(Children(dvs, "dataValidation").size());
            if (Children(dvs, "dataValidation").empty()) root.remove_child(dvs);
        }
    }

    // Moves rows at and below `fromRow` by `delta`, with everything anchored to them.
    void ShiftRows(int sheet, int fromRow, int delta)
    {
        // Everything anchored to a row moves with it: formulas everywhere first, then row and cell
        // numbers, merges, hyperlinks, conditional formats and validations, the auto filter and
        // drawing anchors.
        if (delta == 0) return;
        modifiedSheets.insert(sheets.at(std::size_t(sheet)).part);
        // Formulas anywhere in the workbook may point at the moved rows.
        ShiftFormulasEverywhere(sheet, fromRow, MaxRow, delta);
        for (pugi::xml_node row : Children(SheetData(sheet), "row")) {
            const int r = IntAttr(row, "r");
            if (r < fromRow) continue;
            // Every row at or below fromRow moves by the same amount, so document order stays
            // ascending.
            row.attribute("r") = r + delta;
            // Each cell reference is rewritten to the new row, keeping its column.
            for (pugi::xml_node c : Children(row, "c")) c.attribute("r") = U8(CellName(r + delta, CellCol(c))).c_str();
        }
        pugi::xml_node root = SheetRoot(sheet);
        auto shiftAttr = [&](pugi::xml_node n, const char* attr) {
            QString ref = Q(n.attribute(attr).value());
            if (ShiftRefRows(ref, fromRow, delta)) n.attribute(attr) = U8(ref).c_str();
        };
        for (pugi::xml_node m : Children(Child(root, "mergeCells"), "mergeCell")) shiftAttr(m, "ref");
        for (pugi::xml_node h : Children(Child(root, "hyperlinks"), "hyperlink")) shiftAttr(h, "ref");
        // Conditional formats and validations, with their formulas (relative
        // to the cells they cover).
        const RefScope own{sheets.at(std::size_t(sheet)).name, true};
        // Rule formulas are relative to their ranges, so they move by the same amount as the
        // ranges.
        auto shiftRules = [&](pugi::xml_node n) {
            shiftAttr(n, "sqref");
            for (pugi::xml_node f : RuleFormulas(n)) {
                QString text = Q(f.text().get());
                if (ShiftFormulaRows(text, own, fromRow, MaxRow, delta)) f.text().set(U8(text).c_str());
            }
        };
        for (pugi::xml_node cf : Children(root, "conditionalFormatting")) shiftRules(cf);
        for (pugi::xml_node dv : Children(Child(root, "dataValidations"), "dataValidation")) shiftRules(dv);
        if (pugi::xml_node af = Child(root, "autoFilter")) shiftAttr(af, "ref");
        if (pugi::xml_node dw = DrawingRoot(sheet)) {
            for (pugi::xml_node a = dw.first_child(); a; a = a.next_sibling()) {
                for (const char* end : {"from", "to"}) {
                    pugi::xml_node rowNode = Child(Child(a, end), "row");
                    if (!rowNode) continue;
                    const int r0 = std::atoi(rowNode.text().get());  // 0-based
                    // Row 5 here is sheet row 6; results below 0 are held at 0.
                    if (r0 + 1 >= fromRow) rowNode.text().set(std::max(0, r0 + delta));
                }
            }
        }
    }

    // Removes the template rows of a repeated block written `copies` times;
    // formulas that pointed into them point into the copies.
    void DeleteTemplateRows(int sheet, int first, int count, int copies)
    {
        // Formulas are collapsed while the rows below still stand where CollapseFormulaRows
        // expects them; only at the end do those rows move up.
        const int last = first + count - 1;
        modifiedSheets.insert(sheets.at(std::size_t(sheet)).part);
        pugi::xml_node sd = SheetData(sheet);
        for (pugi::xml_node row : Children(sd, "row")) {
            const int r = IntAttr(row, "r");
            // Children returned a copy, so rows can be removed during the loop.
            if (r >= first && r <= last) sd.remove_child(row);
        }
        EditFormulasEverywhere(sheet, [&](QString& text, const RefScope& scope) {
            return CollapseFormulaRows(text, scope, first, count, copies);
        });
        pugi::xml_node root = SheetRoot(sheet);
        if (pugi::xml_node mc = Child(root, "mergeCells")) {
            for (pugi::xml_node m : Children(mc, "mergeCell")) {
                int top = 0, bottom = 0;
                // Only merges wholly inside the template go; the copies got their own in
                // FlushRepeat.
                if (RefRows(Q(m.attribute("ref").value()), top, bottom) && top >= first && bottom <= last)
                    mc.remove_child(m);
            }
            EnsureAttr(mc, "count") = int(Children(mc, "mergeCell").size());
            if (Children(mc, "mergeCell").empty()) root.remove_child(mc);
        }
        if (pugi::xml_node dw = DrawingRoot(sheet)) {
            // A copy of the anchor list, as anchors are removed during the walk.
            for (pugi::xml_node a : std::vector<pugi::xml_node>(dw.children().begin(), dw.children().end())) {
                pugi::xml_node from = Child(Child(a, "from"), "row");
                pugi::xml_node to = Child(Child(a, "to"), "row");
                if (!from) continue;
                const int r1 = std::atoi(from.text().get()) + 1;
                // An anchor without "to" spans its "from" row only.
                const int r2 = to ? std::atoi(to.text().get()) + 1 : r1;
                if (r1 >= first && r2 <= last) dw.remove_child(a);
            }
        }
        // The rows below close the gap, and everything pointing at them follows.
        ShiftRows(sheet, last + 1, -count);
    }

    // The rows of the block's template as they stand now.
    void FindTemplateRows(Block& b)
    {
        // Rows numbered within the template's range, in document order.
        b.templateRows.clear();
        for (pugi::xml_node row : Children(SheetData(b.sheet), "row")) {
            const int r = IntAttr(row, "r");
            if (r >= b.templateFirst && r < b.templateFirst + b.height) b.templateRows.push_back(row);
        }
    }

    // Puts the pending copies of every block into their sheets, right above
    // the template, and moves the template and what lies below once by all
    // of them: the same as moving them down one copy at a time. Every block
    // has written the same number of copies.
    void FlushRepeat()
    {
        // Every block holds the same number of pending copies, so the first tells whether there is
        // anything to put in.
        if (blocks.empty() || !blocks.front().pendingCopies) return;
        // The references of a copy, first: copy k of a block whose template
        // stands at F points at its own rows where the template pointed at
        // the template's, and at what lies at or below a template (its own
        // or another block's) where that will have moved.
        const auto blockOf = [this](const QString& sheetName) -> const Block* {
            // At most one block stands on each sheet; sheets are matched by name,
            // case-insensitively.
            for (const Block& x : blocks)
                if (sheets[std::size_t(x.sheet)].name.compare(sheetName, Qt::CaseInsensitive) == 0) return &x;
            return nullptr;
        };
        for (Block& b : blocks) {
            const QString own = sheets[std::size_t(b.sheet)].name;
            // Trace with F = 10, h = 2 and 3 pending copies: copy k's rows become 10 + 2k and 11 +
            // 2k, its references to template rows move by 2k, and references at or below row 12
            // move by 6, where ShiftRows will put them. The copies are still outside the sheet
            // when ShiftRows runs after this loop, so these references are not moved twice.
            const int first = b.templateFirst, h = b.height;
            int k = 0;
            for (pugi::xml_node copy : Children(b.pending->document_element(), "copy")) {
                const auto map = [&](QString& text) {
                    return RewriteRefs(text, [&](FormulaRef& a, FormulaRef* end, QString&) {
                        // An unqualified reference means the copy's own sheet; a sheet without a
                        // block has no moving rows.
                        const Block* x = blockOf(a.qualified ? a.sheet : own);
                        if (!x) return false;
                        bool changed = false;
                        for (FormulaRef* r : {&a, end}) {
                            if (!r) continue;
                            int delta = 0;
                            // For another block's sheet, everything from its template down moves
                            // by that block's copies.
                            if (x == &b && r->row >= first && r->row < first + h)
                                delta = k * h;
                            else if (r->row >= x->templateFirst + (x == &b ? h : 0))
                                delta = x->pendingCopies * x->height;
                            if (!delta) continue;
                            r->row = std::clamp(r->row + delta, 1, MaxRow);
                            changed = true;
                        }
                        return changed;
                    });
                };
                for (pugi::xml_node row : Children(copy, "row")) {
                    // The pending rows kept their template numbers.
                    const int r = IntAttr(row, "r") + k * h;
                    row.attribute("r") = r;
                    for (pugi::xml_node c : Children(row, "c")) {
                        c.attribute("r") = U8(CellName(r, CellCol(c))).c_str();
                        pugi::xml_node f = Child(c, "f");
                        if (!f) continue;
                        QString text = Q(f.text().get());
                        if (map(text)) f.text().set(U8(text).c_str());
                        // An array formula's range moves too; a #REF! result keeps the old range.
                        if (pugi::xml_attribute a = f.attribute("ref")) {
                            QString ref = Q(a.value());
                            if (map(ref) && !ref.contains(QLatin1Char('#'))) a = U8(ref).c_str();
                        }
                    }
                }
                ++k;
            }
        }
        // Then the room for them.
        for (const Block& b : blocks) ShiftRows(b.sheet, b.templateFirst, b.pendingCopies * b.height);
        for (Block& b : blocks) {
            const int first = b.templateFirst, h = b.height, n = b.pendingCopies;
            pugi::xml_node sd = SheetData(b.sheet);
            // The copies go just above the template's first row in document order; a template
            // without row nodes has them appended at the end.
            const pugi::xml_node before = b.templateRows.empty() ? pugi::xml_node() : b.templateRows.front();
            const std::vector<pugi::xml_node> copies = Children(b.pending->document_element(), "copy");
            for (std::size_t k = 0; k < copies.size(); ++k) {
                const bool last = k + 1 == copies.size();
                // The pending document is freed below, so the last copy's rows are taken from the
                // sheet.
                if (last) b.lastCopy.clear();
                for (pugi::xml_node row : Children(copies[k], "row")) {
                    pugi::xml_node put = before ? sd.insert_copy_before(row, before) : sd.append_copy(row);
                    if (last) b.lastCopy.push_back(put);
                }
            }
            // Each copy gets the template's merges, moved from their recorded rows: with merges
            // recorded at row 10 and copies of 2 rows from row 10, copy 1's merge at 10:11 becomes
            // 12:13. New merge elements copy an existing one, keeping its prefix.
            if (pugi::xml_node mc = Child(SheetRoot(b.sheet), "mergeCells"); mc && Child(mc, "mergeCell")) {
                for (int k = 0; k < n; ++k) {
                    for (QString ref : b.merges) {
                        // fromRow 1 moves every end by the same distance.
                        ShiftRefRows(ref, 1, first + k * h - b.mergesFirst);
                        mc.append_copy(Child(mc, "mergeCell")).attribute("ref") = U8(ref).c_str();
                    }
                }
                EnsureAttr(mc, "count") = int(Children(mc, "mergeCell").size());
            }
            // The template now stands below all copies.
            b.templateFirst = first + n * h;
            b.pending.reset();
            b.pendingCopies = 0;
            // The index pointed into the freed pending document; the next ReplaceInRepeat rebuilds
            // it.
            b.lastCells.clear();
            b.lastCellsKnown = false;
            FindTemplateRows(b);
        }
    }

    void UpdateDimension(int sheet)
    {
        // The smallest rectangle around every cell element, styled empty cells included. An empty
        // sheet gets "A1", a single cell its own name.
        int minR = 0, maxR = 0, minC = 0, maxC = 0;
        for (pugi::xml_node row : Children(SheetData(sheet), "row")) {
            const int r = IntAttr(row, "r");
            for (pugi::xml_node c : Children(row, "c")) {
                const int col = CellCol(c);
                if (!minR || r < minR) minR = r;
                maxR = std::max(maxR, r);
                if (!minC || col < minC) minC = col;
                maxC = std::max(maxC, col);
            }
        }
        pugi::xml_node root = SheetRoot(sheet);
        pugi::xml_node dim = Child(root, "dimension");
        // A new dimension goes after sheetPr, or first.
        if (!dim) {
            pugi::xml_node pr = Child(root, "sheetPr");
            dim = pr ? root.insert_child_after(Named(root, "dimension").c_str(), pr)
                     : root.prepend_child(Named(root, "dimension").c_str());
        }
        const QString ref = !minR ? QStringLiteral("A1")
                            : (minR == maxR && minC == maxC)
                                ? CellName(minR, minC)
                                : CellName(minR, minC) + QLatin1Char(':') + CellName(maxR, maxC);
        EnsureAttr(dim, "ref") = U8(ref).c_str();
    }

    // Column width in pixels from the sheet's columns.
    double ColumnPx(int sheet, int col0)
    {
        // col0 is 0-based. A width in characters times 7, rounded, is the pixel width: 10 gives 70
        // px. Without a column entry: the default width, else the base width × 7 + 8, 64 px for
        // the usual base of 8.
        pugi::xml_node root = SheetRoot(sheet);
        for (pugi::xml_node c : Children(Child(root, "cols"), "col"))
            if (col0 + 1 >= IntAttr(c, "min") && col0 + 1 <= IntAttr(c, "max") && c.attribute("width"))
                return std::trunc(c.attribute("width").as_double() * 7.0 + 0.5);
        const pugi::xml_node fmt = Child(root, "sheetFormatPr");
        if (fmt.attribute("defaultColWidth")) return std::trunc(fmt.attribute("defaultColWidth").as_double() * 7.0 + 0.5);
        return (fmt.attribute("baseColWidth") ? fmt.attribute("baseColWidth").as_double(8) : 8.0) * 7.0 + 8.0;
    }

    double RowPx(int sheet, int row0)
    {
        const pugi::xml_node row = FindRow(sheet, row0 + 1);
        // Points to pixels at 96 DPI: 15 pt is 20 px.
        if (row && row.attribute("ht")) return row.attribute("ht").as_double() * 96.0 / 72.0;
        const pugi::xml_node fmt = Child(SheetRoot(sheet), "sheetFormatPr");
        // The sheet's default row height, else 15 pt.
        return fmt.attribute("defaultRowHeight").as_double(DefaultLinePt) * 96.0 / 72.0;
    }

    pugi::xml_node PictureAnchor(const CellRef& cell, PictureRect* rect)
    {
        // Finds the anchor whose top-left cell, 0-based in the drawing, is the given one and which
        // holds a picture; shapes and charts are passed over.
        if (!cell.IsValid() || std::size_t(cell.sheet) >= sheets.size()) return {};
        pugi::xml_node dw = DrawingRoot(cell.sheet);
        if (!dw) return {};
        for (pugi::xml_node a = dw.first_child(); a; a = a.next_sibling()) {
            if (!Is(a, "twoCellAnchor") && !Is(a, "oneCellAnchor")) continue;
            const pugi::xml_node from = Child(a, "from");
            const pugi::xml_node pic = Child(a, "pic");
            if (!from || !pic) continue;
            const int col = std::atoi(Child(from, "col").text().get());
            const int row = std::atoi(Child(from, "row").text().get());
            if (col != cell.col - 1 || row != cell.row - 1) continue;
            if (rect) {
                rect->col = col;
                rect->row = row;
                rect->colOffsetEmu = std::atoll(Child(from, "colOff").text().get());
                rect->rowOffsetEmu = std::atoll(Child(from, "rowOff").text().get());
                const pugi::xml_node xfrmExt = Child(Child(Child(pic, "spPr"), "xfrm"), "ext");
                const pugi::xml_node ext = Child(a, "ext");
                // The size comes from the anchor's ext, else the picture's own transform, else the
                // cells the anchor spans.
                if (ext && ext.attribute("cx").as_llong() > 0) {
                    rect->widthPx = ext.attribute("cx").as_llong() / EmuPerPx;
                    rect->heightPx = ext.attribute("cy").as_llong() / EmuPerPx;
                } else if (xfrmExt && xfrmExt.attribute("cx").as_llong() > 0) {
                    rect->widthPx = xfrmExt.attribute("cx").as_llong() / EmuPerPx;
                    rect->heightPx = xfrmExt.attribute("cy").as_llong() / EmuPerPx;
                } else if (const pugi::xml_node to = Child(a, "to")) {
                    // Only the cells: add up the columns and rows it spans.
                    const int toCol = std::atoi(Child(to, "col").text().get());
                    const int toRow = std::atoi(Child(to, "row").text().get());
                    // From the "from" offset to the "to" offset: from column 1 at offset 0 to
                    // column 3 at 95250 EMU, with 64 px columns, gives 128 + 10 = 138 px.
                    double w = -rect->colOffsetEmu / EmuPerPx, h = -rect->rowOffsetEmu / EmuPerPx;
                    // The bounds stop the walk on anchors with absurd ends.
                    for (int c = col; c < toCol && c < col + MaxCol; ++c) w += ColumnPx(cell.sheet, c);
                    for (int r = row; r < toRow && r < row + 10000; ++r) h += RowPx(cell.sheet, r);
                    w += std::atoll(Child(to, "colOff").text().get()) / EmuPerPx;
                    h += std::atoll(Child(to, "rowOff").text().get()) / EmuPerPx;
                    // A negative span is held at 0.
                    rect->widthPx = std::max(0.0, w);
                    rect->heightPx = std::max(0.0, h);
                }
            }
            return a;
        }
        return {};
    }
};

// ---------------------------------------------------------------------------
// Appended sheets

struct SheetWriter::Impl {
    // One cell of the row being built.
    struct Cell {
        CellValue value;
        std::vector<TextRun> runs;  // rich text after value.text
        CellStyle style;
    };
    // The rows file, written in order as the sheet grows.
    QFile file;
    // Rows not yet written; flushed to the file once past 1 MiB.
    std::string buffer;
    // Cells of the current row, by column from 1.
    std::vector<Cell> cells;
    // The current row's style, merged into each cell added after SetRowStyle.
    CellStyle rowStyle;
    // Set by SetRowMultiLineHeight for the current row only.
    bool multiLine = false;
    bool open = false;
    // Column widths in pixels, by 1-based column.
    std::map<int, double> widths;
    // Column styles, merged into cells added later and written on the column's <col>.
    std::map<int, CellStyle> colStyles;
    // Column letters, made once per column.
    std::vector<std::string> colNames;
    // The widest column written, for the sheet's dimension.
    int maxCol = 0;
    QString part;          // set when the workbook registers the sheet
    QString assembled;     // the complete sheet file

    // Appends the buffered rows to the rows file.
    void WriteBuffer()
    {
        // A short write throws before the buffer is cleared.
        if (!buffer.empty() && file.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
            throw WorkbookError("Cannot write the temporary file " + U8(file.fileName()) + ".");
        buffer.clear();
    }
};

SheetWriter::SheetWriter(Workbook* wb, const QString& name, const QString& rowsFile)
    : m_wb(wb), m_name(name), m_rowsFile(rowsFile), d(std::make_unique<Impl>())
{
    // Opened and truncated at once, so a failure shows on AddSheet.
    d->file.setFileName(rowsFile);
    if (!d->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw WorkbookError("Cannot write the temporary file " + U8(rowsFile) + ".");
    d->open = true;
    // Grows to the flush size only for a sheet that needs it; most appended
    // sheets are a few rows.
    d->buffer.reserve(std::size_t(64) << 10);
}

SheetWriter::~SheetWriter()
{
    // Both temporary files go with the writer; the workbook keeps its writers until it is loaded
    // again or destroyed, so Save finds the files.
    if (d->file.isOpen()) d->file.close();
    QFile::remove(m_rowsFile);
    if (!d->assembled.isEmpty()) QFile::remove(d->assembled);
}

QString SheetWriter::Name() const
{
    return m_name;
}

void SheetWriter::FlushRow()
{
    // Row 0 means no row was begun.
    if (m_row == 0) return;
    std::string& out = d->buffer;
    const std::string rowNo = std::to_string(m_row);
    out += "<row r=\"";
    out += rowNo;
    out += '"';
    // Height from the most lines of any cell, text and runs counted by their line feeds: three
    // lines ask for 45 pt, capped at 409.
    if (d->multiLine) {
        int lines = 1;
        for (const auto& c : d->cells) {
            int n = int(c.value.text.count(QLatin1Char('\n'))) + 1;
            for (const auto& r : c.runs) n += int(r.text.count(QLatin1Char('\n')));
            lines = std::max(lines, n);
        }
        out += " ht=\"";
        AppendNumber(out, std::min(MaxRowPt, lines * DefaultLinePt));
        out += "\" customHeight=\"1\"";
    }
    out += '>';
    int col = 0;
    // Cells are numbered by position; an empty unstyled one writes nothing but still takes its
    // column.
    for (const auto& c : d->cells) {
        ++col;
        // Cells past the last column are dropped.
        if (col > MaxCol) break;
        const bool hasStyle = !(c.style == CellStyle{});
        if (c.value.kind == CellValue::Empty && c.runs.empty() && !hasStyle) continue;
        while (int(d->colNames.size()) < col) d->colNames.push_back(ColumnName(int(d->colNames.size()) + 1).toStdString());
        d->maxCol = std::max(d->maxCol, col);
        out += "<c r=\"";
        out += d->colNames[std::size_t(col - 1)];
        out += rowNo;
        out += '"';
        // Formats are made in the template's stylesheet, shared with its own cells.
        const int xf = m_wb->d->XfFor(c.style, m_wb->m_dateFormat);
        if (xf) {
            out += " s=\"";
            out += std::to_string(xf);
            out += '"';
        }
        switch (c.value.kind) {
        case CellValue::Empty:
            // Empty with runs falls through as rich text.
            if (c.runs.empty()) {
                out += "/>";
                continue;
            }
            [[fallthrough]];
        case CellValue::Text:
            out += " t=\"inlineStr\"><is>";
            if (c.runs.empty()) {
                out += "<t xml:space=\"preserve\">";
                AppendEscaped(out, c.value.text);
                out += "</t>";
            } else {
                // Plain text before the runs becomes a first run, as an inline string holds either
                // plain text or runs.
                if (!c.value.text.isEmpty()) {
                    out += "<r><t xml:space=\"preserve\">";
                    AppendEscaped(out, c.value.text);
                    out += "</t></r>";
                }
                for (const auto& r : c.runs) {
                    out += "<r>";
                    // A run with properties does not inherit the cell's font.
                    if (r.superscript || c.style.italic) {
                        out += "<rPr>";
                        if (c.style.italic) out += "<i/>";
                        if (r.superscript) out += "<vertAlign val=\"superscript\"/>";
                        out += "</rPr>";
                    }
                    out += "<t xml:space=\"preserve\">";
                    AppendEscaped(out, r.text);
                    out += "</t></r>";
                }
            }
            out += "</is></c>";
            break;
        case CellValue::Number:
        case CellValue::DateTime:
            // A workbook cannot hold inf or NaN: the cell shows #NUM!.
            if (std::isfinite(c.value.number)) {
                out += "><v>";
                AppendNumber(out, c.value.number);
                out += "</v></c>";
            } else {
                out += " t=\"e\"><v>#NUM!</v></c>";
            }
            break;
        }
    }
    out += "</row>";
    // Buffers past 1 MiB go to the file, keeping memory bounded for large sheets.
    if (out.size() > (1 << 20)) d->WriteBuffer();
    d->cells.clear();
    // Row style and multi-line height hold for one row only.
    d->rowStyle = CellStyle{};
    d->multiLine = false;
}

void SheetWriter::AddRow()
{
    // Rows can be added only before Finish.
    if (!d->open) throw WorkbookError("The sheet " + U8(m_name) + " is already finished.");
    if (m_row >= MaxRow) throw WorkbookError("A sheet holds at most 1,048,576 rows.");
    // The previous row is written, then the next number taken: rows run from 1 to 1048576 without
    // gaps.
    FlushRow();
    ++m_row;
}

void SheetWriter::AddEmpty()
{
    // A cell before any row begins row 1.
    if (m_row == 0) AddRow();
    Impl::Cell c;
    const int col = int(d->cells.size()) + 1;
    auto it = d->colStyles.find(col);
    // The row style, merged with the column's style when it has one.
    c.style = it != d->colStyles.end() ? d->rowStyle.MergedWith(it->second) : d->rowStyle;
    d->cells.push_back(std::move(c));
}

void SheetWriter::AddText(const QString& text)
{
    AddEmpty();
    d->cells.back().value = CellValue::MakeText(text);
}

void SheetWriter::AddNumber(double value, int decimals)
{
    AddEmpty();
    d->cells.back().value = CellValue::MakeNumber(value);
    // decimals -1 keeps the style's decimals.
    if (decimals >= 0) d->cells.back().style.decimals = decimals;
}

void SheetWriter::AddDateTime(double dateTime)
{
    AddEmpty();
    d->cells.back().value = CellValue::MakeDateTime(dateTime);
    // The flag gives the cell the workbook's date format in XfFor.
    d->cells.back().style.dateTime = true;
}

void SheetWriter::AppendRichText(const QString& text, bool superscript)
{
    // Runs join the row's last cell, or a new one when the row has none.
    if (d->cells.empty()) AddEmpty();
    Impl::Cell& c = d->cells.back();
    // A number or date in that cell is replaced by empty text.
    if (c.value.kind != CellValue::Text && c.value.kind != CellValue::Empty)
        c.value = CellValue::MakeText(QString());
    c.runs.push_back({text, superscript});
}

void SheetWriter::SetCellStyle(const CellStyle& style)
{
    if (d->cells.empty()) AddEmpty();
    // Merged, so flags already set stay.
    d->cells.back().style = d->cells.back().style.MergedWith(style);
}

void SheetWriter::SetRowStyle(const CellStyle& style)
{
    if (m_row == 0) AddRow();
    d->rowStyle = d->rowStyle.MergedWith(style);
    // Cells already in the row get it too, besides those added later.
    for (auto& c : d->cells) c.style = c.style.MergedWith(style);
}

void SheetWriter::SetRowMultiLineHeight()
{
    if (m_row == 0) AddRow();
    d->multiLine = true;
}

void SheetWriter::SetColumnWidth(int col, double pixels)
{
    // Columns outside 1 to MaxCol are ignored; negative widths become 0.
    if (col >= 1 && col <= MaxCol) d->widths[col] = std::max(0.0, pixels);
}

void SheetWriter::SetColumnStyle(int col, const CellStyle& style)
{
    // Replaces any earlier style of the column; cells already added keep theirs.
    if (col >= 1 && col <= MaxCol) d->colStyles[col] = style;
}

void SheetWriter::Finish()
{
    // Repeated calls do nothing.
    if (!d->open) return;
    FlushRow();
    d->WriteBuffer();
    d->file.close();
    d->open = false;
}

// ---------------------------------------------------------------------------

Workbook::Workbook() : d(std::make_unique<Impl>()) {}

Workbook::~Workbook() = default;

bool Workbook::CanFill(const QString& path)
{
    // Only these four extensions, in any case.
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QStringLiteral("xlsx") || ext == QStringLiteral("xlsm") || ext == QStringLiteral("xltx") ||
           ext == QStringLiteral("xltm");
}

void Workbook::Load(const QString& path)
{
    // A fresh state: earlier parts, blocks and appended sheets go, and with the writers their
    // temporary files.
    d = std::make_unique<Impl>();
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z) {
        // A missing or unreadable file is told apart from one that is not a zip archive.
        if (err == ZIP_ER_NOENT || err == ZIP_ER_OPEN || err == ZIP_ER_READ)
            throw WorkbookError("The template " + U8(path) + " cannot be opened.");
        throw WorkbookError("The template " + U8(path) + " is not a workbook (not a zip archive).");
    }
    LoadArchive(z, path);
}

void Workbook::LoadData(const QByteArray& bytes, const QString& name)
{
    d = std::make_unique<Impl>();
    zip_error_t error;
    zip_error_init(&error);
    // The source only borrows the bytes; `bytes` outlives the archive.
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    // On success the archive owns the source; on failure it is freed here.
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!z) {
        if (src) zip_source_free(src);
        throw WorkbookError("The template " + U8(name) + " is not a workbook (not a zip archive).");
    }
    LoadArchive(z, name);
}

void Workbook::LoadArchive(zip_t* z, const QString& path)
{
    // The archive is only read, so it is discarded on every way out, throws included.
    struct Closer {
        zip_t* z;
        ~Closer() { zip_discard(z); }
    } closer{z};
    const zip_int64_t n = zip_get_num_entries(z, 0);
    // A count past the limit is refused before anything is read.
    if (n < 0 || n > m_limits.maxEntries) throw WorkbookError("The template " + U8(path) + " has too many parts.");
    qint64 total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
            throw WorkbookError("The template " + U8(path) + " is damaged.");
        const QString name = QString::fromUtf8(st.name);
        // Folder entries hold no part.
        if (name.endsWith(QLatin1Char('/'))) continue;
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw WorkbookError("The template " + U8(path) + " is encrypted.");
        // Stated sizes beyond any qint64 must not wrap into small ones.
        if (st.size > zip_uint64_t(m_limits.maxEntryBytes) || (total += qint64(st.size)) > m_limits.maxTotalBytes)
            throw WorkbookError("The template " + U8(path) + " is too large (part " + U8(name) + ").");
        // Parts above the size floor are refused when they unpack to a higher multiple of their
        // packed size than maxRatio allows.
        if ((st.valid & ZIP_STAT_COMP_SIZE) && qint64(st.size) > m_limits.ratioFloorBytes &&
            qint64(st.size) / std::max<qint64>(qint64(st.comp_size), 1) > m_limits.maxRatio)
            throw WorkbookError("The template " + U8(path) + " is too large (part " + U8(name) + ").");
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f) throw WorkbookError("The template " + U8(path) + " is damaged (part " + U8(name) + ").");
        // Sized exactly to the stated size.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = st.size ? zip_fread(f, data.data(), st.size) : 0;
        // One byte more must not come: the stored size is what we trust.
        char extra;
        const zip_int64_t more = zip_fread(f, &extra, 1);
        zip_fclose(f);
        if (got != zip_int64_t(st.size) || more != 0)
            throw WorkbookError("The template " + U8(path) + " is damaged (part " + U8(name) + ").");
        // Names are normalised so lookups by resolved targets match.
        d->entries.push_back({NormalizePath(name), data, {}, false});
    }

    if (!d->FindEntry(QStringLiteral("[Content_Types].xml")))
        throw WorkbookError("The template " + U8(path) + " is not a workbook (no content types).");
    // The package relationships name the workbook part; the last officeDocument one counts.
    for (const auto& r : d->Rels(QString()))  // _rels/.rels
        if (r.type.endsWith(QStringLiteral("/officeDocument"))) d->workbookPart = r.target;
    if (d->workbookPart.isEmpty() || !d->FindEntry(d->workbookPart))
        throw WorkbookError("The template " + U8(path) + " is not a workbook (no workbook part).");

    const std::vector<Impl::Rel> rels = d->Rels(d->workbookPart);
    QString sstPart;
    for (const auto& r : rels) {
        // Styles and shared strings are optional.
        if (r.type.endsWith(QStringLiteral("/styles"))) d->stylesPart = r.target;
        if (r.type.endsWith(QStringLiteral("/sharedStrings"))) sstPart = r.target;
    }
    pugi::xml_node wb = d->Doc(d->workbookPart)->document_element();
    // The root must be a workbook element, whatever its prefix.
    if (!Is(wb, "workbook")) throw WorkbookError("The template " + U8(path) + " is not a workbook.");
    for (pugi::xml_node s : Children(Child(wb, "sheets"), "sheet")) {
        const QString name = Q(s.attribute("name").value());
        d->allSheetNames << name;
        // The relationship id is found by local name, so any prefix works.
        const QString id = Q(AttrLocal(s, "id").value());
        for (const auto& r : rels) {
            if (r.id != id) continue;
            // Only worksheets become fillable; chart sheets are listed in allSheetNames only.
            if (r.type == Q(RelWorksheet) || r.type.endsWith(QStringLiteral("/worksheet"))) {
                if (!d->FindEntry(r.target))
                    throw WorkbookError("The template " + U8(path) + " lacks the sheet " + U8(name) + ".");
                d->sheets.push_back({name, r.target});
            }
        }
    }
    if (d->sheets.empty()) throw WorkbookError("The template " + U8(path) + " has no worksheet.");
    // Every sheet is numbered before any lookup by "r".
    for (int i = 0; i < int(d->sheets.size()); ++i) d->NumberRowsAndCells(i);
    if (!sstPart.isEmpty()) {
        if (pugi::xml_document* sst = d->Doc(sstPart, false))
            for (pugi::xml_node si : Children(sst->document_element(), "si")) d->sst.push_back(Impl::RichText(si));
    }
    // A template (.xltx, .xltm) saved as a workbook must say it is one.
    pugi::xml_node ct = d->Doc(QStringLiteral("[Content_Types].xml"))->document_element();
    // Template content types become workbook ones; the workbook part's own override then decides
    // whether macros are kept.
    for (pugi::xml_node o : Children(ct, "Override")) {
        if (std::strcmp(o.attribute("ContentType").value(), CtTemplateMain) == 0) o.attribute("ContentType") = CtSheetMain;
        if (std::strcmp(o.attribute("ContentType").value(), CtTemplateMacroMain) == 0)
            o.attribute("ContentType") = CtSheetMacroMain;
        if (Q(o.attribute("PartName").value()) == QLatin1Char('/') + d->workbookPart)
            d->macroEnabled = std::strcmp(o.attribute("ContentType").value(), CtSheetMacroMain) == 0;
    }
    // Set last, so a failed load leaves the workbook unloaded.
    d->loaded = true;
}

QString Workbook::FileExtension() const
{
    // Only the macro-enabled type gives "xlsm"; every other workbook is written as "xlsx".
    return d->macroEnabled ? QStringLiteral("xlsm") : QStringLiteral("xlsx");
}

QString Workbook::SaveFilter() const
{
    // Description and pattern separated by '|'.
    return d->macroEnabled ? Tr("Excel macro-enabled workbook") + QStringLiteral(" (*.xlsm)|*.xlsm")
                           : Tr("Excel workbook") + QStringLiteral(" (*.xlsx)|*.xlsx");
}

QString Workbook::WithFileExtension(const QString& path) const
{
    // Appends the extension unless the path has it already: "report" gives "report.xlsx", "a.xls"
    // gives "a.xls.xlsx"; an empty path stays empty.
    if (path.isEmpty() || QFileInfo(path).suffix().compare(FileExtension(), Qt::CaseInsensitive) == 0) return path;
    return path + QLatin1Char('.') + FileExtension();
}

QStringList Workbook::SheetNames() const
{
    // Template sheets first, chart sheets included, then appended ones.
    QStringList names = d->allSheetNames;
    for (const auto& w : d->writers) names << w->Name();
    return names;
}

std::vector<CellRef> Workbook::FindCells(const QString& text)
{
    // Pending copies go in first, so they are searched where they will stand.
    d->FlushRepeat();
    std::vector<CellRef> out;
    // Whole cell texts compare, trimmed on both sides; results come in sheet, row and cell order.
    const QString wanted = text.trimmed();
    for (int s = 0; s < int(d->sheets.size()); ++s) {
        for (pugi::xml_node row : Children(d->SheetData(s), "row")) {
            const int r = IntAttr(row, "r");
            for (pugi::xml_node c : Children(row, "c"))
                if (d->CellTextOf(c).trimmed() == wanted) out.push_back({s, r, Impl::CellCol(c)});
        }
    }
    return out;
}

CellRef Workbook::FindCell(const QString& text)
{
    const std::vector<CellRef> all = FindCells(text);
    // An invalid CellRef when nothing matches.
    return all.empty() ? CellRef{} : all.front();
}

QString Workbook::CellText(const CellRef& cell)
{
    d->FlushRepeat();
    // An invalid or unknown cell reads as empty; nothing is created.
    if (!cell.IsValid() || std::size_t(cell.sheet) >= d->sheets.size()) return {};
    const pugi::xml_node c = d->FindCellNode(cell);
    return c ? d->CellTextOf(c) : QString();
}

int Workbook::Replace(const QString& placeholder, const CellValue& value)
{
    const std::vector<CellRef> cells = FindCells(placeholder);
    // Each match is set; the count tells how many there were.
    for (const CellRef& c : cells) SetCell(c, value);
    return int(cells.size());
}

void Workbook::SetCell(const CellRef& cell, const CellValue& value)
{
    d->FlushRepeat();
    // The row and cell are created when missing.
    if (!cell.IsValid() || std::size_t(cell.sheet) >= d->sheets.size() || cell.row > MaxRow || cell.col > MaxCol)
        throw WorkbookError("No such cell in the workbook.");
    d->SetValue(cell.sheet, d->GetCellNode(cell), value, m_dateFormat);
}

void Workbook::SetCellWrapped(const CellRef& cell)
{
    d->FlushRepeat();
    if (!cell.IsValid() || std::size_t(cell.sheet) >= d->sheets.size()) return;
    pugi::xml_node c = d->GetCellNode(cell);
    // The cell takes a wrapped copy of its present format.
    EnsureAttr(c, "s") = d->WrapXfFor(IntAttr(c, "s", 0));
    // Lines: the breaks in the text plus the wraps its width forces; a
    // merged cell is as wide as all its columns.
    int lastCol = cell.col;
    // A merge starting at the cell widens it to the merge's last column.
    for (pugi::xml_node m : Children(Child(d->SheetRoot(cell.sheet), "mergeCells"), "mergeCell")) {
        const QStringList ends = Q(m.attribute("ref").value()).remove(QLatin1Char('$')).split(QLatin1Char(':'));
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        if (ends.size() == 2 && ParseCellName(ends[0], r1, c1) && ParseCellName(ends[1], r2, c2) && r1 == cell.row &&
            c1 == cell.col)
            lastCol = std::max(lastCol, c2);
    }
    double px = 0;
    for (int col = cell.col; col <= lastCol; ++col) px += d->ColumnPx(cell.sheet, col - 1);
    // About 7 px per character after 5 px of margin: a 64 px column holds 8.4, so a text of 20
    // characters needs 3 lines, 45 pt.
    const double chars = std::max(1.0, (px - 5.0) / 7.0);
    int lines = 0;
    for (const QString& line : d->CellTextOf(c).split(QLatin1Char('\n')))
        lines += std::max(1, int(std::ceil(line.size() / chars)));
    const pugi::xml_node row = d->FindRow(cell.sheet, cell.row);
    const double current = row.attribute("ht").as_double(DefaultLinePt);
    const double wanted = std::min(MaxRowPt, lines * DefaultLinePt);
    // Only ever raises the row: a taller row stays.
    if (wanted > current) SetRowHeightPx(cell.sheet, cell.row, wanted * 96.0 / 72.0);
    d->modifiedSheets.insert(d->sheets.at(std::size_t(cell.sheet)).part);
}

void Workbook::SetRowHeightPx(int sheet, int row, double pixels)
{
    d->FlushRepeat();
    if (sheet < 0 || std::size_t(sheet) >= d->sheets.size() || row < 1 || row > MaxRow) return;
    pugi::xml_node r = d->GetRow(sheet, row);
    // Pixels to points, clamped to 0..409 and rounded to hundredths: 20 px gives 15 pt.
    const double pt = std::clamp(pixels * 72.0 / 96.0, 0.0, MaxRowPt);
    EnsureAttr(r, "ht") = NumberText(std::round(pt * 100.0) / 100.0).constData();
    EnsureAttr(r, "customHeight") = 1;
    d->modifiedSheets.insert(d->sheets.at(std::size_t(sheet)).part);
}

std::optional<PictureRect> Workbook::PictureAt(const CellRef& cell)
{
    d->FlushRepeat();
    PictureRect rect;
    // std::nullopt when no picture starts at that cell.
    if (!d->PictureAnchor(cell, &rect)) return std::nullopt;
    return rect;
}

bool Workbook::ReplacePicture(const CellRef& cell, const QString& imageFile)
{
    d->FlushRepeat();
    PictureRect rect;
    pugi::xml_node anchor = d->PictureAnchor(cell, &rect);
    // false when no picture starts at the cell.
    if (!anchor) return false;
    QImage image(imageFile);
    // Any image Qt can read is stored as PNG.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw WorkbookError("The image " + U8(imageFile) + " cannot be read.");
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        if (!image.save(&buf, "PNG")) throw WorkbookError("The image " + U8(imageFile) + " cannot be converted.");
    }
    // Whole pixels, halves to the even neighbour.
    const double width = rect.widthPx > 0 ? std::nearbyint(rect.widthPx) : image.width();
    // Keeps the aspect ratio: a 400 by 300 image in a 200 px slot becomes 200 by 150. Without an
    // anchor width, the image's own width counts.
    const double height = std::nearbyint(double(image.height()) / image.width() * width);

    QString drawingPart;
    // The drawing PictureAnchor searched, so the new relationship sits beside the anchor.
    d->DrawingRoot(cell.sheet, &drawingPart);
    const QString media = d->UniquePartName(QStringLiteral("xl/media"), QStringLiteral("cvx_image"), QStringLiteral("png"));
    d->PutEntry(media, png);
    d->AddContentTypeDefault("png", "image/png");
    // Related from the drawing part, where the blip's embed id is looked up.
    const QString relId = d->AddRel(drawingPart, RelImage, media);

    pugi::xml_node pic = Child(anchor, "pic");
    pugi::xml_node blip = Child(Child(pic, "blipFill"), "blip");
    if (!blip) throw WorkbookError("The picture of the template has no image.");
    pugi::xml_attribute embed = AttrLocal(blip, "embed");
    // A blip without an embed attribute gets one under a prefix declared on the blip itself.
    if (!embed) {
        blip.append_attribute("xmlns:cvxr") = NsRel;
        embed = blip.append_attribute("cvxr:embed");
    }
    embed = U8(relId).c_str();

    // One cell and a size: the picture no longer stretches with the cells.
    const long long cx = std::llround(width * EmuPerPx), cy = std::llround(height * EmuPerPx);
    anchor.set_name(Named(anchor, "oneCellAnchor").c_str());
    anchor.remove_attribute("editAs");
    if (pugi::xml_node to = Child(anchor, "to")) anchor.remove_child(to);
    pugi::xml_node from = Child(anchor, "from");
    // Offsets snap to whole pixels, matching the whole-pixel size.
    for (const char* off : {"colOff", "rowOff"})
        if (pugi::xml_node o = Child(from, off))
            o.text().set(std::llround(std::nearbyint(std::atoll(o.text().get()) / EmuPerPx) * EmuPerPx));
    pugi::xml_node ext = Child(anchor, "ext");
    // ext follows from in a one-cell anchor.
    if (!ext) ext = anchor.insert_child_after(Named(anchor, "ext").c_str(), from);
    EnsureAttr(ext, "cx") = cx;
    EnsureAttr(ext, "cy") = cy;
    if (pugi::xml_node xext = Child(Child(Child(pic, "spPr"), "xfrm"), "ext")) {
        EnsureAttr(xext, "cx") = cx;
        EnsureAttr(xext, "cy") = cy;
    }
    // The row takes the picture's height, so a taller row shrinks too.
    SetRowHeightPx(cell.sheet, cell.row, height);
    return true;
}

int Workbook::BeginRepeat(const QStringList& rowPlaceholders)
{
    // A block still open keeps what it wrote, as its template rows stay.
    d->FlushRepeat();
    // Blocks of an earlier repeat were flushed above and are dropped; their rows stay in the
    // sheet.
    d->blocks.clear();
    QSet<QString> names;
    // Placeholders are matched trimmed, like FindCells.
    for (const QString& p : rowPlaceholders) names.insert(p.trimmed());
    for (int s = 0; s < int(d->sheets.size()); ++s) {
        // Per sheet, the block spans from the first to the last row holding any row placeholder,
        // rows between included; a sheet without one gets no block.
        int first = 0, last = 0;
        for (pugi::xml_node row : Children(d->SheetData(s), "row")) {
            const int r = IntAttr(row, "r");
            for (pugi::xml_node c : Children(row, "c")) {
                if (!names.contains(d->CellTextOf(c).trimmed())) continue;
                if (!first || r < first) first = r;
                last = std::max(last, r);
            }
        }
        if (!first) continue;
        // Shared formulas become plain first, so each copy carries complete formula text.
        d->UnshareFormulas(s);
        Impl::Block b;
        b.sheet = s;
        b.height = last - first + 1;
        b.templateFirst = first;
        d->FindTemplateRows(b);
        // Merged ranges inside the block repeat with it.
        b.mergesFirst = first;
        for (pugi::xml_node m : Children(Child(d->SheetRoot(s), "mergeCells"), "mergeCell")) {
            int top = 0, bottom = 0;
            const QString ref = Q(m.attribute("ref").value());
            // Only merges wholly inside the block repeat.
            if (RefRows(ref, top, bottom) && top >= first && bottom <= last) b.merges.push_back(ref);
        }
        d->blocks.push_back(std::move(b));
    }
    d->repeating = true;
    // The number of sheets with a block; 0 when no placeholder was found, and NextRepeat then does
    // nothing.
    return int(d->blocks.size());
}

void Workbook::NextRepeat()
{
    if (!d->repeating) throw WorkbookError("No repeated block has been started.");
    for (auto& b : d->blocks) {
        if (!b.pending) {
            b.pending = std::make_unique<pugi::xml_document>();
            b.pending->append_child("pending");
        }
        pugi::xml_node copy = b.pending->document_element().append_child("copy");
        b.lastCopy.clear();
        // Each copy is a snapshot of the template as it stands, placeholders included; the
        // template itself is never filled.
        for (pugi::xml_node row : b.templateRows) b.lastCopy.push_back(copy.append_copy(row));
        b.lastCells.clear();
        b.lastCellsKnown = false;
        // One copy per block on every call, so pending counts stay equal.
        ++b.pendingCopies;
        ++b.copies;
    }
}

int Workbook::ReplaceInRepeat(const QString& placeholder, const CellValue& value)
{
    // Changes the latest copy only, in its pending rows when it is not yet flushed.
    const QString wanted = placeholder.trimmed();
    int n = 0;
    for (auto& b : d->blocks) {
        // A block without copies has nothing to fill.
        if (!b.copies) continue;
        if (!b.lastCellsKnown) {
            for (pugi::xml_node row : b.lastCopy)
                for (pugi::xml_node c : Children(row, "c")) b.lastCells[d->CellTextOf(c).trimmed()].push_back(c);
            b.lastCellsKnown = true;
        }
        const auto it = b.lastCells.find(wanted);
        if (it == b.lastCells.end()) continue;
        // Taken out so each cell can be indexed again under its new text.
        const std::vector<pugi::xml_node> cells = std::move(it->second);
        b.lastCells.erase(it);
        for (pugi::xml_node c : cells) {
            d->SetValue(b.sheet, c, value, m_dateFormat);
            ++n;
            // What the cell holds now is what a later call finds in it.
            b.lastCells[d->CellTextOf(c).trimmed()].push_back(c);
        }
    }
    return n;
}

void Workbook::EndRepeat()
{
    // Pending copies go in first, so copies and template stand where the removal expects them.
    d->FlushRepeat();
    // Formulas that pointed into the template block point at the last copy.
    for (const auto& b : d->blocks) {
        // Ranges are spread while the template still stands at templateFirst; DeleteTemplateRows
        // then removes it and moves the rows below up.
        d->SpreadOverCopies(b.sheet, b.templateFirst, b.height, b.copies);
        d->DeleteTemplateRows(b.sheet, b.templateFirst, b.height, b.copies);
    }
    d->blocks.clear();
    d->repeating = false;
}

QString Workbook::UniqueSheetName(const QString& wanted) const
{
    QString base;
    for (QChar c : wanted) {
        // Characters sheet names may not hold, and control characters, become '_'.
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            base += QLatin1Char('_');
        else
            base += c;
    }
    while (base.startsWith(QLatin1Char('\''))) base.remove(0, 1);
    while (base.endsWith(QLatin1Char('\''))) base.chop(1);
    base = base.trimmed();
    if (base.isEmpty()) base = QStringLiteral("Sheet");
    // The name "History", in any case, gets an underscore.
    if (base.compare(QStringLiteral("History"), Qt::CaseInsensitive) == 0) base += QStringLiteral("_");
    // At most 31 characters.
    base = base.left(31);
    const QStringList used = SheetNames();
    auto taken = [&](const QString& n) {
        for (const QString& u : used)
            if (u.compare(n, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    QString name = base;
    // Suffixes " (2)", " (3)" and on, the base cut so the whole stays within 31: "Data" taken
    // gives "Data (2)". Names compare case-insensitively with every sheet, appended ones included.
    for (int i = 2; taken(name); ++i) {
        const QString suffix = QStringLiteral(" (%1)").arg(i);
        name = base.left(31 - suffix.size()) + suffix;
    }
    return name;
}

SheetWriter& Workbook::AddSheet(const QString& name)
{
    if (!d->loaded) throw WorkbookError("No template is loaded.");
    const QString file = NewTempFileName(QStringLiteral("sheet-rows-"), QStringLiteral(".xml"));
    if (file.isEmpty()) throw WorkbookError("No temporary folder is available.");
    // The writer belongs to the workbook; the reference holds until the workbook is loaded again
    // or destroyed.
    d->writers.push_back(std::unique_ptr<SheetWriter>(new SheetWriter(this, UniqueSheetName(name), file)));
    return *d->writers.back();
}

void Workbook::Save(const QString& path)
{
    d->FlushRepeat();
    if (!d->loaded) throw WorkbookError("No template is loaded.");
    // Appended sheets: finish, register and assemble each.
    pugi::xml_node wb = d->Doc(d->workbookPart)->document_element();
    for (auto& w : d->writers) {
        // Writes the last row; later additions throw.
        w->Finish();
        SheetWriter::Impl& wd = *w->d;
        // Registered on the first save only; a later save reuses the part and rewrites its file.
        if (wd.part.isEmpty()) {
            wd.part = d->UniquePartName(DirOf(d->workbookPart) + QStringLiteral("/worksheets"), QStringLiteral("cvx_sheet"),
                                        QStringLiteral("xml"));
            const QString relId = d->AddRel(d->workbookPart, RelWorksheet, wd.part);
            d->AddContentTypeOverride(wd.part, CtWorksheet);
            pugi::xml_node sheetsNode = Child(wb, "sheets");
            int maxId = 0;
            std::string relPrefix;
            for (pugi::xml_node s : Children(sheetsNode, "sheet")) {
                // The new sheet id is one above the highest, and its relationship attribute takes
                // the prefix the existing sheets use.
                maxId = std::max(maxId, IntAttr(s, "sheetId"));
                if (pugi::xml_attribute a = AttrLocal(s, "id"))
                    relPrefix = std::string(a.name(), std::size_t(std::strchr(a.name(), ':') - a.name()));
            }
            // Without a prefix found, "r" is used and declared on the workbook root unless already
            // there.
            if (relPrefix.empty()) {
                relPrefix = "r";
                if (!wb.attribute("xmlns:r")) wb.append_attribute("xmlns:r") = NsRel;
            }
            pugi::xml_node s = sheetsNode.append_child(Named(sheetsNode, "sheet").c_str());
            s.append_attribute("name") = U8(w->Name()).c_str();
            s.append_attribute("sheetId") = maxId + 1;
            s.append_attribute((relPrefix + ":id").c_str()) = U8(relId).c_str();
            // An entry without data: the assembled file is attached below.
            d->entries.push_back({wd.part, {}, {}, true});
        }
        // Header and columns, then the rows as written, then the end.
        QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"";
        head += NsMain;
        head += "\" xmlns:r=\"";
        head += NsRel;
        head += "\"><dimension ref=\"";
        // From A1 to the last row and the widest column written; "A1" for an empty sheet.
        head += w->RowCount() && wd.maxCol ? (QStringLiteral("A1:") + CellName(w->RowCount(), wd.maxCol)).toLatin1()
                                           : QByteArray("A1");
        head += "\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
        std::set<int> cols;
        for (const auto& [c, px] : wd.widths) cols.insert(c);
        for (const auto& [c, st] : wd.colStyles) cols.insert(c);
        if (!cols.empty()) {
            head += "<cols>";
            for (int c : cols) {
                head += "<col min=\"" + QByteArray::number(c) + "\" max=\"" + QByteArray::number(c) + "\"";
                auto wi = wd.widths.find(c);
                // Pixels to character widths in 1/256 steps: 100 px gives 3657/256, 14.28515625. A
                // column with only a style gets the default width.
                const double width = wi != wd.widths.end() ? std::trunc(wi->second * 256.0 / 7.0) / 256.0 : 9.140625;
                head += " width=\"" + NumberText(width) + "\"";
                if (wi != wd.widths.end()) head += " customWidth=\"1\"";
                auto si = wd.colStyles.find(c);
                if (si != wd.colStyles.end()) head += " style=\"" + QByteArray::number(d->XfFor(si->second, m_dateFormat)) + "\"";
                head += "/>";
            }
            head += "</cols>";
        }
        head += "<sheetData>";
        const QByteArray tail = "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                                "header=\"0.3\" footer=\"0.3\"/></worksheet>";
        // Made once per writer; later saves overwrite it.
        if (wd.assembled.isEmpty()) wd.assembled = NewTempFileName(QStringLiteral("sheet-"), QStringLiteral(".xml"));
        QFile out(wd.assembled);
        QFile rows(w->m_rowsFile);
        bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && rows.open(QIODevice::ReadOnly) &&
                  out.write(head) == head.size();
        // Each read asks for at least 1 byte, so only the end of the file gives an empty chunk and
        // ends the copy.
        QByteArray chunk;
        // At most 1 MB at a time, and no more than is left: most appended
        // sheets are small.
        while (ok && !(chunk = rows.read(std::clamp<qint64>(rows.size() - rows.pos(), 1, 1 << 20))).isEmpty())
            ok = out.write(chunk) == chunk.size();
        ok = ok && out.write(tail) == tail.size();
        out.close();
        // Any failed open, read or write throws; the target file is not touched yet.
        if (!ok || out.error() != QFileDevice::NoError)
            throw WorkbookError("Cannot write the temporary file " + U8(wd.assembled) + ".");
        Impl::Entry* e = d->FindEntry(wd.part);
        // Save writes this member from the assembled file, at the fast compression level.
        e->file = wd.assembled;
        e->bulk = true;
    }

    // Row shifts leave the calculation chain stale: drop it and let the
    // spreadsheet recalculate on opening.
    for (const auto& r : d->Rels(d->workbookPart)) {
        if (!r.type.endsWith(QStringLiteral("/calcChain"))) continue;
        // The chain goes from the entries, the workbook relationships and the content types
        // together.
        d->entries.erase(std::remove_if(d->entries.begin(), d->entries.end(),
                                        [&](const Impl::Entry& e) { return e.name == r.target; }),
                         d->entries.end());
        pugi::xml_node rels = d->Doc(RelsPartOf(d->workbookPart))->document_element();
        for (pugi::xml_node x : Children(rels, "Relationship"))
            if (Q(x.attribute("Id").value()) == r.id) rels.remove_child(x);
        pugi::xml_node ct = d->Doc(QStringLiteral("[Content_Types].xml"))->document_element();
        for (pugi::xml_node o : Children(ct, "Override"))
            if (Q(o.attribute("PartName").value()) == QLatin1Char('/') + r.target) ct.remove_child(o);
    }
    pugi::xml_node calcPr = Child(wb, "calcPr");
    if (!calcPr) {
        // Its place: after sheets and the optional parts that follow them.
        pugi::xml_node after = Child(wb, "sheets");
        for (const char* n : {"functionGroups", "externalReferences", "definedNames"})
            if (pugi::xml_node x = Child(wb, n)) after = x;
        calcPr = wb.insert_child_after(Named(wb, "calcPr").c_str(), after);
    }
    // fullCalcOnLoad makes the spreadsheet recompute every formula on opening.
    EnsureAttr(calcPr, "fullCalcOnLoad") = 1;

    // Only sheets changed here get a new dimension.
    for (int s = 0; s < int(d->sheets.size()); ++s)
        if (d->modifiedSheets.count(d->sheets[std::size_t(s)].part)) d->UpdateDimension(s);
    // Each parsed part replaces its member's bytes, without indentation; unparsed members keep the
    // archive's bytes.
    for (auto& [part, doc] : d->docs) {
        XmlOut out;
        doc->save(out, "", pugi::format_raw);
        if (Impl::Entry* e = d->FindEntry(part)) e->data = out.data;
    }

    // Write beside the target and rename: the old file survives a failure.
    const QFileInfo target(path);
    QString tmp;
    for (int i = 0;; ++i) {
        // ".report.xlsx.0.tmp" in the target's folder, with the first free number.
        tmp = target.absolutePath() + QStringLiteral("/.%1.%2.tmp").arg(target.fileName()).arg(i);
        if (!QFileInfo::exists(tmp)) break;
    }
    int err = 0;
    // ZIP_EXCL refuses an existing file, so no other file is overwritten.
    zip_t* z = zip_open(QFile::encodeName(tmp).constData(), ZIP_CREATE | ZIP_EXCL, &err);
    if (!z) throw WorkbookError("The report " + U8(path) + " cannot be written.");
    // Discards the unfinished archive and removes its file before throwing.
    auto fail = [&](const std::string& why) {
        zip_discard(z);
        QFile::remove(tmp);
        throw WorkbookError("The report " + U8(path) + " cannot be written: " + why);
    };
    for (const auto& e : d->entries) {
        // Buffer sources borrow the entry data, which lives until zip_close; file sources read the
        // whole file then.
        zip_source_t* src = e.file.isEmpty()
                                ? zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0)
                                : zip_source_file(z, QFile::encodeName(e.file).constData(), 0, -1);
        if (!src) fail(zip_strerror(z));
        // ZIP_FL_OVERWRITE makes a repeated name replace the earlier member.
        const zip_int64_t idx = zip_file_add(z, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            fail(zip_strerror(z));
        }
        // Large generated sheets: fast compression.
        zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_DEFLATE, e.bulk ? 1 : 6);
    }
    // The archive is written out at close.
    if (zip_close(z) != 0) fail(zip_strerror(z));
    // Only a complete archive replaces the target; on POSIX, rename replaces an existing file in
    // one step.
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(tmp);
        throw WorkbookError("The report " + U8(path) + " cannot be written (rename failed).");
    }
}
