// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/SecuredTif.h"

#include <QFile>

namespace pagora {

QByteArray SecuredTif::marker() {
    return QByteArrayLiteral("Brennoway 6 Secured TIF Format - Only Viewable by Pagora ");
}

QByteArray SecuredTif::prefix() {
    return marker() + '\x0c';
}

static bool isTiffSignature(const char* p) {
    return (p[0] == 'I' && p[1] == 'I' && (p[2] == 42 || p[2] == 43) && p[3] == 0) ||
           (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && (p[3] == 42 || p[3] == 43));
}

bool SecuredTif::isSecured(const QByteArray& head) {
    if (head.size() < kPrefixLength + 4)
        return false;
    return head.startsWith(prefix()) && isTiffSignature(head.constData() + kPrefixLength);
}

uint64_t SecuredTif::tiffOffset(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return isSecured(f.read(kPrefixLength + 4)) ? kPrefixLength : 0;
}

}  // namespace pagora
