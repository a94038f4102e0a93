// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QApplication>
#include <QFile>
#include <functional>

#include "batches/BatchRecords.h"
#include "batches/frmBatch.h"
#include "batches/frmBatchCore.h"
#include "batches/frmProcessing.h"
#include "batches/frmProcessingCore.h"
#include "common/UserInterface.h"
#include "db/USERTABLE.h"
#include "dms/DmsStartup.h"
#include "reports/ReportWindows.h"
#include "reports/frmAuditCriteriaCore.h"
#include "reports/frmStatisticsCore.h"
#include "startup/Globals.h"
#include "startup/WidgetUserInterface.h"
#include "viewer/PageCommands.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmMain.h"

namespace pagora {

// The batch list's way into the viewer (loaded hidden at start) and the batch window.
class BatchModeActions final : public BatchListActions {
  public:
    BatchModeActions(frmMain& viewer, PageCommands& commands) : m_viewer(viewer), m_batchViewer(viewer, commands) {}

    // The batch list is made: what works with its tables joins it here.
    std::function<void(frmProcessingCore&)> listReady;
    frmProcessingCore* list = nullptr;
    QWidget* listWindow = nullptr;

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
        if (!showBatchWindow())
            return;
        m_batchCore->NewBatchMode();
    }
    void openBatchForEdit(const QString& batchName, bool alreadyQAd) override {
        if (!showBatchWindow())
            return;
        m_batchCore->setAlreadyQAd(alreadyQAd);
        if (!m_batchCore->EditBatchMode(batchName)) {
            // Gone meanwhile: the window closes, which gives the lock back and enables the list.
            m_batchWidget->close();
        }
    }

    // The Reports menu: the criteria windows, modal over the batch list, with the site's users.
    bool openAuditReport() override {
        if (!list)
            return false;
        registerReportWindows();
        frmAuditCriteriaCore criteria(reportUserIds(list->users()));
        ui().showModal(criteria, listWindow);
        return true;
    }
    bool openStatisticsReport() override {
        if (!list)
            return false;
        registerReportWindows();
        frmStatisticsCore criteria(reportUserIds(list->users()));
        ui().showModal(criteria, listWindow);
        return true;
    }

  private:
    // A batch window of its own for each Create or Open, over the batch list's batch table
    // (the lock Open took is released by the object that took it).
    bool showBatchWindow() {
        if (!list)
            return false;
        m_batchWidget.reset();
        m_batchCore.reset();
        frmBatchCore::Services services;
        services.viewer = &m_batchViewer;
        services.setListMinimised = [this](bool minimised) {
            if (!listWindow)
                return;
            if (minimised)
                listWindow->showMinimized();
            else
                listWindow->showNormal();
        };
        m_batchCore = std::make_unique<frmBatchCore>(list->users(), list->batchTable(), std::move(services));
        m_batchWidget = std::make_unique<frmBatch>(*m_batchCore);
        m_batchCore->load();
        m_batchWidget->showPlaced();
        return true;
    }

    frmMain& m_viewer;
    ViewerForBatchWindow m_batchViewer;
    std::unique_ptr<frmBatchCore> m_batchCore;
    std::unique_ptr<frmBatch> m_batchWidget;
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
    actions.listWindow = &window;
    widgetUi.setParentWindow(&window);
    QObject::connect(&window, &frmProcessing::exitRequested, &window, [&] {
        actions.unloadViewer();
        QApplication::quit();
    });
    // A user without a full name in the user table ends the program at once.
    if (!window.loadAndShow())
        return 1;
    // The viewer's QA save, Mark as QA'd and closing write the record through the list's batch table.
    BatchRecords records(core.batchTable(), core.auditTable(), users->CurrentUserID);
    viewerLinks().batchRecord = &records;
    const int code = QApplication::exec();
    viewerLinks().batchRecord = nullptr;
    viewerLinks().batchList = nullptr;
    actions.list = nullptr;
    actions.listWindow = nullptr;
    return code;
}

}  // namespace pagora
