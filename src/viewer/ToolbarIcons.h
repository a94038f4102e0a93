// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QIcon>
#include <QString>

namespace pagora {

// The viewer's toolbar icons, drawn rather than shipped as files: one per
// button key of the main toolbar ("Open", "Rotate-90", ...) and of the
// annotation toolbar ("Select", "Highlight", ...). An unknown key gives a
// plain page.
QIcon toolbarIcon(const QString& key);

// The program's own icon (its windows and the desktop's task bar): a stack of scanned pages.
QIcon programIcon();

}  // namespace pagora
