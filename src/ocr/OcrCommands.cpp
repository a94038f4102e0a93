// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/OcrCommands.h"

#include <QFileInfo>

#include "common/UserInterface.h"
#include "ocr/OcrWindowCore.h"
#include "ocr/SearchablePdf.h"
#include "profiling/ProfilingCommands.h"
#include "startup/Globals.h"
#include "viewer/ViewerCore.h"

namespace pagora {

OcrCommands::OcrCommands() = default;
OcrCommands::~OcrCommands() = default;

void OcrCommands::attach(ViewerCore* core, ProfilingCommands& profiling) {
    m_core = core;
    profiling.services().ocr = this;
    if (!core)
        return;
    core->commandTable().add({Ctl::BtnOCR}, [this](const CommandTarget&) { ocr(); });
}

void OcrCommands::ocr() {
    if (!m_core || !m_core->hasFile())
        return;
    Globals& G = g();
    G.gbOCRAccepted = false;
    const ViewerSettings& s = m_core->settings();
    showWindow(G.options.flag(QStringLiteral("UseOCREngine1")), m_core->store().workFile(), false, s.batchScanning,
               m_core->store().moSelectedPages().count());
}

void OcrCommands::showOcrWindow(bool engine1) {
    showWindow(engine1, g().gcOCRImageFile, true, false, 0);
}

void OcrCommands::showWindow(bool engine1,
                             const QString& file,
                             bool fromProfiling,
                             bool batchScanning,
                             int selectedPages) {
    Globals& G = g();
    G.gbOCRFromProfiling = fromProfiling;
    OcrWindowCore::Source source{file, fromProfiling, batchScanning, selectedPages};
    std::unique_ptr<OcrWindowCore> window;
    if (engine1)
        window = std::make_unique<frmOCR1Core>(source, ui(), settingsStore());
    else
        window = std::make_unique<frmOCR2Core>(source, ui(), settingsStore());
    window->open();
    ui().showModal(*window);
    // A window closed without its own closing steps (a test's answer) still lets go of the source.
    G.gbOCRFromProfiling = false;
    m_words.clear();
    m_wordsFile.clear();
    if (G.gbOCRAccepted && G.gbOCRTextReady && window->wholeFileRun()) {
        m_wordsFile = QFileInfo(window->file()).absoluteFilePath();
        for (const OcrPageResult& page : window->wholeFileRun()->pages)
            m_words.push_back(SearchablePdf::pdfWords(page.result.words));
    }
}

std::vector<std::vector<PdfWord>> OcrCommands::pageWords(const QString& storedFile) {
    if (m_wordsFile.isEmpty() || QFileInfo(storedFile).absoluteFilePath() != m_wordsFile)
        return {};
    return m_words;
}

}  // namespace pagora
