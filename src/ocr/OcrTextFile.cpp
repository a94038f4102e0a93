// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/OcrTextFile.h"

#include <QFile>

#include "imaging/SafeFile.h"
#include "ocr/OcrRun.h"
#include "ocr/SearchablePdf.h"

namespace pagora::OcrTextFile {

// Walks the text once so that a CR LF pair is handled as one line end and never doubled. For
// example, "a\r\nb\rc\n" becomes "a\r\nb\r\nc\r\n". The reserve adds one sixteenth for the extra
// CR characters, so 160 characters reserve 170.
QString withCrLf(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            // A CR followed by LF consumes the LF as well, so the pair yields one "\r\n" and not
            // two.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\r\n");
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

bool write(const QString& path, const QString& text, QString* error) {
    const QByteArray bytes = withCrLf(text).toUtf8();
    AtomicFile file(path);
    if (!file.open(error))
        return false;
    // The bytes go to the temporary file from offset 0. If that fails, the temporary file is
    // discarded and the file already at path stays as it was.
    if (!SafeFile::writeAt(file.fd(), file.tempPath(), bytes.constData(), size_t(bytes.size()), 0, error)) {
        file.discard();
        return false;
    }
    return file.commit(error);
}

bool stage(const QString& path, const QString& text, StagedFiles& staged, QString* error) {
    const QByteArray bytes = withCrLf(text).toUtf8();
    AtomicFile file(path);
    if (!file.open(error))
        return false;
    if (!SafeFile::writeAt(file.fd(), file.tempPath(), bytes.constData(), size_t(bytes.size()), 0, error)) {
        file.discard();
        return false;
    }
    // Unlike write(), nothing is renamed here. The file waits under its temporary name until the
    // caller commits `staged`.
    file.stage(staged);
    return true;
}

QString read(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    QString text = QString::fromUtf8(f.readAll());
    // Only CR LF pairs are folded back; a lone CR stays in the text.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

}  // namespace pagora::OcrTextFile

namespace pagora {

PageResult writeOcrOutputs(const OcrRunResult& run,
                           const QString& tiffPath,
                           const QString& textPath,
                           const QString& pdfPath) {
    // Cancellation is checked before ok, so a cancelled run reports Cancelled rather than a
    // failure message.
    if (run.cancelled) {
        PageResult stopped;
        stopped.code = PageResult::Cancelled;
        stopped.error = QStringLiteral("Cancelled");
        return stopped;
    }
    if (!run.ok)
        return PageResult::failed(run.error.isEmpty() ? QStringLiteral("Not every page was read") : run.error);
    // The text file and the PDF share one StagedFiles, so both are put in place by the single
    // commit below. Any earlier return skips that commit.
    StagedFiles staged;
    QString error;
    if (!textPath.isEmpty() && !OcrTextFile::stage(textPath, run.text(), staged, &error))
        return PageResult::failed(error);
    if (!pdfPath.isEmpty()) {
        const PageResult made = SearchablePdf::write(tiffPath, run, pdfPath, &staged);
        if (!made.ok())
            return made;
    }
    if (!staged.commit(&error))
        return PageResult::failed(error);
    return PageResult::done();
}

}  // namespace pagora
