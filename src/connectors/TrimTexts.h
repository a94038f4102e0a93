// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora::trim {

// The tags the records windows write into a record's notes, saying what was done.
inline const QString P1 = QStringLiteral("''Document_Profiled_By_Pagora");
inline const QString P2 = QStringLiteral("''Document_Profiled_By_Pagora, OCR_Rendition_Attached");
inline const QString P3 = QStringLiteral(
    "''Document_Profiled_By_Pagora, OCR_Rendition_Attached, Rendition_Notes_Field_Updated_With_OCR_Text");
inline const QString P3b = QStringLiteral(
    "''Document_Profiled_By_Pagora, OCR_Rendition_Attached, Rendition_Notes_Field Updated_With_OCR_Text");
inline const QString P4 = QStringLiteral("''Document_Profiled_By_Pagora, Document_Notes_Field_Updated_With_OCR_Text");
inline const QString P4b = QStringLiteral("''Document_Profiled_By_Pagora, Document_Notes_Field_Updated_With_OCR_Textt");
inline const QString A1 = QStringLiteral("''Document_Attached_By_Pagora");
inline const QString A2 = QStringLiteral("''Document_Attached_By_Pagora, Document_Notes_Field_Updated_With_OCR_Text");
inline const QString A3 = QStringLiteral("''Document_And_OCR_Rendition_Attached_By_Pagora");
inline const QString A4 =
    QStringLiteral("''Document_And_OCR_Rendition_Attached_By_Pagora, Rendition_Notes_Field_Updated_With_OCR_Text");
inline const QString R1 = QStringLiteral("''OCR_Rendition_Attached_By_Pagora");
inline const QString R2 =
    QStringLiteral("''OCR_Rendition_Attached_By_Pagora, Rendition_Notes_Field_Updated_With_OCR_Text");

inline const QString kCrLf = QStringLiteral("\r\n");
inline const QString kTwoCrLf = QStringLiteral("\r\n\r\n");

// The title of the separate record that carries an OCR text, and the description of
// an OCR rendition added to a record itself.
inline const QString kRenditionRecordTitle =
    QStringLiteral("OCR Rendition of a TIF File, please use Navigate Related Records to display the TIF File");
inline const QString kRenditionDescription = QStringLiteral("OCR Rendition attached by Quillmar");

// The OCR text of a document as the windows write it. Missing or unreadable: "".
// removeCrLf: items of the list-input rule (ending at commas and line ends, enclosing
// double quotes removed), each after one blank. Otherwise each line after a CR LF, or
// with spaced set between CR LF CR LF pairs. Double quotes become apostrophes.
QString readOcrText(const QString& path, bool removeCrLf, bool spaced = false);

// The record's title: the file name up to its last dot (a leading dot does not count).
QString recordTitle(const QString& fileName);

// What is written for the OCR text, tested in this order.
enum class OcrCase { TextIntoField, Rendition, Plain };
OcrCase ocrCase(bool useOcrFile, const QString& targetField, bool ocrReady);

// The target field names the record's notes ("notes" in any case).
bool targetIsNotes(const QString& targetField);

}  // namespace pagora::trim
