// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ViewerCore.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "common/Log.h"
#include "common/UserInterface.h"
#include "imaging/ImagingControl.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "viewer/PageRaster.h"
#include "viewer/ViewerCommands.h"
#include "viewer/frmInputZoomCore.h"

namespace pagora {

namespace {
// Section of the settings store that holds the SMTP keys checked in load().
const QString kSettings = QStringLiteral("Settings");

QString formatShare(double percent) {
    // "#00.00"
    QString t = QString::number(percent, 'f', 2);
    if (percent < 10.0)
        t.prepend(QLatin1Char('0'));
    return t;
}

QString formatDpi(double dpi) {
    return QString::number(dpi, 'g', 6);
}
}  // namespace

// A snapshot of the viewer's options taken from the global options. Later changes to the options
// are seen only when this is called again, which happens in load() (after the batch/edit
// override), in clearPages() before each reload, and in gxLoadImageFile() for the fit mode.
ViewerSettings ViewerSettings::fromGlobals() {
    const GeneralSettings& o = g().options;
    ViewerSettings s;
    s.batchScanning = o.flag(QStringLiteral("UseBatchScanning"));
    s.fixedPageCount = o.flag(QStringLiteral("UseFixedPageCount"));
    s.fixedCount = o.integer(QStringLiteral("FixedPageCount"));
    s.autoProfiling = o.flag(QStringLiteral("UseAutoProfiling"));
    s.forceQA = o.flag(QStringLiteral("ForceQA"));
    s.fitToWindow = o.flag(QStringLiteral("FitToWindow"));
    s.zoomToFit = o.integer(QStringLiteral("ZoomToFit"));
    s.integrationType = o.text(QStringLiteral("IntegrationType"));
    s.queuePolling = o.flag(QStringLiteral("EnableInputQueuePolling"));
    s.fileDistribute = o.text(QStringLiteral("File_Distribute"));
    return s;
}

// The page marks of the store as the thumbnail strip reads them.
class ViewerCore::Marks : public PageMarksView {
  public:
    // Every answer is read from the store's current sets when asked, so the strip's colours follow
    // the marks without copies. The reference stays valid because ViewerCore, which owns this
    // object, holds the same store.
    explicit Marks(const PageStore& store) : m_s(store) {}
    bool isSelected(int page) const override { return m_s.moSelectedPages().contains(page); }
    bool isSeparator(int page) const override { return m_s.moSeparatorPages().contains(page); }
    bool isQAd(int page) const override { return m_s.moPageQAd().contains(page); }
    int firstSeparator() const override { return m_s.mnSeparatorPage(); }
    QList<int> separatorPages() const override { return m_s.moSeparatorPages().items(); }
    int selectedCount() const override { return m_s.moSelectedPages().count(); }

  private:
    const PageStore& m_s;
};

ViewerCore::ViewerCore(PageStore& store, ViewerCommands& commands, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_commands(commands),
      m_marks(std::make_unique<Marks>(store)),
      m_settings(ViewerSettings::fromGlobals()) {
    // Registers this object as the store's view so the store can call clearPages(),
    // pagesReloaded() and the other callbacks. The destructor undoes this.
    m_store.addView(this);
    // Only a render of the page on view repaints the view. A failed render also copies the cache's
    // error text into every slot that shows that page, so the strip can draw the error.
    connect(&m_cache, &PageImageCache::renderReady, this, [this](int page) {
        if (page == m_view.page())
            Q_EMIT viewChanged();
        if (!m_cache.errorOf(page).isEmpty()) {
            for (SlotState& s : m_slots)
                if (s.page == page)
                    s.error = m_cache.errorOf(page);
            Q_EMIT stripChanged();
        }
    });
    // The strip is redrawn on every thumbnail, because a new picture has to be drawn even when
    // there is no error.
    connect(&m_cache, &PageImageCache::thumbnailReady, this, [this](int page) {
        for (SlotState& s : m_slots)
            if (s.page == page && !m_cache.errorOf(page).isEmpty())
                s.error = m_cache.errorOf(page);
        Q_EMIT stripChanged();
    });
    // Scale-to-grey starts checked. isChecked() reads it from m_checks through its default branch.
    m_checks.insert(int(Ctl::PopScaleToGrey), true);
    m_routing.registerViewerCommands();
}

ViewerCore::~ViewerCore() {
    // Without this, the store would keep calling back into a destroyed view.
    m_store.removeView(this);
}

// ---------------------------------------------------------------- the window's life

void ViewerCore::load() {
    Globals& G = g();
    // The window-loaded flag is set here and cleared again at the end of closeViewer().
    m_store.setWindowLoaded(true);
    // E-mail is configured when all five SMTP settings hold something.
    if (hasSettingsStore()) {
        bool configured = true;
        // Starts true and is ANDed with each key, so any one empty value makes it false. When
        // there is no settings store, gbEmailConfigured keeps whatever value it already had.
        for (const char* key : {"SMTPHost", "SMTPLogin", "SMTPSendersName", "SMTPReplyAddress", "SMTPPassword"})
            configured = configured && !settingsStore().get(kSettings, QString::fromLatin1(key)).isEmpty();
        G.gbEmailConfigured = configured;
    }
    // The OCR button is shown in stand-alone mode but is always disabled here.
    m_controls.setVisible(Ctl::BtnEmail, G.gbStandAlone && G.gbEmailConfigured);
    m_controls.setVisible(Ctl::BtnOCR, G.gbStandAlone);
    m_controls.setEnabled(Ctl::BtnOCR, false);
    // Batch and edit mode force batch scanning on and the fixed page count off in the global
    // options. The reread at the next step must come after this, or m_settings would keep the old
    // values.
    if (G.gbBatchMode || G.gbEditMode) {
        G.options.setFlag(QStringLiteral("UseBatchScanning"), true);
        G.options.setFlag(QStringLiteral("UseFixedPageCount"), false);
    }
    m_settings = ViewerSettings::fromGlobals();
    // The busy state covers the menu setup and is cleared before any file is loaded.
    ui().setBusy(true);
    // Zoom mode is the opposite of annotation mode; toggleAnnotationMode() keeps the two in step.
    mbZoomMode = true;
    // The annotation menu and tools belong to edit mode; the menu states enable "Tools" where the table says so.
    m_controls.setVisible(Ctl::AnnotateMenu, G.gbEditMode);
    m_controls.setEnabled(Ctl::BtnTools, G.gbEditMode);
    const bool rotateOther = G.gbShowRotateOther || G.gbStandAlone;
    m_controls.setVisible(Ctl::PopRotateOther, rotateOther);
    m_controls.setVisible(Ctl::ThRotateAllOther, rotateOther);
    // The scanner: its name in the "Source" panel in the modes that scan.
    if (G.gbBatchMode || G.gbEditMode || G.gbStandAlone)
        setScannerSource(scannerSourceName());
    else
        setScannerSource(QString());
    // The first menu state.
    const bool fileSet = !m_store.mcFileName().isEmpty();
    // With a file already set: batch mode gives BatchInitial, stand-alone gives NodocsInitial, and
    // anything else gives StandaloneInitial. Without a file, edit mode with a target gives
    // EditInitial, batch or edit mode gives NoImage, and so on. For example, edit mode with a
    // target file and nothing loaded yet gives EditInitial.
    if (fileSet)
        lxSetMenus(G.gbBatchMode    ? MenuState::BatchInitial
                   : G.gbStandAlone ? MenuState::NodocsInitial
                                    : MenuState::StandaloneInitial);
    else if (G.gbEditMode && !G.gcTargetFile.isEmpty())
        lxSetMenus(MenuState::EditInitial);
    else if (G.gbBatchMode || G.gbEditMode)
        lxSetMenus(MenuState::NoImage);
    else if (G.gbStandAlone)
        lxSetMenus(MenuState::NodocsInitial);
    else
        lxSetMenus(MenuState::StandaloneInitial);
    // The settings window is the administration menu's in every mode that has settings.
    const bool hasSettings = G.gbBatchMode || G.gbEditMode || G.gbStandAlone;
    // Both the menu and its one entry follow the same mode test.
    m_controls.setVisible(Ctl::AdminMenu, hasSettings);
    m_controls.setVisible(Ctl::AdminSettings, hasSettings);
    // The option is trimmed and upper-cased first, so " y " also shows Distribute, but only in
    // edit mode.
    m_controls.setVisible(Ctl::Distribute,
                          G.gbEditMode && m_settings.fileDistribute.trimmed().toUpper() == QLatin1String("Y"));
    ui().setBusy(false);
    // In edit mode the document is named "number.version" when a document number exists, or by its
    // target path otherwise, before the load from page 1.
    if (G.gbEditMode && !G.gcTargetFile.isEmpty()) {
        m_store.nameDocument(G.gcDocumentNumber.isEmpty()
                                 ? G.gcTargetFile
                                 : G.gcDocumentNumber + QLatin1Char('.') + G.gcDocumentVersion);
        gxLoadImageFile(G.gcTargetFile, QString(), 1);
    } else if (!G.gbBatchMode && !G.gbEditMode && !G.gcTargetFile.isEmpty()) {
        // A secured file cannot be printed: both print entries are switched off after the load.
        gxLoadImageFile(G.gcTargetFile, QString(), 1);
        if (m_store.mbSecured()) {
            m_controls.setEnabled(Ctl::Print, false);
            m_controls.setEnabled(Ctl::PrintSetup, false);
        }
    }
    // A single signal after all the control changes above, so the window redraws the controls
    // once.
    Q_EMIT controlsChanged();
}

void ViewerCore::firstActivation() {
    // Runs only once. The first page is selected only when the strip's first slot holds a page.
    if (m_activated)
        return;
    m_activated = true;
    if (m_slots[0].page > 0)
        selectSlot(0);
}

bool ViewerCore::closeViewer() {
    // A page still waiting for the store is handed over before the close is confirmed. If the
    // close is refused, the method returns false with the document still loaded.
    ensureStorePage();
    if (!m_commands.confirmClose())
        return false;
    m_store.forgetDocument();
    // The pop-up menus are allowed again for the next document.
    m_controls.popupsAllowed = true;
    // A file that is not a batch is done with; a batch's working file stays for the batch window.
    if (m_store.mcBatchName().isEmpty())
        QFile::remove(m_store.workFile());
    // No cached images of the closed document outlive it.
    m_cache.clear();
    m_store.setWindowLoaded(false);
    return true;
}

// ---------------------------------------------------------------- files

void ViewerCore::open() {
    // The browse starts in the last save folder, or in the DefInputDirectory option when there is
    // none.
    QString folder = m_store.mcLastSaveFolder();
    if (folder.isEmpty())
        folder = g().options.text(QStringLiteral("DefInputDirectory"));
    const QString filter = QStringLiteral(
        "TIFF Images (*.tif *.TIF *.tiff *.TIFF);;PDF Documents (*.pdf *.PDF);;TXT Documents (*.txt *.TXT);;"
        "All Documents (*.tif *.TIF *.tiff *.TIFF *.txt *.TXT *.pdf *.PDF)");
    const QString file = ui().openFileName(QStringLiteral("Browse"), folder, filter);
    // A cancelled dialog returns an empty name and changes nothing.
    if (file.isEmpty())
        return;
    openFile(file);
}

namespace {
const QString kRecentSection = QStringLiteral("Recent Files");
QString recentKey(int i) {
    // Keys are 1-based: index 0 is "File1".
    return QStringLiteral("File%1").arg(i + 1);
}
}  // namespace

// Reads the kRecentFiles keys in order and skips empty values, so gaps in the settings never show
// as blank entries.
QStringList ViewerCore::recentFiles() const {
    QStringList files;
    if (!hasSettingsStore())
        return files;
    for (int i = 0; i < kRecentFiles; ++i) {
        const QString f = settingsStore().get(kRecentSection, recentKey(i));
        if (!f.isEmpty())
            files << f;
    }
    return files;
}

// Removes every entry with the same absolute path, so the list holds no duplicates. It puts the
// file first when keep is set, then rewrites all kRecentFiles keys and blanks those past the
// list's end. For example, [A, B] with B kept becomes [B, A]; [A, B] with A dropped becomes [B],
// and File2 is blanked. An entry pushed past the last key is lost.
void ViewerCore::rememberRecentFile(const QString& file, bool keep) {
    if (!hasSettingsStore())
        return;
    QStringList files = recentFiles();
    const QString path = QFileInfo(file).absoluteFilePath();
    files.removeIf([&](const QString& f) { return QFileInfo(f).absoluteFilePath() == path; });
    if (keep)
        files.prepend(path);
    for (int i = 0; i < kRecentFiles; ++i)
        settingsStore().save(kRecentSection, recentKey(i), i < files.size() ? files[i] : QString());
    Q_EMIT recentFilesChanged();
}

bool ViewerCore::openFile(const QString& file) {
    const QString upper = file.toUpper();
    // The test is a case-insensitive match anywhere in the path, not only at its end.
    if (upper.contains(QLatin1String(".PDF")) || upper.contains(QLatin1String(".TXT"))) {
        // Not a batch: the desktop's own program shows it.
        ui().openWithDesktop(file);
        return false;
    }
    if (!QFileInfo(file).isFile()) {
        // A recent file since moved or deleted: said before anything on screen is given up.
        ui().critical(QStringLiteral("%1 was not found.").arg(QDir::toNativeSeparators(file)));
        // The missing file is taken out of the recent list so it is not offered again.
        rememberRecentFile(file, false);
        return false;
    }
    // Asks only when the strip holds pages; a "No" leaves the current document untouched.
    if (m_slots[0].page > 0 &&
        !ui().askYesNo(QStringLiteral("You are about to discard the current thumbnail pages!  Continue?")))
        return false;
    // From here the old document is given up: the queue flags are cleared, the working file is
    // deleted, the form is closed and annotation mode ends before the new load.
    g().gbQueueOpen = false;
    g().gbQueueItemActive = false;
    QFile::remove(m_store.workFile());
    gxClearForm(true);
    m_commands.annotationToolsOff();
    m_annotationMode = false;
    setChecked(Ctl::BtnTools, false);
    setChecked(Ctl::ShowToolPalette, false);
    m_store.rememberCurrentPath(QFileInfo(file).absolutePath());
    // Page marks of the old document are not carried over to the new one.
    g().gbKeepPageMarks = false;
    const bool opened = gxLoadImageFile(file, QString(), 1);
    // A freshly opened file starts unchanged, so the undo entries are switched off.
    m_store.clearPageChanged();
    setEnabled(Ctl::PopUndo, false);
    setEnabled(Ctl::ThUndoAll, false);
    setEnabled(Ctl::BtnUndoAll, false);
    // Only a file that actually opened goes to the top of the recent list.
    if (opened)
        rememberRecentFile(file, true);
    Q_EMIT controlsChanged();
    Q_EMIT raiseRequested();
    return opened;
}

bool ViewerCore::gxLoadImageFile(const QString& path, const QString& batchName, int startPage) {
    // While the store copies the file in, the pages shown first are decoded from the file itself:
    // the working file holds the same pages (a secured file is left to the store).
    const auto source = TiffPageIndex::open(path);
    // True when the file has at least a first page. While it is true, clearPages() keeps the cache
    // and pagesReloaded() rebinds the cache instead of discarding it.
    m_openingFrom = source->has(1);
    if (m_openingFrom) {
        m_cache.setIndex(source);
        PageImageCache::ViewParams params = viewParams();
        params.fit = true;
        params.mode = ViewerSettings::fromGlobals().fitToWindow ? FitMode::Window : FitMode::Width;
        params.grey = true;
        // A start page of 0 or less means page 1.
        const int first = std::max(startPage, 1);
        // The page shown first and the thumbnails, decoded beside the store's work.
        m_cache.requestRender(first, params, PageImageCache::Viewed);
        // At most kSlots thumbnails, stopping early at the file's last page. Each thumbnail box is
        // chosen from that page's orientation.
        for (int p = first; p < first + ThumbnailStripModel::kSlots && source->has(p); ++p) {
            const PageFacts f = TiffPageReader::facts(*source, p);
            m_cache.requestThumbnail(p, thumbnailBox(ThumbnailStripModel::isLandscape(f.displaySize())),
                                     PageImageCache::Thumbnail);
        }
    }
    // The store copies the file in and reloads; it tells this view what to show (PageStoreView).
    const bool ok = m_store.gxLoadImageFile(path, batchName, startPage);
    // On failure the cache is pointed back at the previous document's index, or emptied when there
    // was none.
    if (!ok && m_openingFrom) {
        // The store kept the file it had: its pages again.
        if (m_index) {
            m_cache.setIndex(m_index);
            requestImages();
        } else {
            m_cache.clear();
        }
    }
    // Reset before returning so later reloads clear and index the cache the normal way.
    m_openingFrom = false;
    Q_EMIT controlsChanged();
    // A load that succeeds but yields no pages still counts as not shown.
    const bool shown = ok && pageCount() > 0;
    if (shown)
        Q_EMIT pageViewFocusRequested();  // keys page through the file at once
    return shown;
}

void ViewerCore::gxLoadImage(int startPage) {
    // Reloads from the working file, not from the file first opened.
    m_store.gxLoadImage(m_store.workFile(), startPage);
}

void ViewerCore::gxClearForm(bool close) {
    m_store.gxClearForm(close);
    // The strip's scroll position goes back to the top after every clear.
    m_store.scrollThumbnailsTo(1);
}

// ---------------------------------------------------------------- what the store tells the window

void ViewerCore::clearPages() {
    // A page still waiting for the store is dropped: the reload replaces it.
    m_pendingStorePage = 0;
    m_settings = ViewerSettings::fromGlobals();  // the settings window may have changed them
    // allPagesOperationFinished() reads this to put scale-to-grey back after loadStrip() forces it
    // on.
    m_greyBeforeReload = m_view.scaleToGrey();
    // Reloaded pages may have moved or been replaced: the last one-page change has no page to go back to.
    setEnabled(Ctl::PopUndo, false);
    setEnabled(Ctl::BtnUndo, false);
    m_view.clear();
    for (SlotState& s : m_slots)
        s = SlotState{};
    m_store.setViewedSlot(-1);
    m_navigation.showPageNumber(0);
    m_panelName.clear();
    m_panelCount.clear();
    // With no index, pageCount() returns 0 until pagesReloaded() runs.
    m_index.reset();
    m_pageCount = 0;
    m_facts.clear();
    // While a file is being opened, the images already decoded from it are kept for
    // pagesReloaded() to rebind.
    if (!m_openingFrom)
        m_cache.clear();
    // Every reload starts from the zoom the settings ask for, and the pages are to be looked at again.
    m_view.resetZoom(m_settings.fitToWindow ? ZoomEntry::FitWindow : ZoomEntry::FitWidth);
    g().gbDocumentQAd = false;
    g().gbBatchQAd = false;
    Q_EMIT stripChanged();
    Q_EMIT panelsChanged();
}

int ViewerCore::countPages(const QString& file) {
    // The walk that counts the pages for the store is the index the view then shows them from.
    m_countedIndex = TiffPageIndex::open(file);
    return m_countedIndex->count();
}

void ViewerCore::pagesReloaded(int startPage) {
    // One walk along the working file's pages finds them all (their data is not read).
    if (m_countedIndex && m_countedIndex->path() == m_store.workFile())
        m_index = std::move(m_countedIndex);
    else
        m_index = TiffPageIndex::open(m_store.workFile());
    // A counted index for some other path is dropped here rather than reused later.
    m_countedIndex.reset();
    m_pageCount = m_index->count();
    // Opening a file, the pages decoded from it meanwhile are the working file's pages.
    if (m_openingFrom)
        m_cache.rebind(m_index);
    else
        m_cache.setIndex(m_index);
    // When the store already holds the page on view, it is shown from that, not decoded again.
    if (m_store.mnViewedPage() >= 1 && m_store.viewedImageLoaded())
        m_cache.insertDecoded(m_store.mnViewedPage(), storeImage());
    // The store's geometry table is sized to the new count before the strip records the pages'
    // sizes into it.
    const int n = pageCount();
    m_store.resizeDisplayGeometry(n);
    if (n > 0) {
        // The start page is clamped into range: 0 becomes 1, and 50 on a 12-page file becomes 12.
        loadStrip(std::clamp(startPage, 1, n));
        // When nothing is on view after the reload, page 1 is shown.
        if (m_view.page() == 0) {
            m_store.setViewedPage(1);
            m_view.show(1);
        }
        m_view.applyFitOrZoom();
    }
    setPanelsForFile();
    Q_EMIT stripChanged();
    Q_EMIT viewChanged();
    Q_EMIT panelsChanged();
    Q_EMIT controlsChanged();
}

// Does nothing on an empty file. Separators are found first because the selection below depends on
// mnSeparatorPage().
void ViewerCore::selectFirstDocument() {
    const Globals& G = g();
    const int n = pageCount();
    if (n < 1)
        return;
    // A service hook, when set, takes the place of the command object. The same pattern is used
    // below for the barcode search, batchEmptied() and the scanner name.
    if (m_services.findSeparators)
        m_services.findSeparators();
    else
        m_commands.findSeparators();
    // Pages are selected only when batch scanning or in a profiling batch.
    if (m_settings.batchScanning || profilingBatch()) {
        ThumbnailStripModel::SelectionContext sc{G.gbStandAlone, profilingBatch(), m_settings.fixedPageCount,
                                                 m_settings.fixedCount};
        // The barcode search runs only in stand-alone mode with a fixed page count of -1 and no
        // separator found. Otherwise initialSelection gets an empty barcode list.
        const bool barcodes =
            G.gbStandAlone && m_settings.fixedPageCount && m_settings.fixedCount == -1 && m_store.mnSeparatorPage() < 1;
        const QList<int> pages = ThumbnailStripModel::initialSelection(n, m_store.mnSeparatorPage(), sc,
                                                                       !barcodes ? QList<int>{}
                                                                       : m_services.barcodeFirstDocument
                                                                           ? m_services.barcodeFirstDocument()
                                                                           : m_commands.barcodeFirstDocument());
        for (int p : pages)
            m_store.selectPage(p);
    }
    std::array<int, ThumbnailStripModel::kSlots> pages{};
    std::array<FrameColour, ThumbnailStripModel::kSlots> colours{};
    for (int i = 0; i < ThumbnailStripModel::kSlots; ++i) {
        pages[size_t(i)] = m_slots[size_t(i)].page;
        colours[size_t(i)] = m_slots[size_t(i)].colour;
    }
    // The slots' current colours are passed in as well as the marks, and the result replaces every
    // slot's colour.
    colours = ThumbnailStripModel::loadColours(pages, colours, colourContext(), *m_marks);
    for (int i = 0; i < ThumbnailStripModel::kSlots; ++i)
        m_slots[size_t(i)].colour = colours[size_t(i)];
    Q_EMIT stripChanged();
}

void ViewerCore::setMenuState(const QString& state) {
    lxSetMenus(state);
}

void ViewerCore::markViewedPageLookedAt() {
    // Does nothing when no slot holds the page on view (slot -1).
    if (m_store.mnViewedSlot() >= 0)
        selectSlot(m_store.mnViewedSlot());
}

void ViewerCore::batchEmptied() {
    if (m_services.batchEmptied)
        m_services.batchEmptied();
    else
        m_commands.batchEmptied();
}

void ViewerCore::clearAnnotations() {
    m_commands.clearAnnotations();
}

void ViewerCore::prepareAnnotationsForWrite(PageImage& page) {
    m_commands.prepareAnnotationsForWrite(page);
}

void ViewerCore::annotationToolsOff() {
    m_commands.annotationToolsOff();
}

// The working file is indexed again, and the cache is told which pages changed so the other pages
// keep their decoded images. The cached facts of the changed pages are dropped so factsOf() reads
// them again.
void ViewerCore::rebuildIndex(const QSet<int>& changedPages) {
    m_index = TiffPageIndex::open(m_store.workFile());
    m_cache.updateIndex(m_index, changedPages);
    m_cache.walkIndexAhead();
    for (int p : changedPages)
        m_facts.remove(p);
}

void ViewerCore::viewedPageWritten(int page) {
    // The page went into the working file in place: the other pages are where they were.
    rebuildIndex({page});
    requestImages();
    Q_EMIT stripChanged();
    Q_EMIT viewChanged();
}

// Scale-to-grey is turned off only if it was off before the reload; otherwise it stays on as
// loadStrip() left it.
void ViewerCore::allPagesOperationFinished(int viewedPage) {
    lxGotoPage(viewedPage, true);
    if (!m_greyBeforeReload)
        m_view.setScaleToGrey(false);
    const Globals& G = g();
    // Save follows edit, QA or stand-alone mode; Save As only edit or stand-alone mode.
    if (G.gbEditMode || m_store.mbQA() || G.gbStandAlone) {
        setEnabled(Ctl::Save, true);
        setEnabled(Ctl::BtnSave, true);
    }
    if (G.gbEditMode || G.gbStandAlone)
        setEnabled(Ctl::SaveAs, true);
    // A one-page undo cannot reach past an all-pages operation, but undo-all can.
    setEnabled(Ctl::PopUndo, false);
    setEnabled(Ctl::BtnUndo, false);
    setEnabled(Ctl::ThUndoAll, true);
    setEnabled(Ctl::BtnUndoAll, true);
    Q_EMIT controlsChanged();
    Q_EMIT viewChanged();
}

void ViewerCore::ensureStorePage() {
    // The pending page is used up once. It is handed to the store only if it is still the page on
    // view and within range. For example, pending 5 with page 5 viewed in 10 pages is shown; if
    // page 6 is now viewed, it is dropped.
    const int page = m_pendingStorePage;
    m_pendingStorePage = 0;
    if (page > 0 && page == m_store.mnViewedPage() && page <= pageCount())
        m_store.showPageLater(page);
}

// Returns null when the store has no image. Otherwise it builds a DecodedPage from the store's
// image with the size, bit depth and resolutions copied as its facts, so the cache can show it
// without decoding the file.
std::shared_ptr<DecodedPage> ViewerCore::storeImage() const {
    const PageImage& image = m_store.viewedImage();
    if (image.isNull())
        return nullptr;
    auto decoded = std::make_shared<DecodedPage>();
    decoded->image = image.toQImage();
    decoded->facts.width = image.width();
    decoded->facts.height = image.height();
    decoded->facts.bitsPerPixel = image.bitsPerPixel();
    decoded->facts.xres = image.xResolution();
    decoded->facts.yres = image.yResolution();
    return decoded;
}

void ViewerCore::viewedImageChanged() {
    // The hook runs even when no image is loaded.
    if (m_services.viewedImageChanged)
        m_services.viewedImageChanged();
    const int page = m_store.mnViewedPage();
    auto decoded = storeImage();
    if (page < 1 || !decoded)
        return;
    // Pinned, the store's version of the page is shown in place of the one decoded from the file.
    // Its facts replace any older ones.
    m_cache.pin(page, decoded);
    m_facts.insert(page, decoded->facts);
    // After a change such as a rotation, each slot showing the page takes its new orientation, so
    // its thumbnail is asked for in the right box.
    for (SlotState& s : m_slots)
        if (s.page == page)
            s.landscape = ThumbnailStripModel::isLandscape(decoded->facts.displaySize());
    m_view.pageChanged();
    requestImages();
    Q_EMIT stripChanged();
    Q_EMIT viewChanged();
    Q_EMIT panelsChanged();
}

int ViewerCore::pageCount() const {
    // 0 whenever there is no index, even if m_pageCount still holds an old count.
    return m_index ? m_pageCount : 0;
}

void ViewerCore::setPanelsForFile() {
    const int n = pageCount();
    // For example "Pages: 12"; an empty file leaves the panel blank.
    m_panelCount = n > 0 ? QStringLiteral("Pages: ") + QString::number(n) : QString();
    m_panelName = m_store.namePanelText();
    m_view.updatePanel();
}

void ViewerCore::setScannerSource(const QString& name) {
    // An empty name hides the source panel. menuContext() also reads the panel text to decide
    // whether a scanner is selected.
    m_panelSource = name.isEmpty() ? QString() : QStringLiteral("Scanner: ") + name;
    m_sourceVisible = !name.isEmpty();
    Q_EMIT panelsChanged();
}

// ---------------------------------------------------------------- the strip

std::optional<PageFacts> ViewerCore::factsOf(int page) {
    // Out-of-range pages, or no index, give nothing. Facts are looked for in the facts map first,
    // then in a decoded page, then in the file's page header.
    if (!m_index || page < 1 || page > m_pageCount)
        return std::nullopt;
    if (auto it = m_facts.constFind(page); it != m_facts.constEnd())
        return *it;
    if (auto decoded = m_cache.decoded(page)) {
        m_facts.insert(page, decoded->facts);
        return decoded->facts;
    }
    QString error;
    const PageFacts f = TiffPageReader::facts(*m_index, page, &error);
    // A failed read or a zero size is not cached, so the next call tries again.
    if (!error.isEmpty() || f.width <= 0 || f.height <= 0)
        return std::nullopt;
    m_facts.insert(page, f);
    return f;
}

bool ViewerCore::profilingBatch() const {
    // A batch that is being profiled: it needs a batch name as well as the profile flag.
    return !m_store.mcBatchName().isEmpty() && m_store.mbProfile();
}

StripColourContext ViewerCore::colourContext() const {
    StripColourContext c;
    c.qa = m_store.mbQA();
    c.batchScanning = m_settings.batchScanning;
    c.profilingBatch = profilingBatch();
    c.standAlone = g().gbStandAlone;
    c.fixedPageCount = m_settings.fixedPageCount;
    c.fixedCount = m_settings.fixedCount;
    return c;
}

void ViewerCore::loadStrip(int top) {
    // Every slot and the viewed slot are reset first, so an empty file leaves a blank strip.
    const int n = pageCount();
    for (SlotState& s : m_slots)
        s = SlotState{};
    m_store.setViewedSlot(-1);
    if (n < 1) {
        Q_EMIT stripChanged();
        return;
    }
    // The top page is normalised before the slots' pages are derived from it. Slots past the
    // file's end get pages below 1 and stay empty.
    top = ThumbnailStripModel::normaliseTop(top, n);
    const auto pages = ThumbnailStripModel::slotPages(top, n);
    for (int i = 0; i < ThumbnailStripModel::kSlots; ++i) {
        SlotState& s = m_slots[size_t(i)];
        s.page = pages[size_t(i)];
        if (s.page < 1)
            continue;
        if (const auto f = factsOf(s.page)) {
            s.landscape = ThumbnailStripModel::isLandscape(f->displaySize());
            m_store.recordPageGeometry(s.page, f->width, f->height, f->xres, f->yres);
        } else
            s.error = m_cache.errorOf(s.page).isEmpty() ? QStringLiteral("Page %1 cannot be read").arg(s.page)
                                                        : m_cache.errorOf(s.page);
        // The slot holding the page on view becomes the current slot and the store's viewed slot,
        // and the view switches to it if it shows another page.
        if (s.page == m_store.mnViewedPage()) {
            s.current = true;
            m_store.setViewedSlot(i);
            if (m_view.page() != s.page)
                m_view.show(s.page);
        }
    }
    updateStripColours();
    if (m_view.page() > 0)
        m_navigation.showPageNumber(m_store.mnViewedPage());
    updatePrevNext();
    if (g().gbStandAlone)
        m_controls.setEnabled(Ctl::ImportImage, true);
    // Scale-to-grey is forced on for every strip load.
    m_view.setScaleToGrey(true);
    m_controls.setEnabled(Ctl::Close, true);
    m_store.scrollThumbnailsTo(top);
    requestImages();
    Q_EMIT stripChanged();
    Q_EMIT controlsChanged();
}

void ViewerCore::updateStripColours() {
    std::array<int, ThumbnailStripModel::kSlots> pages{};
    for (int i = 0; i < ThumbnailStripModel::kSlots; ++i)
        pages[size_t(i)] = m_slots[size_t(i)].page;
    const auto colours = ThumbnailStripModel::stripColours(pages, colourContext(), *m_marks);
    for (int i = 0; i < ThumbnailStripModel::kSlots; ++i)
        m_slots[size_t(i)].colour = colours[size_t(i)];
}

void ViewerCore::updatePrevNext() {
    const int n = pageCount();
    // Both buttons are off for an empty file, whatever the viewed page.
    m_controls.setEnabled(Ctl::BtnPrevPage, n > 0 && ThumbnailStripModel::previousEnabled(m_store.mnViewedPage(), n));
    m_controls.setEnabled(Ctl::BtnNextPage, n > 0 && ThumbnailStripModel::nextEnabled(m_store.mnViewedPage(), n));
}

void ViewerCore::setThumbnailBoxes(QSize portrait, QSize landscape) {
    // Unchanged boxes cause no new requests.
    if (portrait == m_portraitBox && landscape == m_landscapeBox)
        return;
    m_portraitBox = portrait;
    m_landscapeBox = landscape;
    requestImages();
}

// Without an index there is nothing to request.
void ViewerCore::requestImages() {
    if (!m_index)
        return;
    // The wanted set is the slots' pages plus the view page's neighbours from one before to two
    // after, kept within 1..n. For example, viewing page 1 of 3 adds {1, 2, 3}. It goes to the
    // cache before the requests.
    QSet<int> wanted;
    for (const SlotState& s : m_slots)
        if (s.page > 0)
            wanted.insert(s.page);
    const int n = pageCount();
    const int viewPage = m_view.page();
    if (viewPage > 0)
        for (int p = viewPage - 1; p <= viewPage + 2; ++p)
            if (p >= 1 && p <= n)
                wanted.insert(p);
    m_cache.setWanted(wanted);
    const PageImageCache::ViewParams params = viewParams();
    // The requests go in order of need: first the page on view, then the thumbnails (slots with an
    // error are skipped), then the prefetches.
    if (viewPage > 0)
        m_cache.requestRender(viewPage, params, PageImageCache::Viewed);
    for (const SlotState& s : m_slots)
        if (s.page > 0 && s.error.isEmpty())
            m_cache.requestThumbnail(s.page, thumbnailBox(s.landscape), PageImageCache::Thumbnail);
    // The pages a person reads next are decoded and scaled before they are asked for.
    if (viewPage > 0) {
        if (viewPage + 1 <= n)
            m_cache.requestRender(viewPage + 1, params, PageImageCache::Prefetch);
        if (viewPage - 1 >= 1)
            m_cache.requestRender(viewPage - 1, params, PageImageCache::Prefetch);
        if (viewPage + 2 <= n)
            m_cache.requestRender(viewPage + 2, params, PageImageCache::PrefetchFar);
    }
}

bool ViewerCore::dragPage(int fromPage, int toPage) {
    const int pages = pageCount();
    // A drag is refused without a move service, onto the same page, or outside 1..pageCount.
    if (!m_services.movePage || fromPage == toPage || fromPage < 1 || toPage < 1 || fromPage > pages || toPage > pages)
        return false;
    // The drag obeys the same gate as the Move pop-up entry: pop-ups allowed, the thumbnail pop-up
    // enabled and Move visible.
    if (!m_controls.popupsAllowed || !m_controls.enabled(Ctl::ThumbPopup) || !m_controls.visible(Ctl::ThMove))
        return false;
    bool moved = false;
    // The move runs as a routed command. The result stays false unless the lambda runs and the
    // move reports success.
    m_routing.runCommand([&] { moved = m_services.movePage(fromPage, toPage); });
    return moved;
}

// ---------------------------------------------------------------- control states, copy, properties, menu states

bool ViewerCore::isChecked(Ctl control) const {
    // Zoom entries are worked out from the view's one checked zoom, so at most one of the eight
    // reads as checked. Every other control reads m_checks, which defaults to false.
    switch (control) {
        case Ctl::Zoom25:
            return m_view.zoom().checked() == ZoomEntry::Z25;
        case Ctl::Zoom50:
            return m_view.zoom().checked() == ZoomEntry::Z50;
        case Ctl::Zoom66:
            return m_view.zoom().checked() == ZoomEntry::Z66;
        case Ctl::Zoom100:
            return m_view.zoom().checked() == ZoomEntry::Z100;
        case Ctl::Zoom200:
            return m_view.zoom().checked() == ZoomEntry::Z200;
        case Ctl::ZoomOther:
            return m_view.zoom().checked() == ZoomEntry::Other;
        case Ctl::ZoomFitWidth:
            return m_view.zoom().checked() == ZoomEntry::FitWidth;
        case Ctl::ZoomFitWindow:
            return m_view.zoom().checked() == ZoomEntry::FitWindow;
        default:
            return m_checks.value(int(control), false);
    }
}

void ViewerCore::setEnabled(Ctl c, bool on) {
    m_controls.setEnabled(c, on);
}

void ViewerCore::setChecked(Ctl c, bool on) {
    // Stored only in m_checks, so a zoom id set here has no effect on isChecked().
    m_checks.insert(int(c), on);
}

void ViewerCore::toggleAnnotationMode() {
    // The tool palette entry and the Tools button always share the mode, and zoom mode is its
    // opposite.
    m_annotationMode = !m_annotationMode;
    setChecked(Ctl::ShowToolPalette, m_annotationMode);
    setChecked(Ctl::BtnTools, m_annotationMode);
    mbZoomMode = !m_annotationMode;
    m_commands.setAnnotationMode(m_annotationMode);
}

QString ViewerCore::scannerSourceName() {
    return m_services.scannerSourceName ? m_services.scannerSourceName() : m_commands.scannerSourceName();
}

bool ViewerCore::emailConfigured() const {
    // When e-mail is not set up, the user is told how to set it up and false is returned.
    if (g().gbEmailConfigured)
        return true;
    ui().inform(QStringLiteral("Please configure your Admin->Settings Email settings first"));
    return false;
}

void ViewerCore::copyToClipboard() {
    // Nothing is copied without a page on view. Each failure shows its own message and leaves the
    // clipboard untouched.
    if (m_view.page() < 1)
        return;
    const QImage part = visiblePart();
    if (part.isNull()) {
        ui().critical(QStringLiteral("Copy to clipboard failed!"));
        return;
    }
    if (part.width() < 1 || part.height() < 1) {
        ui().critical(QStringLiteral("Copy to clipboard failed!  Invalid region encountered."));
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        ui().critical(QStringLiteral("Copy to clipboard failed!"));
        return;
    }
    clipboard->setImage(part);
    ui().inform(QStringLiteral("Image copied to clipboard"));
}

QByteArray ViewerCore::shownAnnotations(int page) {
    // The annotation tools keep the page on view's marks in the store's page.
    if (m_store.mnViewedPage() == page && m_store.viewedImageLoaded() && !m_store.viewedImage().isNull())
        return m_store.viewedImage().annotations();
    RawPage raw;
    QString error;
    // Pages not on view are read raw from the document file (mcFileName), not from the working
    // file. Failure or a page below 1 gives empty annotations.
    if (page >= 1 && ImagingControl::rawPage(m_store.mcFileName(), page, &raw, &error))
        return raw.annotations();
    return {};
}

QString ViewerCore::propertiesText() {
    if (m_view.page() < 1 || !m_index)
        return {};
    // A page not in the cache is decoded on the spot.
    auto decoded = m_cache.decoded(m_view.page());
    if (!decoded)
        decoded = std::make_shared<DecodedPage>(TiffPageReader::decode(*m_index, m_view.page()));
    if (!decoded->ok())
        return QStringLiteral("Page %1 cannot be read: %2").arg(m_view.page()).arg(decoded->error);
    const PageFacts& f = decoded->facts;
    // The Mono image format marks a bitonal page. Only such pages get the pixel shares.
    const bool bitonal = decoded->image.format() == QImage::Format_Mono;
    QString text = bitonal ? QStringLiteral("This is a bitonal image.") : QStringLiteral("This is a colour image.");
    text += QStringLiteral("\nScanned at ") + formatDpi(f.xres) + QStringLiteral(" dpi (X) by ") + formatDpi(f.yres) +
            QStringLiteral(" dpi (Y).");
    if (bitonal) {
        const double total = double(f.width) * double(f.height);
        // The black share is the black-pixel count over width times height. For example, 25,000
        // black pixels on a 1000 by 1000 page give 2.5, shown as "02.50", and white as "97.50". A
        // zero-size page counts as no black.
        const double black = total > 0 ? raster::countBlack(decoded->image) * 100.0 / total : 0.0;
        text +=
            QStringLiteral("\nThe % white pixels on this page is ") + formatShare(100.0 - black) + QStringLiteral("%.");
        text += QStringLiteral("\nThe % black pixels on this page is ") + formatShare(black) + QStringLiteral("%.");
    }
    if (!g().gcLastBarcodeType.isEmpty())
        text += QStringLiteral("\nThe last detected barcode type was ") + g().gcLastBarcodeType + QStringLiteral(".");
    return text;
}

void ViewerCore::showProperties() {
    const QString text = propertiesText();
    // An empty text, when no page is on view, shows no message.
    if (!text.isEmpty())
        ui().inform(text);
}

MenuContext ViewerCore::menuContext() const {
    const Globals& G = g();
    MenuContext c;
    c.standAlone = G.gbStandAlone;
    c.singleFile = G.gbSingleFileMode;
    c.editMode = G.gbEditMode;
    c.scannerSelected = !m_panelSource.isEmpty();
    // A page counts as shown while the page-number box holds text.
    c.pageShown = !m_navigation.pageBoxText().isEmpty();
    c.scanUserOrAdmin = isScanUser || isAdministrator;
    c.administrator = isAdministrator;
    c.readOnly = m_store.mbReadOnly();
    c.profile = m_store.mbProfile();
    c.viewing = m_store.mbViewing();
    c.qa = m_store.mbQA();
    c.queuePolling = m_settings.queuePolling;
    c.integrationType = m_settings.integrationType;
    return c;
}

void ViewerCore::lxSetMenus(const QString& stateName) {
    lxSetMenus(menuStateFromName(stateName));
}

void ViewerCore::lxSetMenus(MenuState state) {
    // The shared table applies the state to m_controls. If it emptied the page box, the
    // navigation's page number is set back to 0 so the two match.
    pagora::lxSetMenus(state, menuContext(), m_controls);
    if (m_controls.pageBoxEmptied)
        m_navigation.showPageNumber(0);
    m_lastState = state;
    Q_EMIT controlsChanged();
}

}  // namespace pagora
