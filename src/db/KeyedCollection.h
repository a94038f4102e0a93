// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHash>
#include <QStringList>

namespace pagora {

// A collection of texts under keys that match without regard to case, kept in
// the order of adding. Looking up an absent key finds nothing (no error);
// adding a key that is present leaves the collection as it was.
class KeyedCollection {
  public:
    bool add(const QString& key, const QString& item);
    bool contains(const QString& key) const { return m_index.contains(key.toLower()); }
    // The item under the key, "" when absent.
    QString item(const QString& key) const;
    int count() const { return int(m_keys.size()); }
    const QStringList& keys() const { return m_keys; }
    const QStringList& items() const { return m_items; }
    void clear();

  private:
    QStringList m_keys;
    QStringList m_items;
    QHash<QString, int> m_index;  // lower-case key -> position
};

}  // namespace pagora
