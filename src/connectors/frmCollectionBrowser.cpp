// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/frmCollectionBrowser.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/UserInterface.h"
#include "connectors/frmCollectionBrowserCore.h"

namespace pagora {

namespace {
// Item data roles: the URL used for requests, whether the item's members were already listed, and
// its decoded path for the chosen entry.
constexpr int kUrlRole = Qt::UserRole;
constexpr int kListedRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole + 2;
}  // namespace

frmCollectionBrowser::frmCollectionBrowser(frmCollectionBrowserCore& core, QWidget* parent)
    : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmCollectionBrowser"));
    setWindowTitle(frmCollectionBrowserCore::title());
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvwCollections"));
    m_tree->setHeaderLabels({QStringLiteral("Collection"), QStringLiteral("Documents")});
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);

    // The root's label joins host and decoded path, for example host "files.local" and path
    // "/Letters/" give "files.local/Letters/".
    auto* root = new QTreeWidgetItem(m_tree, {core.root().host() + core.root().path(QUrl::FullyDecoded)});
    root->setData(0, kUrlRole, core.root());
    root->setData(0, kPathRole, core.root().path(QUrl::FullyDecoded));
    // Shows an expand arrow before any members are known, so expanding can trigger the listing.
    root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // Connected before the root is expanded at the end of the constructor, so that expansion
    // already lists the root.
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { fill(item); });

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("&Choose"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdChoose"));
    ok->setDefault(true);
    auto* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // Builds the chosen entry from the current item's stored URL, path and label, always as a
    // collection; with no current item nothing happens and the dialog stays open.
    auto choose = [this] {
        QTreeWidgetItem* item = m_tree->currentItem();
        if (!item)
            return;
        WebDavEntry e;
        e.url = item->data(0, kUrlRole).toUrl();
        e.path = item->data(0, kPathRole).toString();
        e.displayName = item->text(0);
        e.collection = true;
        m_core.choose(e);
        accept();
    };
    connect(ok, &QPushButton::clicked, this, choose);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [choose](QTreeWidgetItem*, int) { choose(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    resize(460, 380);
    m_tree->setCurrentItem(root);
    // Fires itemExpanded, so the root's members are fetched while the dialog opens.
    root->setExpanded(true);
}

void frmCollectionBrowser::expandItem(QTreeWidgetItem* item) {
    // Goes through the same itemExpanded signal, so the item is listed just as if the user had
    // expanded it.
    item->setExpanded(true);
}

void frmCollectionBrowser::fill(QTreeWidgetItem* item) {
    // An item already listed is not asked for again, so collapsing and re-expanding costs no
    // request.
    if (item->data(0, kListedRole).toBool())
        return;
    std::vector<WebDavEntry> collections;
    int documents = 0;
    QString error;
    // The listing blocks until the server answers, so the busy state brackets exactly that call.
    ui().setBusy(true);
    const bool ok = m_core.children(item->data(0, kUrlRole).toUrl(), &collections, &documents, &error);
    ui().setBusy(false);
    // On failure the listed flag stays unset, so expanding the item again retries; the arrow
    // disappears when the item has no children yet.
    if (!ok) {
        m_status->setText(error);
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        return;
    }
    m_status->clear();
    item->setData(0, kListedRole, true);
    // The second column shows how many documents the core counted in this collection.
    item->setText(1, QString::number(documents));
    for (const WebDavEntry& e : collections) {
        auto* child = new QTreeWidgetItem(item, {e.displayName});
        child->setData(0, kUrlRole, e.url);
        child->setData(0, kPathRole, e.path);
        child->setToolTip(0, e.path);
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // Without subcollections the arrow is removed, so the item no longer looks expandable.
    if (collections.empty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void frmCollectionBrowser::registerWindow() {
    frmCollectionBrowserCore::setRunner([](frmCollectionBrowserCore& core, QWidget* parent) {
        frmCollectionBrowser w(core, parent);
        // Any close other than Choose, including the window's close button, cancels the core
        // before its result is returned.
        if (w.exec() != QDialog::Accepted)
            core.cancel();
        return core.result();
    });
}

}  // namespace pagora
