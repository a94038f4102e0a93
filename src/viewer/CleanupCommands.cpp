// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/CleanupCommands.h"

#include "common/UserInterface.h"
#include "imaging/PageVisits.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "viewer/PageEdits.h"
#include "viewer/ViewerHost.h"
#include "viewer/frmRotateCore.h"

namespace pagora {

namespace {
const QString kSettings = QStringLiteral("Settings");
// Shown when a border does not fit; allPagesOperation appends the size of the page that is too
// small.
const QString kTooLarge = QStringLiteral("Error: Value is too large, try a smaller numnber!");

// Holds the hourglass for a scope.
struct Busy {
    // Paired in the constructor and destructor, so every way out of the holding scope, early
    // returns included, ends the busy state.
    Busy() { ui().setBusy(true); }
    ~Busy() { ui().setBusy(false); }
};

// ASCII digits only, so a sign, an inner space or a decimal point fails, and so does empty text:
// "12" passes, "-3" and "1 2" do not.
bool onlyDigits(const QString& text) {
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}
}  // namespace

CleanupCommands::CleanupCommands(ViewerHost& host) : m_host(host) {}
CleanupCommands::~CleanupCommands() = default;

void CleanupCommands::enableSaveByMode() {
    // Save is enabled in edit mode, during QA or stand-alone; Save As only in edit mode or
    // stand-alone, not for QA alone. Neither is disabled here.
    if (g().gbEditMode || m_host.isQA() || g().gbStandAlone)
        m_host.setControlEnabled(HostControl::Save, true);
    if (g().gbEditMode || g().gbStandAlone)
        m_host.setControlEnabled(HostControl::SaveAs, true);
}

void CleanupCommands::setUndo(Last last) {
    m_last = last;
    m_host.setControlEnabled(HostControl::Undo, last != Last::None);
}

void CleanupCommands::forgetUndo() {
    m_before.reset();
    m_last = Last::None;
    m_host.setControlEnabled(HostControl::Undo, false);
}

std::optional<int> CleanupCommands::askBorder(int width, int height) {
    // The first proposal is the saved BorderPixelCrop, or 10 when none is stored.
    QString proposed = settingsStore().get(kSettings, QStringLiteral("BorderPixelCrop"), QStringLiteral("10"));
    for (;;) {
        const std::optional<QString> answer =
            ui().inputText(QStringLiteral("How many pixels?"), QStringLiteral("Remove Border:"), proposed);
        if (!answer || answer->trimmed().isEmpty())
            return std::nullopt;
        const QString text = answer->trimmed();
        // Text that is not all digits asks again without a warning and keeps the previous
        // proposal.
        if (!onlyDigits(text))
            continue;
        // Taken as the proposal before the size check, so a value rejected as too large is offered
        // again for editing.
        proposed = text;
        bool fits = false;
        const int p = text.toInt(&fits);  // more digits than an int holds: too large
        // Example: "99999999999" overflows an int, fits is false, the warning shows and the
        // question repeats; a number that fits an int must still pass borderFits for this width
        // and height.
        if (!fits || PageCleanup::borderFits(p, width, height) != BorderFit::Fits) {
            ui().warn(kTooLarge);
            continue;
        }
        return p;
    }
}

int CleanupCommands::askRotateAngle() {
    frmRotateCore dialog;
    ui().showModal(dialog);
    // "0" returns 0 at once, with no warning and nothing saved, the same value callers read as
    // cancel.
    const QString result = dialog.result().trimmed();
    if (result == QLatin1String("0"))
        return 0;
    bool number = false;
    const int angle = result.toInt(&number);
    // Only whole numbers from -5 to 5 pass: "7" or "2.5" warns and returns 0.
    if (!number || angle < -5 || angle > 5) {
        ui().warn(QStringLiteral("Invalid value.  Please try again."));
        return 0;
    }
    settingsStore().save(kSettings, QStringLiteral("LastRotateOther"), QString::number(angle));
    return angle;
}

// The third parameter is not read. Only RotateOther asks a question here; an angle of 0 becomes
// false, which ends the command.
bool CleanupCommands::requestFor(CleanupOperation operation, CleanupRequest* request, bool) {
    request->operation = operation;
    if (operation == CleanupOperation::RotateOther) {
        request->angle = askRotateAngle();
        return request->angle != 0;
    }
    return true;
}

void CleanupCommands::pageOperation(CleanupOperation operation) {
    // Needs the thumbnails shown and a page in view; page numbers start at 1.
    if (!m_host.thumbnailsShown() || m_host.viewedPage() < 1)
        return;
    PageImage image;
    QString error;
    if (!m_host.shownPageImage(&image, &error)) {
        ui().critical(QStringLiteral("Page %1 could not be loaded: %2").arg(m_host.viewedPage()).arg(error));
        return;
    }
    CleanupRequest request;
    if (!requestFor(operation, &request, false))
        return;
    if (operation == CleanupOperation::RemoveBorder) {
        // On one page the border is checked only against this page's size.
        const std::optional<int> border = askBorder(image.width(), image.height());
        if (!border)
            return;
        // Saved before the 0 test, so entering 0 stores 0 as the next proposal and then changes
        // nothing.
        settingsStore().save(kSettings, QStringLiteral("BorderPixelCrop"), QString::number(*border));
        if (*border == 0)
            return;
        request.border = *border;
    }
    if (operation == CleanupOperation::Negative) {
        // Undo of a Negative is Undo All: the working file as it was before.
        if (!m_host.takeUndoSnapshot(&error)) {
            ui().critical(QStringLiteral("The page was not changed: %1").arg(error));
            return;
        }
    }
    // A copy of the page as loaded, kept for Undo only when apply reports a change.
    PageImage before = image;
    bool changed = false;
    const QString caption = PageCleanup::pageCaption(operation);
    // An operation with no caption runs directly with no progress window; otherwise it runs as a
    // one-step task that reports step 1 when done, with cancellable false.
    if (!caption.isEmpty()) {
        ui().runLongTask(
            caption, 1,
            [&](TaskProgress& progress) {
                changed = PageCleanup::apply(image, request);
                progress.setValue(1);
                return true;
            },
            false);
    } else {
        changed = PageCleanup::apply(image, request);
    }
    if (operation == CleanupOperation::Negative)
        m_host.setNegativeChecked(!m_host.negativeChecked());
    if (!changed)
        return;  // an empty page to deskew, no specks: nothing to undo or to save
    // The image and its page number are kept together; undo compares that number with the page in
    // view.
    m_before = std::move(before);
    m_beforePage = m_host.viewedPage();
    m_host.showEditedPage(image);
    setUndo(operation == CleanupOperation::Negative ? Last::Negative : Last::Other);
    m_host.setChanged(true);
    m_host.setModified(true);
    enableSaveByMode();
}

void CleanupCommands::scaleToGreyToggled() {
    // Drops any kept page image: the only Undo now is toggling Scale To Grey back.
    m_before.reset();
    setUndo(Last::ScaleToGrey);
}

void CleanupCommands::undo() {
    // Copied first because each branch below clears m_last before acting.
    const Last last = m_last;
    if (last == Last::None)
        return;
    if (last == Last::Negative) {
        // The Negative check is cleared and the whole working file goes back through undoAll, not
        // through the kept image.
        m_before.reset();
        m_last = Last::None;
        m_host.setControlEnabled(HostControl::Undo, false);
        m_host.setNegativeChecked(false);
        m_host.undoAll();
        return;
    }
    m_last = Last::None;
    m_host.setControlEnabled(HostControl::Undo, false);
    if (last == Last::ScaleToGrey) {
        // Scale To Grey is undone by flipping the setting again; no image is involved.
        m_host.setScaleToGrey(!m_host.scaleToGrey());
        return;
    }
    // Undo belongs to the page it was made on: never put one page's image on another.
    if (!m_before || m_beforePage != m_host.viewedPage()) {
        m_before.reset();
        return;
    }
    m_host.showEditedPage(*m_before);
    m_before.reset();
    m_host.setChanged(true);
    m_host.setModified(true);
    enableSaveByMode();
}

void CleanupCommands::allPagesOperation(CleanupOperation operation, bool fromToolbar) {
    if (!m_host.thumbnailsShown() || m_host.pageCount() < 1)
        return;
    // During QA a start from the toolbar drops the QA record before anything is asked.
    if (fromToolbar && m_host.isQA())
        m_host.dropQARecord();
    CleanupRequest request;
    if (!requestFor(operation, &request, true))
        return;
    QString error;
    const QString file = m_host.workingFile();
    if (operation == CleanupOperation::RemoveBorder) {
        PageImage shown;
        if (!m_host.shownPageImage(&shown, &error)) {
            ui().critical(QStringLiteral("Page %1 could not be loaded: %2").arg(m_host.viewedPage()).arg(error));
            return;
        }
        for (;;) {
            // The answer is first checked against the shown page's size, then against every page
            // in the working file below.
            const std::optional<int> border = askBorder(shown.width(), shown.height());
            if (!border)
                return;
            // 0 is stored as the next proposal and ends the command with nothing changed.
            if (*border == 0) {
                settingsStore().save(kSettings, QStringLiteral("BorderPixelCrop"), QStringLiteral("0"));
                return;
            }
            // The shown page goes back first, so the check sees every page as it will be cut.
            if (!m_host.writeBackShownPage(&error)) {
                ui().critical(QStringLiteral("The shown page could not be written back: %1").arg(error));
                return;
            }
            int width = 0, height = 0;
            // A negative result is an error, 0 means the border fits every page, and any other
            // value is the number of a page that is too small, with its size written to width and
            // height.
            const int tooSmall = PageCleanup::firstPageTooSmallForBorder(file, *border, &width, &height, &error);
            if (tooSmall < 0) {
                ui().critical(QStringLiteral("The pages were not changed: %1").arg(error));
                return;
            }
            if (tooSmall == 0) {
                request.border = *border;
                settingsStore().save(kSettings, QStringLiteral("BorderPixelCrop"), QString::number(*border));
                break;
            }
            // Example: if page 3, at 20 x 20 pixels, is too small for the border, the warning ends
            // with "Page 3 is only 20 x 20 pixels." and the question repeats.
            ui().warn(kTooLarge +
                      QStringLiteral("\n\nPage %1 is only %2 x %3 pixels.").arg(tooSmall).arg(width).arg(height));
        }
    }
    // Any one-page Undo is dropped: after an all-pages run the kept image no longer matches the
    // file.
    forgetUndo();
    m_host.setPageOperation(true);
    const CleanupRequest r = request;
    const int code = m_host.runOnAllPages(PageCleanup::allPagesCaption(operation),
                                          [r](PageImage& page) { return PageCleanup::apply(page, r); });
    m_host.setPageOperation(false);
    if (code == PageResult::Failed)
        return;  // reported by the page store; the working file is as it was
    // Only Done marks the file modified; a result that is neither Done nor Failed still reaches
    // the Undo and Undo All settings below.
    if (code == PageResult::Done) {
        if (m_host.isQA() &&
            (operation == CleanupOperation::DespeckleFine || operation == CleanupOperation::DespeckleRough ||
             operation == CleanupOperation::RemoveBorder))
            m_host.paintFramesNeutral();
        m_host.setModified(true);
        enableSaveByMode();
    }
    // After any run that did not fail, only Undo All is offered.
    m_host.setControlEnabled(HostControl::Undo, false);
    m_host.setControlEnabled(HostControl::UndoAll, true);
}

QString CleanupCommands::blankPagesReport(int deleted) {
    // 1 gives the singular sentence; 0 gives "0 blank pages were deleted."
    return deleted == 1 ? QStringLiteral("1 blank page was deleted.")
                        : QStringLiteral("%1 blank pages were deleted.").arg(deleted);
}

WhiteThreshold blankPageThreshold() {
    // Read from the option text on every call, so a changed PctWhiteBP applies to the next
    // deletion.
    return WhiteThreshold::blankPage(g().options.text(QStringLiteral("PctWhiteBP")));
}

void CleanupCommands::deleteBlankPages(BlankPagesMode mode) {
    if (!m_host.thumbnailsShown() || m_host.pageCount() < 1)
        return;
    // Only the Command mode asks; answering No returns before the busy state starts.
    if (mode == BlankPagesMode::Command &&
        !ui().askYesNo(QStringLiteral("Are you sure you want to delete all the blank pages?")))
        return;
    Busy busy;
    QString error;
    // The shown page is written back first, so the scan sees its edits in the working file.
    if (!m_host.writeBackShownPage(&error)) {
        ui().critical(QStringLiteral("The shown page could not be written back: %1").arg(error));
        return;
    }
    forgetUndo();
    const WhiteThreshold threshold = blankPageThreshold();
    const QString file = m_host.workingFile();
    BlankPageScan scan;
    // A failure to open is recorded in scan.result, so it takes the same error path as a failed
    // scan.
    auto source = PageSource::open(file, &scan.result.error);
    if (!source) {
        scan.result.code = PageResult::Failed;
    } else {
        // One progress step per page; the task counts as failed when the scan result is not ok.
        ui().runLongTask(QStringLiteral("Finding Blank Pages ... Please Wait"), source->pageCount(),
                         [&](TaskProgress& progress) {
                             scan = PageEdits::findBlankPages(*source, threshold, &progress);
                             return scan.result.ok();
                         });
        // The source is closed before the pages are rewritten below.
        source.reset();
    }
    if (scan.result.code == PageResult::Failed)
        ui().critical(QStringLiteral("No page was deleted: %1").arg(scan.result.error));
    // Failures are reported above; any other result that is not ok returns without a message.
    if (!scan.result.ok())
        return;
    const int deleted = int(scan.blankPages.size());
    if (deleted == 0) {
        // Undo All is offered afterwards: it must not bring back an older state.
        if (!m_host.takeUndoSnapshot(&error)) {
            ui().critical(QStringLiteral("Unable to keep a copy for Undo All: %1").arg(error));
            return;
        }
    } else {
        // Writes a plan that keeps every page except the blank ones.
        const PageResult written = m_host.applyPlan(PageEdits::withoutPages(scan.pageCount, scan.blankPages),
                                                    QStringLiteral("Deleting Blank Pages ... Please Wait"), true);
        if (!written.ok())
            return;  // reported by the page store; the working file is as it was
        // Example: 5 blank pages out of 5 clears the form but keeps the original file name; 2 out
        // of 5 reloads the file at page 1.
        if (deleted == scan.pageCount) {
            // Nothing is left: the file is gone, the snapshot keeps the pages for Undo All (and
            // the document keeps its name for them).
            const QString original = m_host.originalFileName();
            m_host.clearForm(false);
            m_host.setOriginalFileName(original);
            m_host.setMenuState(QStringLiteral("NODOCS_INITIAL"));
        } else {
            // The batch name is passed only in batch mode.
            m_host.loadFile(file, g().gbBatchMode ? m_host.batchName() : QString(), 1);
            m_host.setModified(true);
            enableSaveByMode();
        }
    }
    if (mode != BlankPagesMode::AfterScan)
        ui().message(blankPagesReport(deleted), deleted > 0 ? MsgIcon::Information : MsgIcon::Exclamation);
    m_host.setControlEnabled(HostControl::Undo, false);
    m_host.setControlEnabled(HostControl::UndoAll, true);
}

}  // namespace pagora
