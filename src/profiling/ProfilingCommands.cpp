// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/ProfilingCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/UserInterface.h"
#include "profiling/BarcodeReader.h"
#include "profiling/BarcodeSearch.h"
#include "profiling/DocumentSeparation.h"
#include "profiling/ProfilingHost.h"
#include "profiling/ProfilingRun.h"
#include "startup/Globals.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"

namespace pagora {

namespace {

// The profiling run's view of the viewer window and its page store.
class ViewerProfilingHost final : public ProfilingHost {
  public:
    ViewerProfilingHost(ViewerCore& core, ViewerCommands* commands, ProfilingCommands& profiling)
        : m_core(core), m_store(core.store()), m_commands(commands), m_profiling(profiling) {}

    QString workingFile() const override { return m_store.workFile(); }
    QString batchName() const override { return m_store.mcBatchName(); }
    PageMarks marks() const override { return ProfilingCommands::marksOf(m_store); }
    void setMarks(const PageMarks& marks) override { ProfilingCommands::setMarks(m_store, marks); }
    bool pageChanged() const override { return m_store.mbChanged(); }
    void saveChanges() override {
        if (m_store.lxSaveChanges())
            m_store.clearPageChanged();
    }
    void reloadWorkingFile() override { m_core.gxLoadImageFile(m_store.workFile(), {}, 1); }
    void reloadBatch() override { m_core.gxLoadImage(1); }
    bool batchEmptied() const override { return m_store.mbBatchEmptied(); }
    void setBatchEmptied(bool on) override { m_store.setBatchEmptied(on); }
    void findSeparators() override {
        m_store.setSkipSeparatorSearch(false);
        m_profiling.findSeparators();
    }
    // The Close command on the working file.
    void closeWorkingFile() override {
        m_core.gxClearForm(true);
        if (m_commands)
            m_commands->annotationToolsOff();
        const QString work = m_store.workFile();
        if (QFileInfo(work).fileName().toUpper().contains(QLatin1String("PAGORATMP.TIF")))
            QFile::remove(work);
        Q_EMIT m_core.controlsChanged();
    }
    void dropCurrentLayer() override {
        if (m_commands)
            m_commands->dropAnnotationLayer();
    }
    void unloadViewer() override {
        if (g().gbStandAlone)
            closeWorkingFile();
        else
            Q_EMIT m_core.closeRequested();
    }
    void setProfileEnabled(bool on) override {
        for (Ctl c : {Ctl::Profile, Ctl::ThProfile, Ctl::BtnProfile})
            m_core.controls().setEnabled(c, on);
        Q_EMIT m_core.controlsChanged();
    }
    void setUndoEnabled(bool on) override {
        for (Ctl c : {Ctl::PopUndo, Ctl::BtnUndo})
            m_core.controls().setEnabled(c, on);
        Q_EMIT m_core.controlsChanged();
    }
    void setUndoAllEnabled(bool on) override {
        m_store.allowUndoAll(on);
        for (Ctl c : {Ctl::ThUndoAll, Ctl::BtnUndoAll})
            m_core.controls().setEnabled(c, on);
        Q_EMIT m_core.controlsChanged();
    }
    void yieldToEvents() override {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

  private:
    ViewerCore& m_core;
    PageStore& m_store;
    ViewerCommands* m_commands;
    ProfilingCommands& m_profiling;
};

}  // namespace

ProfilingCommands::ProfilingCommands() : m_barcodes(createBarcodeReader()) {}
ProfilingCommands::~ProfilingCommands() = default;

void ProfilingCommands::attach(ViewerCore* core, ViewerCommands* commands) {
    m_core = core;
    m_commands = commands;
    if (!core)
        return;
    using T = const CommandTarget&;
    CommandTable& t = core->commandTable();
    t.add({Ctl::Profile, Ctl::ThProfile, Ctl::BtnProfile}, [this](T) { profile(); });
    t.add(
        {Ctl::BtnEmail}, [this](T) { email(); }, [core] { return core->emailConfigured(); });
    t.add({Ctl::ThMakeSeparator}, [this](T p) { makeSeparator(p.clickedPage); });
    t.add({Ctl::ThClearSeparator}, [this](T p) { clearSeparator(p.clickedPage); });
    t.add({Ctl::ThInsertSeparator}, [this](T p) { insertSeparator(p.clickedPage); });
    ViewerServices& s = core->services();
    s.findSeparators = [this] { findSeparators(); };
    s.barcodeFirstDocument = [this] { return barcodeFirstDocument(); };
    s.batchEmptied = [this] { batchEmptied(); };
}

PageMarks ProfilingCommands::marksOf(const PageStore& store) {
    PageMarks marks;
    marks.selected = store.moSelectedPages().items();
    marks.separators = store.moSeparatorPages().items();
    marks.separatorPage = store.mnSeparatorPage();
    return marks;
}

void ProfilingCommands::setMarks(PageStore& store, const PageMarks& marks) {
    store.replaceMarks(marks.selected, marks.separators, marks.separatorPage);
}

void ProfilingCommands::repaintFrames() {
    // Loading the strip again at the same place paints the frames from the marks.
    if (m_core && m_core->hasFile())
        m_core->stripScrolled(m_core->topThumbPage());
}

void ProfilingCommands::profile() {
    if (!m_core || m_running)
        return;  // the command is already running
    m_running = true;
    ViewerProfilingHost host(*m_core, m_commands, *this);
    ProfilingRun run(host, m_naming, ui(), m_services);
    run.run();
    m_running = false;
    if (m_core)
        Q_EMIT m_core->controlsChanged();
}

void ProfilingCommands::email() {
    Globals& G = g();
    if (!m_core || m_running)
        return;
    if (G.options.flag(QStringLiteral("UseBatchScanning"))) {
        G.gbEmailMode = true;
        profile();
        G.gbEmailMode = false;
        return;
    }
    // One document: a scan never saved goes through Save As, pending changes are saved, and the
    // e-mail window opens for the file as it is on disk.
    PageStore& store = m_core->store();
    if (store.mcOriginalFileName().isEmpty() || store.mbModified() || store.mbChanged()) {
        if (m_commands)
            m_commands->save();
    }
    const QString file = store.mcOriginalFileName();
    if (file.isEmpty() || store.mbModified() || !QFileInfo(file).isFile())
        return;  // not saved: the save said why, or the user cancelled it
    G.gcEmailFiles = QDir::toNativeSeparators(file) + QLatin1Char(';');
    G.gnEmailFileCount = 1;
    if (m_services.email)
        m_services.email->showEmailWindow();
    else
        ui().message(QStringLiteral("E-mail is not available in this version of Pagora."), MsgIcon::Exclamation);
}

void ProfilingCommands::makeSeparator(int page) {
    if (!m_core || page < 1)
        return;
    ui().setBusy(true);
    PageStore& store = m_core->store();
    PageMarks marks = marksOf(store);
    DocumentSeparation::makeSeparator(marks, page);
    setMarks(store, marks);
    repaintFrames();
    ui().setBusy(false);
}

void ProfilingCommands::clearSeparator(int page) {
    if (!m_core || page < 1)
        return;
    PageStore& store = m_core->store();
    PageMarks marks = marksOf(store);
    DocumentSeparation::clearSeparator(marks, page);
    setMarks(store, marks);
    repaintFrames();
}

void ProfilingCommands::insertSeparator(int page) {
    if (!m_core)
        return;
    const Globals& G = g();
    const QString sheet = DocumentSeparation::defaultSeparatorFile(G.gcProgramFolder);
    if (!QFileInfo::exists(sheet)) {
        ui().message(DocumentSeparation::missingSeparatorFileMessage(G.gcProgramFolder), MsgIcon::Critical);
        return;
    }
    const int sheetPages = ImagingControl::pageCount(sheet);
    if (sheetPages == 0) {
        ui().message(QStringLiteral("The default separator file %1 holds no readable page.")
                         .arg(QDir::toNativeSeparators(sheet)),
                     MsgIcon::Critical);
        return;
    }
    PageStore& store = m_core->store();
    ui().setBusy(true);
    if (m_commands)
        m_commands->annotationToolsOff();
    // The sheet's pages go in before the viewed page as they are stored; the store
    // writes the displayed page back and keeps the Undo All copy first.
    PagePlan plan = PagePlan::keepAll(store.pageCount());
    plan.insertFile(std::max(page, 1), sheet, sheetPages);
    const PageResult result = store.applyPlan(plan);
    ui().setBusy(false);
    if (!result.ok()) {
        ui().message(QStringLiteral("The separator page could not be inserted: ") + result.error, MsgIcon::Critical);
        return;
    }
    store.markModified();
    store.allowUndoAll(true);
    m_core->controls().setEnabled(Ctl::ThUndoAll, true);
    m_core->controls().setEnabled(Ctl::BtnUndoAll, true);
    m_core->gxLoadImageFile(store.workFile(), G.gbBatchMode ? store.mcBatchName() : QString(), 1);
    if (G.gbEditMode || store.mbQA() || G.gbStandAlone) {
        m_core->controls().setEnabled(Ctl::Save, true);
        m_core->controls().setEnabled(Ctl::BtnSave, true);
    }
    if (G.gbStandAlone)
        m_core->lxSetMenus(QStringLiteral("STANDALONE_OPEN"));
    Q_EMIT m_core->controlsChanged();
}

void ProfilingCommands::findSeparators() {
    if (!m_core)
        return;
    PageStore& store = m_core->store();
    PageMarks marks = marksOf(store);
    SeparatorSearchFlags flags;
    flags.keepPageMarks = g().gbKeepPageMarks;
    flags.skipSeparatorSearch = store.mbSkipSeparatorSearch();
    flags.batchEmptied = store.mbBatchEmptied();
    flags.allSeparatorsAsked = m_allSeparatorsAsked;
    DocumentSeparation::findSeparators(store.workFile(), marks, flags, SeparationSettings::fromOptions(g().options),
                                       ui());
    m_allSeparatorsAsked = flags.allSeparatorsAsked;
    store.setSkipSeparatorSearch(flags.skipSeparatorSearch);
    store.setBatchEmptied(flags.batchEmptied);
    setMarks(store, marks);
}

QList<int> ProfilingCommands::barcodeFirstDocument() {
    if (!m_core)
        return {};
    PageStore& store = m_core->store();
    PageMarks found;
    const auto result =
        BarcodeSearch::findBarcodedDocument(store.workFile(), found, m_barcodes.get(),
                                            BarcodeSearchSettings::fromOptions(g().options), ui(), &m_barcodeVerdicts);
    g().gcBarcodeValue = result.value;
    g().gcLastBarcodeType = result.type;
    store.clearSeparators();
    return found.selected;
}

void ProfilingCommands::batchEmptied() {
    if (!m_core)
        return;
    PageStore& store = m_core->store();
    const QString batch = store.mcBatchName();
    if (m_services.dms && !batch.isEmpty()) {
        m_services.dms->deleteBatchRecord(batch, QStringLiteral(" "));
        m_services.dms->refreshBatchList();
    }
    ViewerProfilingHost host(*m_core, m_commands, *this);
    host.unloadViewer();
}

}  // namespace pagora
