// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeViewerHost.h"

#include <QFile>

#include "imaging/ImagingControl.h"
#include "viewer/ViewerSaving.h"

namespace pagora::test {

FakeViewerHost::FakeViewerHost(QString workingFile) : m_working(std::move(workingFile)) {}

int FakeViewerHost::pageCount() const {
    return QFile::exists(m_working) ? ImagingControl::pageCount(m_working) : 0;
}

void FakeViewerHost::goTo(int page) {
    QString ignored;
    writeBackShownPage(&ignored);
    m_edited.reset();
    m_viewed = page;
}

bool FakeViewerHost::shownPageImage(PageImage* out, QString* error) {
    if (m_edited) {
        *out = *m_edited;
        return true;
    }
    return ImagingControl::loadPage(m_working, m_viewed, out, error);
}

bool FakeViewerHost::writeBackShownPage(QString* error) {
    if (!mbChanged || !m_edited)
        return true;
    const PageResult r = ImagingControl::replacePage(m_working, m_viewed, *m_edited, -1);
    if (!r.ok()) {
        *error = r.error;
        return false;
    }
    m_edited.reset();
    mbChanged = false;
    return true;
}

bool FakeViewerHost::takeUndoSnapshot(QString* error) {
    const QString snapshot = m_working + QLatin1Char('~');
    QFile::remove(snapshot);
    if (QFile::exists(m_working) && !QFile::copy(m_working, snapshot)) {
        *error = QStringLiteral("could not copy the working file");
        return false;
    }
    calls << QStringLiteral("snapshot");
    return true;
}

void FakeViewerHost::undoAll() {
    const QString snapshot = m_working + QLatin1Char('~');
    QFile::remove(m_working);
    if (QFile::exists(snapshot))
        QFile::copy(snapshot, m_working);
    calls << QStringLiteral("undoAll");
    loadFile(m_working, m_batch, 1);
}

int FakeViewerHost::runOnAllPages(const QString& caption, const PageOperation& operation) {
    QString error;
    if (!writeBackShownPage(&error) || !takeUndoSnapshot(&error))
        return PageResult::Failed;
    const PageResult r = ImagingControl::transformPages(m_working, operation);
    calls << QStringLiteral("allPages: ") + caption;
    if (!r.ok())
        return r.code;
    mbModified = true;
    reload(m_viewed);
    return PageResult::Done;
}

PageResult FakeViewerHost::applyPlan(const PagePlan& plan, const QString& caption, bool snapshot) {
    QString error;
    if (!writeBackShownPage(&error))
        return PageResult::failed(error);
    if (snapshot && !takeUndoSnapshot(&error))
        return PageResult::failed(error);
    calls << QStringLiteral("plan: ") + caption;
    if (plan.isEmpty())
        return QFile::remove(m_working) ? PageResult::done() : PageResult::failed(QStringLiteral("not removed"));
    return ImagingControl::rewrite(m_working, plan);
}

bool FakeViewerHost::loadFile(const QString& path, const QString& batchName, int startPage) {
    if (!ViewerSaving::sameFile(path, m_working)) {
        QFile::remove(m_working);
        if (!QFile::copy(path, m_working))
            return false;
        QFile(m_working).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    if (m_original.isEmpty())
        m_original = path;
    m_batch = batchName;
    m_edited.reset();
    mbChanged = false;
    mbModified = false;
    m_viewed = pageCount() > 0 ? std::clamp(startPage, 1, pageCount()) : 0;
    calls << QStringLiteral("load");
    return m_viewed > 0;
}

void FakeViewerHost::reload(int page) {
    m_edited.reset();
    m_viewed = pageCount() > 0 ? std::clamp(page, 1, pageCount()) : 0;
    calls << QStringLiteral("reload");
}

void FakeViewerHost::clearForm(bool close) {
    m_viewed = 0;
    m_edited.reset();
    m_original.clear();
    menuState = close ? QStringLiteral("NODOCS_INITIAL") : QStringLiteral("CLEAR");
    calls << QStringLiteral("clear");
}

void FakeViewerHost::forgetDocument() {
    mbQA = false;
    mbModified = false;
    m_original.clear();
    calls << QStringLiteral("forget");
}

}  // namespace pagora::test
