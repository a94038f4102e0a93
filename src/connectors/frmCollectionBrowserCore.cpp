// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/frmCollectionBrowserCore.h"

#include <algorithm>

namespace pagora {

namespace {
// Every browser shares this one runner; it stays empty until setRunner installs the window layer.
frmCollectionBrowserCore::Runner& runner() {
    static frmCollectionBrowserCore::Runner r;
    return r;
}

// The decoded path always ends in a slash, so "/a" and "/a/" compare equal and a sibling "/ab/"
// does not start with "/a/".
QString normalisedPath(const QUrl& url) {
    QString p = url.path(QUrl::FullyDecoded);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}
}  // namespace

void frmCollectionBrowserCore::setRunner(Runner r) {
    runner() = std::move(r);
}

int frmCollectionBrowserCore::execWidget(QWidget* parent) {
    // With no runner installed, the browser reports 2, the same result as a cancel.
    return runner() ? runner()(*this, parent) : 2;
}

frmCollectionBrowserCore::frmCollectionBrowserCore(WebDavClient& client, QUrl root)
    : m_client(client), m_root(std::move(root)) {}

bool frmCollectionBrowserCore::children(const QUrl& collection,
                                        std::vector<WebDavEntry>* collections,
                                        int* documents,
                                        QString* error) {
    // The outputs are reset first, so a failed listing leaves no collections and a count of 0.
    collections->clear();
    *documents = 0;
    std::vector<WebDavEntry> entries;
    const WebDavReply reply = m_client.list(collection, &entries);
    if (!reply.ok) {
        *error = reply.error;
        return false;
    }
    // The listing includes the collection itself; it is recognised by its normalised path and
    // skipped.
    const QString self = normalisedPath(collection);
    for (WebDavEntry& e : entries) {
        if (normalisedPath(e.url) == self)
            continue;
        // A member outside the collection is not shown, whatever the server says.
        if (!normalisedPath(e.url).startsWith(self) || e.url.host() != collection.host())
            continue;
        if (e.collection)
            collections->push_back(std::move(e));
        else
            ++*documents;
    }
    // The collections are ordered by their display names in the user's locale, not by their paths.
    std::sort(collections->begin(), collections->end(), [](const WebDavEntry& a, const WebDavEntry& b) {
        return QString::localeAwareCompare(a.displayName, b.displayName) < 0;
    });
    return true;
}

void frmCollectionBrowserCore::choose(const WebDavEntry& collection) {
    // browse() in the repository window reads chosen() only when the result is 1.
    m_chosen = collection;
    m_result = 1;
}

}  // namespace pagora
