// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>
#include <optional>

namespace pagora {

// The status rule of the DMS kind: PowerDOCS documents may be edited unless the
// status is "0" (an empty status too); DOCS Open documents only when the status,
// cleaned and trimmed, is "1". Any other kind: never.
bool statusAllowsEditing(const QString& dmsKind, const QString& status);

// gbDocumentEditable: the status rule over the status read from the library
// (nullopt: no profile or the statement failed). `warn` is called with
// statusFailedMessage() when the status could not be read for one of the two kinds.
bool gbDocumentEditable(const QString& dmsKind,
                        const std::optional<QString>& status,
                        const std::function<void(const QString&)>& warn);

inline QString statusFailedMessage() {
    return QStringLiteral("Failed to get document status.  You do not have edit rights.");
}

}  // namespace pagora
