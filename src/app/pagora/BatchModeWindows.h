// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QApplication>
#include <QFile>
#include <functional>

#include "batches/frmProcessing.h"
#include "batches/frmProcessingCore.h"
#include "common/UserInterface.h"
#include "db/USERTABLE.h"
#include "dms/DmsStartup.h"
#include "startup/Globals.h"
#include "startup/WidgetUserInterface.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmMain.h"

namespace pagora {

// The batch list's way into the viewer (loaded hidden at start) and the batch window.
// The batch window installs its two entries (newBatch, editBatch); until it is there,
// Create and Open say so and the batch list comes back.
class BatchModeActions final : public BatchListActions {
  public:
    explicit BatchModeActions(frmMain& viewer) : m_viewer(viewer) {}

    std::function<void()> newBatch;
    std::function<void(const QString& batchName, bool alreadyQAd)> editBatch;
    // The batch list is made: what works with its tables joins it here.
    std::function<void(frmProcessingCore&)> listReady;
    frmProcessingCore* list = nullptr;

    void unloadViewer() override {
        m_viewer.core().gxClearForm(false);
        m_viewer.hide();
    }

    bool openInViewer(const ViewerRequest& request) override {
        ViewerCore& core = m_viewer.core();
        PageStore& store = core.store();
        store.setQaMode(request.mode == ViewerMode::QA);
        store.setProfileMode(request.mode == ViewerMode::Profile);
        store.setViewingOnly(request.mode == ViewerMode::Viewing);
        core.mbProcessingDisabled = true;
        if (!core.gxLoadImageFile(g().gcWorkFile, request.batchName, 1))
            return false;
        if (request.show) {
            if (!m_shown) {
                m_viewer.showPlaced();
                m_shown = true;
            } else {
                m_viewer.show();
                m_viewer.raise();
            }
            m_viewer.setCursor(Qt::CrossCursor);
        }
        return true;
    }

    void openNewBatch() override {
        if (newBatch)
            return newBatch();
        batchWindowMissing();
    }
    void openBatchForEdit(const QString& batchName, bool alreadyQAd) override {
        if (editBatch)
            return editBatch(batchName, alreadyQAd);
        // The lock taken for the batch window goes back at once.
        if (list)
            list->batchTable().ReleaseBatch(batchName);
        unloadViewer();
        QFile::remove(g().gcWorkFile);
        batchWindowMissing();
    }

  private:
    void batchWindowMissing() {
        ui().inform(frmProcessingCore::notAvailableText(QStringLiteral("The batch window")));
        if (list) {
            list->RefreshBatchList(false);
            list->setWindowEnabled(true);
        }
    }

    frmMain& m_viewer;
    bool m_shown = false;
};

// Batch mode after start-up: the batch list over the users start-up loaded, the viewer
// loaded hidden. Returns the program's exit code.
inline int runBatchList(frmMain& viewer, WidgetUserInterface& widgetUi, BatchModeActions& actions) {
    USERTABLE* users = dmsSession().users.get();
    if (!users)
        return 1;
    frmProcessingCore core(*users, actions, ui());
    actions.list = &core;
    viewerLinks().batchList = &core;
    if (actions.listReady)
        actions.listReady(core);
    frmProcessing window(core);
    widgetUi.setParentWindow(&window);
    QObject::connect(&window, &frmProcessing::exitRequested, &window, [&] {
        actions.unloadViewer();
        QApplication::quit();
    });
    // A user without a full name in the user table ends the program at once.
    if (!window.loadAndShow())
        return 1;
    const int code = QApplication::exec();
    viewerLinks().batchList = nullptr;
    actions.list = nullptr;
    return code;
}

}  // namespace pagora
