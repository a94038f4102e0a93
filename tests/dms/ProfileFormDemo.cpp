// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the profile form as the profiling run opens it, for screenshots:
//   pagora-profile-form-demo
#include <QApplication>

#include "dms/frmProfile.h"
#include "dms/frmProfileCore.h"
#include "startup/WidgetUserInterface.h"

using namespace pagora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WidgetUserInterface widgetUi;
    setUserInterface(&widgetUi);
    frmProfile::registerWindow();
    frmProfileCore form;
    form.library = QStringLiteral("MAIN");
    form.file = QStringLiteral("/home/pat/.local/share/Pagora/Cache/NEW DOCUMENT.TIF");
    form.fields.name = QStringLiteral("Image_12");
    form.fields.author = QStringLiteral("PAT");
    form.fields.typist = QStringLiteral("PAT");
    form.fields.type = QStringLiteral("DOC");
    form.fields.application = QStringLiteral("PAGORA");
    return form.execWidget(nullptr) == kDmsFiled ? 0 : 1;
}
