// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/WidgetUserInterface.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include "startup/frmMsgBox.h"
#include "startup/frmStatusDisplay.h"

namespace pagora {

QWidget* WidgetUserInterface::parent() const {
    if (m_parent)
        return m_parent;
    return QApplication::activeWindow();
}

void WidgetUserInterface::setBusy(bool busy) {
    if (busy) {
        if (m_busyDepth++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busyDepth > 0) {
        if (--m_busyDepth == 0)
            QApplication::restoreOverrideCursor();
    }
}

void WidgetUserInterface::beep() {
    QApplication::beep();
}

MsgAnswer WidgetUserInterface::doMessage(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) {
    QMessageBox box(parent());
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
        case MsgIcon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    using SB = QMessageBox::StandardButton;
    switch (buttons) {
        case MsgButtons::Ok:
            box.setStandardButtons(SB::Ok);
            break;
        case MsgButtons::OkCancel:
            box.setStandardButtons(SB::Ok | SB::Cancel);
            break;
        case MsgButtons::YesNo:
            box.setStandardButtons(SB::Yes | SB::No);
            break;
        case MsgButtons::YesNoCancel:
            box.setStandardButtons(SB::Yes | SB::No | SB::Cancel);
            break;
        case MsgButtons::RetryCancel:
            box.setStandardButtons(SB::Retry | SB::Cancel);
            break;
        case MsgButtons::AbortRetryIgnore:
            box.setStandardButtons(SB::Abort | SB::Retry | SB::Ignore);
            break;
    }
    // A message must be answerable even while the hourglass is up.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int r = box.exec();
    QApplication::restoreOverrideCursor();
    switch (r) {
        case SB::Ok:
            return MsgAnswer::Ok;
        case SB::Yes:
            return MsgAnswer::Yes;
        case SB::No:
            return MsgAnswer::No;
        case SB::Retry:
            return MsgAnswer::Retry;
        case SB::Abort:
            return MsgAnswer::Abort;
        case SB::Ignore:
            return MsgAnswer::Ignore;
        default:
            return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
    }
}

bool WidgetUserInterface::doTwoButton(const QString& text, const QString& left, const QString& right, MsgIcon icon) {
    frmMsgBox box(parent());
    return box.gxMsgBox(text, left, right, int(icon));
}

std::optional<QString> WidgetUserInterface::doInputText(const QString& prompt,
                                                        const QString& title,
                                                        const QString& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent(), title, prompt, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QString WidgetUserInterface::doOpenFileName(const QString& caption, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(parent(), caption, folder, filter);
}

QStringList WidgetUserInterface::doOpenFileNames(const QString& caption, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent(), caption, folder, filter);
}

QString WidgetUserInterface::doSaveFileName(const QString& caption,
                                            const QString& folder,
                                            const QString& filter,
                                            const QString& suggestedName) {
    const QString start = suggestedName.isEmpty() ? folder : folder + QLatin1Char('/') + suggestedName;
    // The program asks its own overwrite question where it needs one.
    return QFileDialog::getSaveFileName(parent(), caption, start, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

QString WidgetUserInterface::doExistingFolder(const QString& caption, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent(), caption, folder);
}

int WidgetUserInterface::doShowModal(ModalWindow& window, QWidget* p) {
    return window.execWidget(p ? p : parent());
}

bool WidgetUserInterface::doOpenWithDesktop(const QString& pathOrUrl) {
    const QUrl url = pathOrUrl.contains(QLatin1String("://")) || pathOrUrl.startsWith(QLatin1String("mailto:"))
                         ? QUrl(pathOrUrl)
                         : QUrl::fromLocalFile(pathOrUrl);
    return QDesktopServices::openUrl(url);
}

bool WidgetUserInterface::doRunLongTask(const QString& caption,
                                        TaskProgress& progress,
                                        const std::function<bool(TaskProgress&)>& work,
                                        bool cancellable) {
    frmStatusDisplay status(parent());
    status.mcCaption = caption;
    status.mnMax = progress.maximum();
    status.setCancellable(cancellable);
    QObject::connect(&status, &frmStatusDisplay::cancelRequested, [&progress] { progress.cancel(); });
    status.show();

    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { status.showProgress(progress); });
    poll.start(50);
    const bool ok = runWhileLoopTurns(work, progress, loop, QEventLoop::AllEvents);
    poll.stop();
    // Closing the window after the work is no request to cancel it.
    status.finish();
    status.close();
    return ok;
}

}  // namespace pagora
