// SPDX-License-Identifier: GPL-3.0-or-later
#include "dms/DocumentStatus.h"

#include "common/CleanText.h"

namespace pagora {

bool statusAllowsEditing(const QString& dmsKind, const QString& status) {
    const QString kind = dmsKind.trimmed().toUpper();
    if (kind == QLatin1String("POWERDOCS"))
        return status != QLatin1String("0");
    if (kind == QLatin1String("DOCSOPEN"))
        return gcCleanText(status).trimmed() == QLatin1String("1");
    return false;
}

bool gbDocumentEditable(const QString& dmsKind,
                        const std::optional<QString>& status,
                        const std::function<void(const QString&)>& warn) {
    const QString kind = dmsKind.trimmed().toUpper();
    if (kind != QLatin1String("POWERDOCS") && kind != QLatin1String("DOCSOPEN"))
        return false;
    if (!status) {
        if (warn)
            warn(statusFailedMessage());
        return false;
    }
    return statusAllowsEditing(kind, *status);
}

}  // namespace pagora
