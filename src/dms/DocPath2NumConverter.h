// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>

namespace pagora {

// The document number and version a store path carries.
struct DocPathNumber {
    qint64 number = 0;
    QString version;            // as written in the path ("01", "3"); "" when the path carries none
    int kind = 0;               // DOCS Open names: 1 numbered, 2 encoded; PowerDOCS paths: 0
    int versionNumber() const;  // the version as a number, 0 when there is none
};

// Document file paths of the library and what they name. Only the file name (the
// part after the last slash or backslash) counts; paths have no length limit.
//
// PowerDOCS paths carry "-#number-Vversion-": the number between the first "-#"
// and the first "-V", the version between that "-V" and the next "-" (searched in
// capitals). DOCS Open file names are either numbered ("987.TIF": kind 1, the
// number before the first ".") or encoded (kind 2: the character before the first
// "." is a letter B to Y or "!"; the name without its last three characters before
// the "." is the number in base 36, those three characters the version, only the
// first two when the third is "!").
class DocPath2NumConverter {
  public:
    static std::optional<DocPathNumber> fromPowerDocsPath(const QString& path);
    static std::optional<DocPathNumber> fromDocsOpenPath(const QString& path);
    // By gcDMSKind ("POWERDOCS" or "DOCSOPEN"); nullopt for any other kind.
    static std::optional<DocPathNumber> fromPath(const QString& dmsKind, const QString& path);

    // The store file name of a document's version as the library writes it.
    // PowerDOCS: "DOC-#123-V2-.TIF"; DOCS Open: the encoded form, base-36 number,
    // two version digits and "!" ("3F01!.TIF" style, lower-case digits).
    static QString storeFileName(const QString& dmsKind, qint64 number, int version);

    // Base 36 as DOCS Open writes it: "0"-"9", then "@" for 10, "b" ... with the
    // vowels written "@", "#", "$", "_", "%"; read without regard to case, any other
    // character counts 0. nullopt when the value does not fit 32 bits.
    static std::optional<qint64> base36Value(const QString& digits);
    static QString base36Text(qint64 value);

    // The file name part of a path (after the last "/" or "\").
    static QString fileName(const QString& path);
};

// A document number for a statement: digits only (and at most 18 of them), else
// nullopt, so that nothing else ever reaches the statement.
std::optional<QString> documentNumberText(const QString& text);

}  // namespace pagora
