// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/KeyedCollection.h"

namespace pagora {

bool KeyedCollection::add(const QString& key, const QString& item) {
    const QString k = key.toLower();
    if (m_index.contains(k))
        return false;
    m_index.insert(k, int(m_keys.size()));
    m_keys.append(key);
    m_items.append(item);
    return true;
}

QString KeyedCollection::item(const QString& key) const {
    const auto it = m_index.constFind(key.toLower());
    return it == m_index.constEnd() ? QString() : m_items.at(*it);
}

void KeyedCollection::clear() {
    m_keys.clear();
    m_items.clear();
    m_index.clear();
}

}  // namespace pagora
