// SPDX-License-Identifier: GPL-3.0-or-later
#include "batches/BatchName.h"

namespace pagora {

// For example, " ab1 " becomes "AB1".
QString normaliseBatchName(const QString& typed) {
    return typed.trimmed().toUpper();
}

// Refuses the single quote, the double quote and the vertical bar.
bool isRefusedBatchTextCharacter(QChar c) {
    return c == u'\'' || c == u'"' || c == u'|';
}

// Checks in order: empty, too long, a refused character, then "..". Length is QString::size, so a
// 13-character name is refused.
QString batchNameProblem(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("Please enter a batch name");
    if (name.size() > kBatchNameMaxLength)
        return QStringLiteral("A batch name has at most %1 characters.").arg(kBatchNameMaxLength);
    for (QChar c : name) {
        // A control character is reported by description, not printed.
        if (isRefusedBatchTextCharacter(c) || c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return QStringLiteral("A batch name cannot contain %1.")
                .arg(c.isPrint() ? QString(c) : QStringLiteral("a control character"));
    }
    if (name.contains(QStringLiteral("..")))
        return QStringLiteral("A batch name cannot contain \"..\".");
    return {};
}

}  // namespace pagora
