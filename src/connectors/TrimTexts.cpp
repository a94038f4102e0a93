// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/TrimTexts.h"

#include <QFile>
#include <QStringList>

namespace pagora::trim {

namespace {

// The list-input rule: an item ends at a comma or a line end; blanks around it are
// dropped; an item that begins with a double quote runs to the next one, commas and all.
QStringList listItems(const QString& text) {
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
            ++i;
        QString item;
        if (i < n && text.at(i) == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = close < 0 ? n : close;
            item = text.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
            while (i < n && text.at(i) != QLatin1Char(',') && text.at(i) != QLatin1Char('\r') &&
                   text.at(i) != QLatin1Char('\n'))
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && text.at(i) != QLatin1Char(',') && text.at(i) != QLatin1Char('\r') &&
                   text.at(i) != QLatin1Char('\n'))
                ++i;
            item = text.mid(start, i - start).trimmed();
        }
        // One separator: a comma, or a line end (CR LF counted once).
        bool lineEnd = false;
        if (i < n && text.at(i) == QLatin1Char(',')) {
            ++i;
        } else if (i < n) {
            lineEnd = true;
            if (text.at(i) == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++i;
        }
        // A line end at the very end of the text closes the last item, it opens none.
        items << item;
        if (lineEnd && i >= n)
            break;
    }
    return items;
}

}  // namespace

QString readOcrText(const QString& path, bool removeCrLf, bool spaced) {
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLocal8Bit(f.readAll());
    QString out;
    if (removeCrLf) {
        for (const QString& item : listItems(text))
            out += QLatin1Char(' ') + item;
    } else {
        QString t = text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList lines = t.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();  // the line end of the last line opens no new one
        for (const QString& line : lines)
            out += spaced ? kTwoCrLf + line + kTwoCrLf : kCrLf + line;
    }
    if (!out.isEmpty())
        out.replace(QLatin1Char('"'), QLatin1Char('\''));
    return out;
}

QString recordTitle(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

bool targetIsNotes(const QString& targetField) {
    return targetField.compare(QLatin1String("notes"), Qt::CaseInsensitive) == 0;
}

OcrCase ocrCase(bool useOcrFile, const QString& targetField, bool ocrReady) {
    if (!useOcrFile && !targetField.isEmpty() && ocrReady)
        return OcrCase::TextIntoField;
    if (useOcrFile && ocrReady)
        return OcrCase::Rendition;
    return OcrCase::Plain;
}

}  // namespace pagora::trim
