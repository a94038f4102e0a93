// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/CleanText.h"

namespace pagora {

QString gcCleanText(const QString& text) {
    static const QString extra = QStringLiteral("/\\.:!#$~ ,@_%-");
    const QString t = text.trimmed();
    int n = 0;
    for (; n < t.size(); ++n) {
        const QChar c = t[n];
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || extra.contains(c);
        if (!ok)
            break;
    }
    return t.left(n).trimmed();
}

}  // namespace pagora
