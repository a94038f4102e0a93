// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ViewerCoreHost.h"

#include <QFileInfo>

#include "startup/Globals.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerCore.h"

namespace pagora {

// The host keeps only a reference to the core and owns neither it nor its store, so the core must
// outlive this host.
ViewerCoreHost::ViewerCoreHost(ViewerCore& core) : m_core(core) {}

// Every call asks the core for its store again instead of keeping a pointer, so each member below
// works on whatever store the core holds at that moment.
PageStore& ViewerCoreHost::store() const {
    return m_core.store();
}

QString ViewerCoreHost::workingFile() const {
    return store().workFile();
}

QString ViewerCoreHost::originalFileName() const {
    return store().mcOriginalFileName();
}

void ViewerCoreHost::setOriginalFileName(const QString& path) {
    store().rememberOriginalFile(path);
}

QString ViewerCoreHost::batchName() const {
    return store().mcBatchName();
}

int ViewerCoreHost::pageCount() const {
    return m_core.pageCount();
}

int ViewerCoreHost::viewedPage() const {
    // The store's viewed-page number counts only while the strip shows a file; with an empty strip
    // this returns 0 even if the store still holds an old page number.
    return thumbnailsShown() ? store().mnViewedPage() : 0;
}

bool ViewerCoreHost::thumbnailsShown() const {
    // The first thumbnail slot decides: a page number above 0 there means a file is shown, and 0
    // or below means none.
    return m_core.slots()[0].page > 0;
}

// The store's image is used directly while the page has unsaved edits. Otherwise showPage must
// load it first. On any failure out is left untouched and false is returned. error may be null,
// but out is written without a check and must point to a PageImage.
bool ViewerCoreHost::shownPageImage(PageImage* out, QString* error) {
    PageStore& s = store();
    const int page = viewedPage();
    // This also catches the 0 that viewedPage returns when the strip is empty, so showPage is
    // never asked for page 0.
    if (page < 1) {
        if (error)
            *error = QStringLiteral("No page is shown");
        return false;
    }
    // An edited page is the store's image. Otherwise the page is read afresh: right after a page
    // change the store may still hold the page shown before (it loads the new one a moment later).
    if (!s.mbChanged() && !s.showPage(page)) {
        if (error)
            *error = QStringLiteral("page %1 could not be read").arg(page);
        return false;
    }
    *out = s.viewedImage();
    return true;
}

// The image goes into the store before the core is notified. The core then hears that a one-page
// operation finished, and after that that the viewed image changed.
void ViewerCoreHost::showEditedPage(const PageImage& image) {
    store().setViewedImage(image);
    m_core.onePageOperationDone();
    m_core.viewedImageChanged();
}

// Succeeds at once when the page has no unsaved edits. A failed save leaves the changed flag set,
// so the edits stay pending and a later call tries again.
bool ViewerCoreHost::writeBackShownPage(QString* error) {
    PageStore& s = store();
    if (!s.mbChanged())
        return true;
    if (!s.lxSaveChanges()) {
        if (error)
            *error = QStringLiteral("page %1 could not be written back").arg(s.mnViewedPage());
        return false;
    }
    // The flag is cleared only after a successful save; clearing it earlier would let a failed
    // write lose the edits.
    s.clearPageChanged();
    return true;
}

// Only passes on the store's result; error may be null, and on success it is not touched.
bool ViewerCoreHost::takeUndoSnapshot(QString* error) {
    if (store().takeUndoSnapshot())
        return true;
    if (error)
        *error = QStringLiteral("no copy for Undo All could be kept");
    return false;
}

// After the restore, the Undo All menu item and button are disabled. Through setControlEnabled the
// store is also told that Undo All is no longer allowed, so it can be used only once per snapshot.
void ViewerCoreHost::undoAll() {
    store().undoAll();
    setControlEnabled(HostControl::UndoAll, false);
}

// The store's code (0 failed, 1 done, 2 cancelled) is returned unchanged. The Undo All controls
// are checked afterwards whatever the outcome.
int ViewerCoreHost::runOnAllPages(const QString& caption, const PageOperation& operation) {
    const int code = store().runOnAllPages(caption, operation);
    followUndoSnapshot();
    return code;
}

// Like runOnAllPages: the store's result is passed through after the Undo All controls are brought
// in line with the snapshot file.
PageResult ViewerCoreHost::applyPlan(const PagePlan& plan, const QString& caption, bool snapshot) {
    const PageResult result = store().applyPlan(plan, caption, snapshot);
    followUndoSnapshot();
    return result;
}

// Only ever disables, never enables: if the undo file is still on disk the controls keep their
// current state.
void ViewerCoreHost::followUndoSnapshot() {
    // A failed change may have cost the snapshot: Undo All then has nothing to offer.
    if (!QFileInfo::exists(store().undoFile()))
        setControlEnabled(HostControl::UndoAll, false);
}

bool ViewerCoreHost::loadFile(const QString& path, const QString& batchName, int startPage) {
    return m_core.gxLoadImageFile(path, batchName, startPage);
}

// Always loads from page 1 first. Then it jumps only for pages above 1, so a page of 0 or below
// leaves the view on page 1.
void ViewerCoreHost::reload(int page) {
    m_core.gxLoadImage(1);
    if (page > 1)
        m_core.lxGotoPage(page, true);
}

void ViewerCoreHost::clearForm(bool close) {
    m_core.gxClearForm(close);
}

void ViewerCoreHost::setMenuState(const QString& state) {
    m_core.lxSetMenus(state);
}

bool ViewerCoreHost::changed() const {
    return store().mbChanged();
}

// true marks the shown page as edited; false clears the mark without writing anything.
void ViewerCoreHost::setChanged(bool on) {
    if (on)
        store().markPageChanged();
    else
        store().clearPageChanged();
}

bool ViewerCoreHost::modified() const {
    return store().mbModified();
}

// false counts as saved: it calls markSaved, not a plain flag reset.
void ViewerCoreHost::setModified(bool on) {
    if (on)
        store().markModified();
    else
        store().markSaved();
}

bool ViewerCoreHost::isQA() const {
    return store().mbQA();
}

bool ViewerCoreHost::isProfile() const {
    return store().mbProfile();
}

bool ViewerCoreHost::isViewing() const {
    return store().mbViewing();
}

// Read straight from the core's field, with no store involved.
bool ViewerCoreHost::processingDisabled() const {
    return m_core.mbProcessingDisabled;
}

// Writes the program-wide global, not core or store state, so the caller must set it back to false
// when the operation ends.
void ViewerCoreHost::setPageOperation(bool running) {
    g().gbPageOperation = running;
}

// Each HostControl switches a menu item and its toolbar button together; SaveAs has no button.
// UndoAll also tells the store whether Undo All is allowed.
void ViewerCoreHost::setControlEnabled(HostControl control, bool on) {
    ControlStates& c = m_core.controls();
    switch (control) {
        case HostControl::Undo:
            c.setEnabled(Ctl::PopUndo, on);
            c.setEnabled(Ctl::BtnUndo, on);
            break;
        case HostControl::UndoAll:
            c.setEnabled(Ctl::ThUndoAll, on);
            c.setEnabled(Ctl::BtnUndoAll, on);
            store().allowUndoAll(on);
            break;
        case HostControl::Save:
            c.setEnabled(Ctl::Save, on);
            c.setEnabled(Ctl::BtnSave, on);
            break;
        case HostControl::SaveAs:
            c.setEnabled(Ctl::SaveAs, on);
            break;
    }
    // Emitted once per call for every case, even when the state did not change.
    Q_EMIT m_core.controlsChanged();
}

bool ViewerCoreHost::negativeChecked() const {
    return m_core.isChecked(Ctl::PopNegative);
}

void ViewerCoreHost::setNegativeChecked(bool on) {
    m_core.setCommandChecked(Ctl::PopNegative, on);
}

bool ViewerCoreHost::scaleToGrey() const {
    return m_core.scaleToGrey();
}

// The core offers only a toggle, so it is called only when the wanted state differs; asking for
// the current state does nothing.
void ViewerCoreHost::setScaleToGrey(bool on) {
    if (m_core.scaleToGrey() != on)
        m_core.toggleScaleToGrey();
}

void ViewerCoreHost::paintFramesNeutral() {
    m_core.paintFramesNeutral();
}

// Every page up to the current page count is marked in the store, then the core is told that the
// marks changed.
void ViewerCoreHost::selectAllPages() {
    store().selectAllPages(pageCount());
    m_core.pageMarksChanged();
}

// Selecting a different thumbnail and then the shown one again makes the core take the shown slot
// afresh. The neighbour is the next slot, or the previous one when the shown slot is the last. For
// example, slot 2 uses 3, and slot kSlots-1 uses kSlots-2.
void ViewerCoreHost::reselectShownPage() {
    const int slot = m_core.viewedSlot();
    // A negative slot means the shown page is not in the strip, so nothing is selected.
    if (slot < 0)
        return;
    const int neighbour = slot < ThumbnailStripModel::kSlots - 1 ? slot + 1 : slot - 1;
    // The neighbour is selected only if it exists (not -1 when kSlots is 1) and holds a page;
    // otherwise only the shown slot is selected again.
    if (neighbour >= 0 && m_core.slots()[size_t(neighbour)].page > 0)
        m_core.selectSlot(neighbour);
    m_core.selectSlot(slot);
}

QString ViewerCoreHost::countPanel() const {
    return m_core.panelCount();
}

QString ViewerCoreHost::sourcePanel() const {
    return m_core.panelSource();
}

void ViewerCoreHost::setSourcePanel(const QString& text) {
    m_core.setScannerSource(text);
}

// Shares raiseRequested with raiseViewer, so show and raise behave the same here.
void ViewerCoreHost::showViewer() {
    Q_EMIT m_core.raiseRequested();
}

void ViewerCoreHost::raiseViewer() {
    Q_EMIT m_core.raiseRequested();
}

void ViewerCoreHost::closeViewer() {
    Q_EMIT m_core.closeRequested();
}

QString ViewerCoreHost::currentPath() const {
    return store().mcCurrentPath();
}

void ViewerCoreHost::setCurrentPath(const QString& folder) {
    store().rememberCurrentPath(folder);
}

QString ViewerCoreHost::lastSaveFolder() const {
    return store().mcLastSaveFolder();
}

void ViewerCoreHost::setLastSaveFolder(const QString& folder) {
    store().rememberSaveFolder(folder);
}

// The store forgets the document, then the annotation layer is released and pop-up menus are
// allowed again.
void ViewerCoreHost::forgetDocument() {
    store().forgetDocument();
    m_core.commands().releaseAnnotationLayer();
    m_core.controls().popupsAllowed = true;
}

// The KFI panel flag is cleared first, so listeners of controlsChanged see it hidden.
void ViewerCoreHost::resetAfterClose() {
    m_core.kfiPanelVisible = false;
    Q_EMIT m_core.controlsChanged();
}

void ViewerCoreHost::annotationToolsOff() {
    m_core.commands().annotationToolsOff();
}

void ViewerCoreHost::releaseAnnotationLayer() {
    m_core.commands().releaseAnnotationLayer();
}

void ViewerCoreHost::clearDeletedAnnotations() {
    m_core.commands().clearDeletedAnnotations();
}

}  // namespace pagora
