// SPDX-License-Identifier: GPL-3.0-or-later
// pagora-relay: the SQL relay server of batch mode and its site set-up commands.
#include <QCoreApplication>

#include "db/relay/RelayCommand.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pagora-relay"));
    return pagora::runRelayCommand(QCoreApplication::arguments().mid(1));
}
