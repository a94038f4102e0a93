// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/HeadlessProfilingHost.h"

#include <QFile>

#include "imaging/ImagingControl.h"
#include "profiling/BarcodeSearch.h"
#include "settings/GeneralSettings.h"
#include "startup/Globals.h"

namespace pagora {

HeadlessProfilingHost::HeadlessProfilingHost(QString workingFile,
                                             UserInterface& ui,
                                             BarcodeReader* barcodes,
                                             SeparationSettings settings)
    : m_workingFile(std::move(workingFile)), m_ui(ui), m_barcodes(barcodes), m_settings(settings) {}

void HeadlessProfilingHost::load() {
    Globals& G = g();
    m_open = QFile::exists(m_workingFile);
    if (!m_open) {
        m_marks.clear();
        return;
    }
    const int n = ImagingControl::pageCount(m_workingFile);
    if (!m_settings.batchScanning || (!G.gbKeepPageMarks && !m_flags.skipSeparatorSearch))
        m_marks.clear();
    m_flags.keepPageMarks = G.gbKeepPageMarks;
    DocumentSeparation::findSeparators(m_workingFile, m_marks, m_flags, m_settings, m_ui);
    if (m_flags.batchEmptied) {
        // The user agreed to delete a batch of nothing but separators.
        m_flags.batchEmptied = false;
        closeWorkingFile();
        return;
    }
    const BarcodeSearchSettings barcodeSettings = BarcodeSearchSettings::fromOptions(G.options);
    const DocumentSeparation::SelectionContext context{m_batchName.isEmpty(), !m_batchName.isEmpty()};
    DocumentSeparation::selectFirstDocument(n, m_marks, m_settings, context, [&] {
        PageMarks found;
        const auto result = BarcodeSearch::findBarcodedDocument(m_workingFile, found, m_barcodes, barcodeSettings, m_ui,
                                                                &m_barcodeVerdicts);
        G.gcBarcodeValue = result.value;
        G.gcLastBarcodeType = result.type;
        return found.selected;
    });
}

void HeadlessProfilingHost::findSeparators() {
    m_flags.skipSeparatorSearch = false;
    m_flags.keepPageMarks = g().gbKeepPageMarks;
    DocumentSeparation::findSeparators(m_workingFile, m_marks, m_flags, m_settings, m_ui);
}

void HeadlessProfilingHost::closeWorkingFile() {
    QFile::remove(m_workingFile);
    m_marks.clear();
    m_open = false;
}

}  // namespace pagora
