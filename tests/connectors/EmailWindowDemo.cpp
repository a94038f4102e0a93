// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the e-mail window as the end of a profiling run in e-mail mode opens it, with two
// attachments, for screenshots:
//   pagora-email-window-demo
#include <QApplication>

#include "connectors/frmSendEmail.h"
#include "connectors/frmSendEmailCore.h"
#include "startup/Globals.h"
#include "startup/WidgetUserInterface.h"

using namespace pagora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WidgetUserInterface widgetUi;
    setUserInterface(&widgetUi);
    frmSendEmail::registerWindow();
    g().gcEmailFiles = QStringLiteral("/home/pat/Pagora/Output/Image_41.tif;/home/pat/Pagora/Output/Image_42.tif;");
    g().gnEmailFileCount = 2;
    frmSendEmailCore window;
    window.load();
    window.to = QStringLiteral("accounts@example.org;pat@example.org");
    window.cc = QStringLiteral("records@example.org");
    window.subject = QStringLiteral("Scanned invoices, morning post");
    window.message = QStringLiteral("Two invoices from today's post are attached.\n\nPat");
    return window.execWidget(nullptr);
}
