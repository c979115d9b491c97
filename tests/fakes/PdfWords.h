#pragma once
// The words of a PDF with their boxes in points, as poppler's pdftotext
// reads them (-bbox): what a reader of the printed page sees, independent of
// how the program drew it.

#include <QRectF>
#include <QString>

#include <vector>

struct TPdfWord {
    int Page = 0;  // from 1
    QString Text;
    QRectF Box;  // points, y downwards
};

struct TPdfText {
    bool Ok = false;  // pdftotext ran and read the file
    QSizeF PageSize;  // of the first page, points
    std::vector<TPdfWord> Words;
    // Words of one page whose text is `text`.
    std::vector<TPdfWord> Find(const QString& text, int page = 0) const;
    // Pairs of words on one page whose boxes overlap by more than `slack`
    // points in both directions, as "a / b" texts.
    std::vector<QString> Overlaps(double slack = 0.5) const;
};

TPdfText ReadPdfWords(const QString& pdfFile);
