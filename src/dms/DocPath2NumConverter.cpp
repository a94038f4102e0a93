// SPDX-License-Identifier: GPL-3.0-or-later
#include "dms/DocPath2NumConverter.h"

#include <limits>

namespace pagora {

namespace {

const QLatin1String kBase36Digits("0123456789@bcd#fgh$jklmn_pqrst%vwxyz");

bool allDigits(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

std::optional<qint64> wholeNumber(const QString& digits) {
    if (!allDigits(digits) || digits.size() > 18)
        return std::nullopt;
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    if (!ok || n <= 0)
        return std::nullopt;
    return n;
}

}  // namespace

int DocPathNumber::versionNumber() const {
    if (!allDigits(version) || version.size() > 9)
        return 0;
    return version.toInt();
}

QString DocPath2NumConverter::fileName(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

std::optional<DocPathNumber> DocPath2NumConverter::fromPowerDocsPath(const QString& path) {
    const QString name = fileName(path).toUpper();
    const qsizetype hash = name.indexOf(QLatin1String("-#"));
    if (hash < 0)
        return std::nullopt;
    const qsizetype v = name.indexOf(QLatin1String("-V"), hash + 2);
    if (v < 0)
        return std::nullopt;
    const auto number = wholeNumber(name.mid(hash + 2, v - hash - 2));
    if (!number)
        return std::nullopt;
    qsizetype end = name.indexOf(QLatin1Char('-'), v + 2);
    if (end < 0)
        end = name.indexOf(QLatin1Char('.'), v + 2);
    if (end < 0)
        end = name.size();
    DocPathNumber r;
    r.number = *number;
    r.version = name.mid(v + 2, end - v - 2);
    if (!allDigits(r.version))
        return std::nullopt;
    return r;
}

std::optional<DocPathNumber> DocPath2NumConverter::fromDocsOpenPath(const QString& path) {
    const QString name = fileName(path);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return std::nullopt;  // no "." (kind 2 without number or version) or nothing before it
    const QChar before = name.at(dot - 1).toUpper();
    const bool encoded = (before > QLatin1Char('A') && before < QLatin1Char('Z')) || before == QLatin1Char('!');
    DocPathNumber r;
    if (!encoded) {
        const auto number = wholeNumber(name.left(dot));
        if (!number)
            return std::nullopt;
        r.kind = 1;
        r.number = *number;
        return r;
    }
    if (dot < 4)
        return std::nullopt;
    const auto number = base36Value(name.left(dot - 3));
    if (!number || *number <= 0)
        return std::nullopt;
    r.kind = 2;
    r.number = *number;
    r.version = name.mid(dot - 3, 3);
    if (r.version.endsWith(QLatin1Char('!')))
        r.version.chop(1);
    return r;
}

std::optional<DocPathNumber> DocPath2NumConverter::fromPath(const QString& dmsKind, const QString& path) {
    const QString kind = dmsKind.trimmed().toUpper();
    if (kind == QLatin1String("POWERDOCS"))
        return fromPowerDocsPath(path);
    if (kind == QLatin1String("DOCSOPEN"))
        return fromDocsOpenPath(path);
    return std::nullopt;
}

QString DocPath2NumConverter::storeFileName(const QString& dmsKind, qint64 number, int version) {
    if (number <= 0 || version <= 0)
        return {};
    const QString kind = dmsKind.trimmed().toUpper();
    if (kind == QLatin1String("POWERDOCS"))
        return QStringLiteral("DOC-#%1-V%2-.TIF").arg(number).arg(version);
    if (kind == QLatin1String("DOCSOPEN")) {
        // Two version digits and "!" keep the name encoded; the form holds 99 versions.
        if (version > 99 || number > std::numeric_limits<qint32>::max())
            return {};
        return base36Text(number) + QStringLiteral("%1!.tif").arg(version, 2, 10, QLatin1Char('0'));
    }
    return {};
}

std::optional<qint64> DocPath2NumConverter::base36Value(const QString& digits) {
    qint64 value = 0;
    for (QChar c : digits) {
        const qsizetype d = kBase36Digits.indexOf(c.toLower());
        value = value * 36 + (d < 0 ? 0 : d);
        if (value > std::numeric_limits<qint32>::max())
            return std::nullopt;
    }
    return value;
}

QString DocPath2NumConverter::base36Text(qint64 value) {
    if (value <= 0)
        return QStringLiteral("0");
    QString text;
    while (value > 0) {
        text.prepend(kBase36Digits.at(value % 36));
        value /= 36;
    }
    return text;
}

std::optional<QString> documentNumberText(const QString& text) {
    if (!allDigits(text) || text.size() > 18)
        return std::nullopt;
    return text;
}

}  // namespace pagora
