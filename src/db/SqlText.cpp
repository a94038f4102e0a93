// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/SqlText.h"

namespace pagora {

QString sqlText(const QString& value) {
    QString s = value;
    // Example: O'Brien becomes O''Brien.
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return s;
}

QString sqlNumber(const QString& value) {
    const QString t = value.trimmed();
    if (t.isEmpty())
        return {};
    int i = (t.front() == QLatin1Char('-')) ? 1 : 0;
    if (i == t.size())
        return {};
    for (; i < t.size(); ++i) {
        // isDigit also accepts other scripts' digits, and the check above '9' keeps only ASCII
        // ones. "-7" passes, while "4.5" gives "".
        if (!t.at(i).isDigit() || t.at(i).unicode() > '9')
            return {};
    }
    return t;
}

}  // namespace pagora
