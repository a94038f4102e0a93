// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Paths.h"

#include <QDir>

namespace pagora {

QString toPlatformPath(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString joinPath(const QString& folder, const QString& relative) {
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    const QString base = toPlatformPath(folder);
    if (base.isEmpty())
        return rel;
    if (rel.isEmpty())
        return base;
    return base == QLatin1String("/") ? base + rel : base + QLatin1Char('/') + rel;
}

bool isSafeFileName(const QString& name, QString* why) {
    auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QString t = name.trimmed();
    if (t.isEmpty())
        return fail(QStringLiteral("the name is empty"));
    if (t == QLatin1String(".") || t == QLatin1String("..") || t.contains(QLatin1String("..")))
        return fail(QStringLiteral("the name contains \"..\""));
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    for (QChar c : t) {
        if (refused.contains(c))
            return fail(QStringLiteral("the name contains the character \"%1\"").arg(c));
        if (c.unicode() < 32)
            return fail(QStringLiteral("the name contains a control character"));
    }
    if (t.toUtf8().size() > 240)
        return fail(QStringLiteral("the name is too long"));
    return true;
}

}  // namespace pagora
