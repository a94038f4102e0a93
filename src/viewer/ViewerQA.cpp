// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's QA rules: pages marked as looked at, ForceQA, Mark as QA'd.
#include "viewer/ViewerQA.h"

#include <QFile>
#include <algorithm>

#include "common/UserInterface.h"
#include "startup/Globals.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerCore.h"

namespace pagora {

PageStore& ViewerQA::store() {
    return m_core.store();
}

// ---------------------------------------------------------------- QA

void ViewerQA::afterSelection(int page, bool pageChanged) {
    const int n = m_core.pageCount();
    if (store().mbQA()) {
        store().markPageQAd(page);
        for (SlotState& s : m_core.m_slots)
            if (s.page == page)
                s.colour = FrameColour::Green;
        const bool all = pageChanged ? store().moPageQAd().count() >= n : store().moPageQAd().count() == n;
        m_core.setEnabled(Ctl::MarkQA, all);
        m_core.setEnabled(Ctl::QAMenu, all);
        m_core.setEnabled(Ctl::BtnQA, all);
    }
    if (g().gbStandAlone && m_core.m_settings.forceQA) {
        store().markPageQAd(page);
        forceQAAfterSelection(pageChanged);
    }
}

void ViewerQA::forceQAAfterSelection(bool pageChanged) {
    Globals& G = g();
    const int n = m_core.pageCount();
    const bool fixed = m_core.m_settings.fixedPageCount;
    const bool autoProfiling = m_core.m_settings.autoProfiling;
    const int s = store().mnSeparatorPage();
    const bool allLooked = store().moPageQAd().count() >= n;
    const bool profileWasOff = !m_core.m_controls.enabled(Ctl::Profile);
    bool nothingChanges = false;
    if (fixed || !autoProfiling) {
        bool documentQAd = false;
        if (s < 1 && allLooked) {
            documentQAd = true;
            if (autoProfiling)
                G.gbBatchQAd = true;
        }
        if (s >= 1) {
            bool firstDocument = true;
            for (int p = 1; p <= std::min(s, n) && firstDocument; ++p)
                firstDocument = store().moPageQAd().contains(p);
            documentQAd = documentQAd || firstDocument;
        }
        if (fixed && s < 1) {
            bool selectedLooked = true;
            for (int p : store().moSelectedPages().items())
                selectedLooked = selectedLooked && store().moPageQAd().contains(p);
            documentQAd = documentQAd || selectedLooked;
        }
        G.gbDocumentQAd = documentQAd;
        if (documentQAd && profileWasOff)
            ui().inform(QStringLiteral("Document QA'ed, profiling enabled"));
        nothingChanges = !fixed && !autoProfiling && s < 1 && !allLooked;
    } else if (allLooked) {
        G.gbBatchQAd = true;
        if (profileWasOff)
            ui().inform(pageChanged ? QStringLiteral("Batch QA'ed, auto profiling enabled")
                                    : QStringLiteral("Batch QA'ed, profiling enabled"));
    }
    if (nothingChanges)
        return;
    m_core.setEnabled(Ctl::Profile, true);
    m_core.setEnabled(Ctl::ThProfile, true);
    m_core.setEnabled(Ctl::BtnProfile, true);
    m_core.setEnabled(Ctl::MarkQA, false);
    m_core.setEnabled(Ctl::BtnQA, false);
    applyFinalMenuRules(m_core.m_lastState, m_core.menuContext(), m_core.m_controls);
}

void ViewerQA::markAsQAd() {
    m_core.ensureStorePage();
    if (!store().mbQA() || !m_core.hasFile())
        return;
    if (store().mbChanged() && !store().lxSaveChanges())
        return;
    const QString batch = store().mcBatchName();
    if (!m_core.m_commands.markBatchQAd(batch, m_core.pageCount()))
        return;
    store().endQA();
    QFile::remove(store().workFile());
    Q_EMIT m_core.hideRequested();
    m_core.gxClearForm(false);
}

void ViewerQA::dropForAllPagesCommand() {
    if (!store().mbQA())
        return;
    store().clearPagesQAd();
    m_core.setEnabled(Ctl::BtnQA, false);
    m_core.updateStripColours();
    Q_EMIT m_core.stripChanged();
}

}  // namespace pagora
