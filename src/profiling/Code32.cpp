// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/Code32.h"

namespace pagora {

namespace {
const char kBase32[] = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";
}

std::optional<QString> Code32::fromCode39(const QString& text) {
    if (text.size() != 6)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        const char* at = c.unicode() < 128 && c.unicode() > 0 ? strchr(kBase32, char(c.unicode())) : nullptr;
        if (!at)
            return std::nullopt;
        value = value * 32 + (at - kBase32);
    }
    if (value > 999999999)
        return std::nullopt;
    const QString digits = QStringLiteral("%1").arg(value, 9, 10, QLatin1Char('0'));
    if (checkDigit(digits.left(8)) != digits[8].unicode() - u'0')
        return std::nullopt;
    return digits;
}

int Code32::checkDigit(const QString& eightDigits) {
    int sum = 0;
    for (int i = 0; i < 8 && i < eightDigits.size(); ++i) {
        const int d = eightDigits[i].unicode() - u'0';
        if (i % 2 == 0) {
            sum += d;
        } else {
            sum += (2 * d) / 10 + (2 * d) % 10;
        }
    }
    return sum % 10;
}

}  // namespace pagora
