/*
 * Runs pdftotext with -bbox on a PDF and parses its XHTML output, one line at a time, into words
 * that carry a page number and a box in points. Find and Overlaps then query that word list. The
 * page size comes from the first page tag only. A run that fails or doesn't finish leaves Ok false
 * and no words.
 */
#include "PdfWords.h"

#include <QProcess>
#include <QRegularExpression>

namespace {
// pdftotext writes words as XHTML text.
QString Unescaped(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // &amp; is replaced last so that an escaped entity such as "&amp;lt;" ends as the text "&lt;"
    // and is not decoded a second time into "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}
}  // namespace

std::vector<TPdfWord> TPdfText::Find(const QString& text, int page) const
{
    std::vector<TPdfWord> found;
    // A page of 0 matches every page; the text must match exactly, case included.
    for (const TPdfWord& w : Words)
        if (w.Text == text && (page == 0 || w.Page == page)) found.push_back(w);
    return found;
}

std::vector<QString> TPdfText::Overlaps(double slack) const
{
    std::vector<QString> out;
    for (std::size_t i = 0; i < Words.size(); ++i)
        for (std::size_t j = i + 1; j < Words.size(); ++j) {
            const TPdfWord& a = Words[i];
            const TPdfWord& b = Words[j];
            if (a.Page != b.Page) continue;
            const QRectF common = a.Box.intersected(b.Box);
            // Both sides of the intersection must exceed slack. For example, boxes (0,0)-(10,10)
            // and (9.8,0)-(20,10) share a strip 0.2 wide, so with the default 0.5 they are not
            // reported.
            if (common.width() > slack && common.height() > slack)
                out.push_back(a.Text + QStringLiteral(" / ") + b.Text);
        }
    return out;
}

TPdfText ReadPdfWords(const QString& pdfFile)
{
    TPdfText result;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfFile, QStringLiteral("-")});
    // This also fails when pdftotext can't be started, because waitForFinished then returns false;
    // the wait lasts at most 60 s.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return result;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pageRe(QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
    static const QRegularExpression wordRe(
        QStringLiteral(R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*?)</word>)re"));
    int page = 0;
    // Each tag has to sit on its own line for these regexes to match. A word seen before any page
    // tag keeps page 0.
    for (const QString& line : html.split(QLatin1Char('\n'))) {
        if (const auto m = pageRe.match(line); m.hasMatch()) {
            // Later page tags only advance the counter; only the first page's size is kept.
            if (++page == 1) result.PageSize = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
            continue;
        }
        if (const auto m = wordRe.match(line); m.hasMatch()) {
            TPdfWord w;
            w.Page = page;
            w.Text = Unescaped(m.captured(5));
            w.Box = QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
            result.Words.push_back(w);
        }
    }
    result.Ok = page > 0;
    return result;
}
