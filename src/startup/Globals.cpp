// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/Globals.h"

#include "settings/SettingsStore.h"

namespace pagora {

namespace {
// This single instance sits in an unnamed namespace, so the rest of the program reaches it only
// through g().
Globals g_globals;
std::unique_ptr<SettingsStore> g_store;
}  // namespace

Globals& g() {
    return g_globals;
}

void resetGlobals() {
    // Only the value fields are reset. The settings store held in g_store is left alone.
    g_globals = Globals();
}

SettingsStore& settingsStore() {
    // The store is opened lazily in the default places unless one was installed first. After
    // setSettingsStore(nullptr), the next call opens the default store again.
    if (!g_store)
        g_store = SettingsStore::openDefault();
    return *g_store;
}

void setSettingsStore(std::unique_ptr<SettingsStore> store) {
    g_store = std::move(store);
}

bool hasSettingsStore() {
    return bool(g_store);
}

}  // namespace pagora
