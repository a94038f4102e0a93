// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the repository window on a running server and then its collection browser with the
// first collections opened, for screenshots:
//   PAGORA_DEMO_PASSWORD=... pagora-repository-window-demo URL LOGIN CAFILE
// The settings go to the store of $XDG_CONFIG_HOME (use a scratch one) and the password to
// the keyring of PAGORA_SECRET_STORE (memory).
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "connectors/frmCollectionBrowser.h"
#include "connectors/frmDOCUSHARE30.h"
#include "connectors/frmDOCUSHARE30Core.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/WidgetUserInterface.h"

using namespace pagora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    setSettingsStore(SettingsStore::openDefault());
    SettingsStore& s = settingsStore();
    const QString S = QStringLiteral("Settings");
    s.save(S, QStringLiteral("DOCUSHAREServerUrl"), QString::fromLocal8Bit(argv[1]));
    s.save(S, QStringLiteral("DOCUSHARELogin"), QString::fromLocal8Bit(argv[2]));
    s.save(S, QStringLiteral("DocushareCAFile"), QString::fromLocal8Bit(argv[3]));
    s.save(S, QStringLiteral("DOCUSHAREPasswd"), qEnvironmentVariable("PAGORA_DEMO_PASSWORD"));
    s.save(S, QStringLiteral("DocushareCustomName0"), QStringLiteral("Paid"));
    s.save(S, QStringLiteral("DocushareCustomType0"), QStringLiteral("Boolean"));
    s.save(S, QStringLiteral("DocushareCustomName1"), QStringLiteral("Amount"));
    s.save(S, QStringLiteral("DocushareCustomType1"), QStringLiteral("Float"));
    s.save(S, QStringLiteral("DocushareCustomLength1"), QStringLiteral("10"));
    s.save(S, QStringLiteral("DocushareKeywords"), QStringLiteral("invoice, 2026"));
    s.save(S, QStringLiteral("ReuseDocushareKeywords"), QStringLiteral("True"));

    WidgetUserInterface widgetUi;
    setUserInterface(&widgetUi);
    frmDOCUSHARE30::registerWindow();
    frmDOCUSHARE30Core window(s);
    window.filePath = QStringLiteral("/home/pat/.local/share/Pagora/Output/Image_12.tif");

    // After a moment: Browse, then the first two levels of collections opened.
    QTimer::singleShot(2500, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = w->findChild<QPushButton*>(QStringLiteral("CmdBrowseCollection")); b && w->isVisible())
                b->click();
    });
    QTimer::singleShot(3000, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* tree = w->findChild<QTreeWidget*>(QStringLiteral("tvwCollections"));
            if (!tree || !w->isVisible())
                continue;
            QTreeWidgetItem* root = tree->topLevelItem(0);
            for (int i = 0; root && i < root->childCount(); ++i)
                root->child(i)->setExpanded(true);
            if (root && root->childCount() > 0)
                tree->setCurrentItem(root->child(0));
        }
    });
    return window.execWidget(nullptr) == kHandedOver ? 0 : 1;
}
