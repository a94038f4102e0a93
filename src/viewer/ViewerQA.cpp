// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's QA rules: pages marked as looked at, ForceQA, Mark as QA'd.
#include <QFile>
#include <algorithm>

#include "common/UserInterface.h"
#include "startup/Globals.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerCore.h"

namespace pagora {

// ---------------------------------------------------------------- QA

void ViewerCore::qaAfterSelection(int page, bool pageChanged) {
    const int n = pageCount();
    if (m_store.mbQA()) {
        m_store.markPageQAd(page);
        for (SlotState& s : m_slots)
            if (s.page == page)
                s.colour = FrameColour::Green;
        const bool all = pageChanged ? m_store.moPageQAd().count() >= n : m_store.moPageQAd().count() == n;
        setEnabled(Ctl::MarkQA, all);
        setEnabled(Ctl::QAMenu, all);
        setEnabled(Ctl::BtnQA, all);
    }
    if (g().gbStandAlone && m_settings.forceQA) {
        m_store.markPageQAd(page);
        forceQAAfterSelection(pageChanged);
    }
}

void ViewerCore::forceQAAfterSelection(bool pageChanged) {
    Globals& G = g();
    const int n = pageCount();
    const bool fixed = m_settings.fixedPageCount;
    const bool autoProfiling = m_settings.autoProfiling;
    const int s = m_store.mnSeparatorPage();
    const bool allLooked = m_store.moPageQAd().count() >= n;
    const bool profileWasOff = !m_controls.enabled(Ctl::Profile);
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
                firstDocument = m_store.moPageQAd().contains(p);
            documentQAd = documentQAd || firstDocument;
        }
        if (fixed && s < 1) {
            bool selectedLooked = true;
            for (int p : m_store.moSelectedPages().items())
                selectedLooked = selectedLooked && m_store.moPageQAd().contains(p);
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
    setEnabled(Ctl::Profile, true);
    setEnabled(Ctl::ThProfile, true);
    setEnabled(Ctl::BtnProfile, true);
    setEnabled(Ctl::MarkQA, false);
    setEnabled(Ctl::BtnQA, false);
    applyFinalMenuRules(m_lastState, menuContext(), m_controls);
}

void ViewerCore::markAsQAd() {
    ensureStorePage();
    if (!m_store.mbQA() || !hasFile())
        return;
    if (m_store.mbChanged() && !m_store.lxSaveChanges())
        return;
    const QString batch = m_store.mcBatchName();
    if (!m_commands.markBatchQAd(batch, pageCount()))
        return;
    m_store.setQaMode(false);
    m_store.setProfileMode(false);
    QFile::remove(m_store.workFile());
    Q_EMIT hideRequested();
    gxClearForm(false);
}

void ViewerCore::dropQAForAllPagesCommand() {
    if (!m_store.mbQA())
        return;
    m_store.clearPagesQAd();
    setEnabled(Ctl::BtnQA, false);
    updateStripColours();
    Q_EMIT stripChanged();
}

}  // namespace pagora
