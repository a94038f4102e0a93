// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "imaging/PageResult.h"

namespace pagora {

class StagedFiles;

// OCR text files (ocroutput.txt, a document's "_OCR.TXT", pagora-batch ocr --text): UTF-8
// with CR LF line ends, whatever line ends the text has. Written under a temporary name
// and renamed into place, so a reader never sees half a file and a failed write leaves the
// previous file as it was.
namespace OcrTextFile {

// "\n", "\r" and "\r\n" all become "\r\n".
QString withCrLf(const QString& text);

bool write(const QString& path, const QString& text, QString* error);
// The same, left under its temporary name in `staged` for the caller to put in place.
bool stage(const QString& path, const QString& text, StagedFiles& staged, QString* error);

// The text of such a file ("\r\n" turned back into "\n"); empty when it cannot be read.
QString read(const QString& path, QString* error = nullptr);

}  // namespace OcrTextFile

struct OcrRunResult;

// The outputs of a run: its text file and its searchable PDF (either path may be empty), put
// in place together and only when every page of the run was read. A cancelled or failed run
// writes nothing and leaves files already under those names as they were.
PageResult writeOcrOutputs(const OcrRunResult& run,
                           const QString& tiffPath,
                           const QString& textPath,
                           const QString& pdfPath);

}  // namespace pagora
