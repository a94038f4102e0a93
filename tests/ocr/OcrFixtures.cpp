// SPDX-License-Identifier: GPL-3.0-or-later
#include "OcrFixtures.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

#include "imaging/ImagingControl.h"

namespace pagora::test {

namespace {

// Three vocabularies without a word in common (paragraph p uses vocabulary p % 3).
const char* const kVocabularies[3][16] = {
    {"invoice", "payment", "account", "balance", "received", "amount", "customer", "order", "total", "number", "date",
     "charge", "credit", "period", "service", "office"},
    {"meeting", "council", "planning", "garden", "library", "museum", "river", "bridge", "summer", "winter", "morning",
     "village", "market", "school", "church", "station"},
    {"engine", "window", "paper", "scanner", "folder", "printer", "record", "letter", "copy", "signal", "cable",
     "device", "screen", "battery", "button", "keyboard"},
};

}  // namespace

QStringList TextPage::words() const {
    QStringList all;
    for (const QStringList& p : paragraphs)
        all += p;
    return all;
}

TextPage makeTextPage(int seed,
                      int paragraphCount,
                      int wordsPerParagraph,
                      int dpi,
                      double widthInches,
                      double heightInches) {
    TextPage page;
    QImage image(int(widthInches * dpi), int(heightInches * dpi), QImage::Format_Grayscale8);
    image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(dpi * 12 / 72);  // 12 pt
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int margin = dpi;  // an inch all round
    const int right = image.width() - margin;
    const int lineStep = metrics.lineSpacing();
    int y = margin;
    QRandomGenerator rng(quint32(seed) * 2654435761u + 17u);
    for (int p = 0; p < paragraphCount; ++p) {
        QStringList words;
        for (int i = 0; i < wordsPerParagraph; ++i)
            words << QLatin1String(kVocabularies[p % 3][rng.bounded(16)]);
        QRect box;
        QString line;
        auto flush = [&] {
            if (line.isEmpty())
                return;
            painter.drawText(margin, y + metrics.ascent(), line);
            box = box.united(QRect(margin, y, metrics.horizontalAdvance(line), metrics.height()));
            y += lineStep;
            line.clear();
        };
        for (const QString& w : words) {
            const QString longer = line.isEmpty() ? w : line + QLatin1Char(' ') + w;
            if (margin + metrics.horizontalAdvance(longer) > right)
                flush();
            line = line.isEmpty() ? w : line + QLatin1Char(' ') + w;
        }
        flush();
        y += lineStep;  // a blank line between paragraphs
        page.paragraphs.push_back(words);
        page.paragraphBoxes.push_back(box);
    }
    painter.end();
    // Bitonal, as a scanner gives it.
    QImage mono = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    mono.setDotsPerMeterX(image.dotsPerMeterX());
    mono.setDotsPerMeterY(image.dotsPerMeterY());
    page.image = PageImage::fromQImage(mono);
    page.image.setResolution(dpi, dpi);
    return page;
}

QStringList wordsOf(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

double shareInOrder(const QStringList& expected, const QStringList& got) {
    if (expected.isEmpty())
        return 1.0;
    std::vector<int> row(size_t(got.size()) + 1, 0), prev(row);
    for (const QString& e : expected) {
        for (qsizetype j = 0; j < got.size(); ++j)
            row[size_t(j) + 1] = e == got[j] ? prev[size_t(j)] + 1 : std::max(row[size_t(j)], prev[size_t(j) + 1]);
        prev = row;
    }
    return double(prev.back()) / double(expected.size());
}

bool appendG4(const QString& tiff, const PageImage& page) {
    return ImagingControl::appendPage(tiff, page, 3).ok();
}

}  // namespace pagora::test
