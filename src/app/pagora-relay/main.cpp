// SPDX-License-Identifier: GPL-3.0-or-later
// pagora-relay: the SQL relay server of batch mode and its site set-up commands.
#include <QCoreApplication>

#include "db/relay/RecordsCommand.h"
#include "db/relay/RelayCommand.h"
#include "dms/DocumentCommand.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pagora-relay"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (pagora::isDocumentCommand(arguments))
        return pagora::runDocumentCommand(arguments);
    if (pagora::isRecordsCommand(arguments))
        return pagora::runRecordsCommand(arguments);
    return pagora::runRelayCommand(arguments);
}
