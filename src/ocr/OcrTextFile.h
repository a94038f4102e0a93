// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora {

// OCR text files (ocroutput.txt, a document's "_OCR.TXT", pagora-batch ocr --text): UTF-8
// with CR LF line ends, whatever line ends the text has. Written under a temporary name
// and renamed into place, so a reader never sees half a file and a failed write leaves the
// previous file as it was.
namespace OcrTextFile {

// "\n", "\r" and "\r\n" all become "\r\n".
QString withCrLf(const QString& text);

bool write(const QString& path, const QString& text, QString* error);

// The text of such a file ("\r\n" turned back into "\n"); empty when it cannot be read.
QString read(const QString& path, QString* error = nullptr);

}  // namespace OcrTextFile

}  // namespace pagora
