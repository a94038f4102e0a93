// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/ScanningState.h"

#include <QMap>

namespace pagora {

namespace {
ScanningState g_state;
QMap<int, SourceTextListener> g_listeners;
int g_nextListener = 1;
}  // namespace

ScanningState& scanState() {
    return g_state;
}

void resetScanState() {
    g_state = ScanningState();
}

void setCurrentScanner(const QString& name) {
    g_state.currentScanner = name.isEmpty() ? QStringLiteral("NONE") : name;
    const QString text = g_state.sourceText();
    for (const SourceTextListener& l : std::as_const(g_listeners))
        l(text);
}

int addSourceTextListener(SourceTextListener listener) {
    const int id = g_nextListener++;
    g_listeners.insert(id, std::move(listener));
    return id;
}

void removeSourceTextListener(int id) {
    g_listeners.remove(id);
}

}  // namespace pagora
