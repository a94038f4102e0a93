// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

#include "common/UserInterface.h"
#include "connectors/WebDavClient.h"

namespace pagora {

// The collection browser of the repository window ("Choose a collection"): the
// repository's collections as a tree, each opened with PROPFIND Depth 1 when it is
// first shown. Result 1 when a collection was chosen, 2 when cancelled.
class frmCollectionBrowserCore : public ModalWindow {
  public:
    static QString title() { return QStringLiteral("Pagora - Choose a collection"); }
    QString windowName() const override { return QStringLiteral("frmCollectionBrowser"); }
    int execWidget(QWidget* parent) override;

    frmCollectionBrowserCore(WebDavClient& client, QUrl root);

    const QUrl& root() const { return m_root; }
    // The collections directly inside one (the collection itself left out), in name order,
    // with how many documents it holds; false with the reason when it cannot be listed.
    bool children(const QUrl& collection, std::vector<WebDavEntry>* collections, int* documents, QString* error);

    void choose(const WebDavEntry& collection);
    void cancel() { m_result = 2; }
    int result() const { return m_result; }
    const WebDavEntry& chosen() const { return m_chosen; }

    using Runner = std::function<int(frmCollectionBrowserCore&, QWidget*)>;
    static void setRunner(Runner runner);

  private:
    WebDavClient& m_client;
    QUrl m_root;
    WebDavEntry m_chosen;
    int m_result = 2;
};

}  // namespace pagora
