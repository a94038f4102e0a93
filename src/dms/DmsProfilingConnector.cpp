// SPDX-License-Identifier: GPL-3.0-or-later
#include "dms/DmsProfilingConnector.h"

#include <QFile>
#include <QFileInfo>

#include "common/Log.h"
#include "common/Paths.h"
#include "imaging/SafeFile.h"
#include "startup/Globals.h"

namespace pagora {

DmsProfilingConnector::DmsProfilingConnector(QString integrationType, LibraryFactory factory, DmsProfileFields preset)
    : m_type(integrationType.trimmed().toUpper()), m_factory(std::move(factory)), m_preset(std::move(preset)) {}

QString DmsProfilingConnector::dmsKindOf(const QString& integrationType) {
    const QString t = integrationType.trimmed().toUpper();
    if (t == QLatin1String("POWERDOCS40"))
        return QStringLiteral("POWERDOCS");
    if (t == QLatin1String("DOCSOPEN39X"))
        return QStringLiteral("DOCSOPEN");
    return {};
}

int DmsProfilingConnector::handOver(const HandOverFiles& files) {
    m_number.clear();
    m_last = DmsFiling();
    auto fail = [&](const QString& why) {
        m_last.result = kDmsFailed;
        m_last.error = why;
        logLine(LogKind::Error, why);
        return int(kDmsFailed);
    };
    const QString kind = dmsKindOf(m_type);
    if (kind.isEmpty())
        return fail(QStringLiteral("%1 is not a document library").arg(m_type));
    if (files.fileType.compare(QLatin1String("TIF"), Qt::CaseInsensitive) != 0 && !files.fileType.isEmpty())
        return fail(QStringLiteral("The document library files TIFF documents only (ProfileFileType is %1).")
                        .arg(files.fileType));
    if (!m_library && m_factory)
        m_library = m_factory(kind);
    if (!m_library)
        return fail(QStringLiteral("The document library cannot be reached."));

    QString file = files.documentFile;
    if (kind == QLatin1String("POWERDOCS")) {
        // PowerDOCS receives a copy in the cache, made afresh for every attempt.
        const QString folder =
            g().gcCacheFolder.isEmpty() ? QFileInfo(files.documentFile).absolutePath() : g().gcCacheFolder;
        file = joinPath(folder, QStringLiteral("NEW DOCUMENT.TIF"));
        QString why;
        if (!SafeFile::copyFile(files.sourceFile.isEmpty() ? files.documentFile : files.sourceFile, 0, file, {}, &why))
            return fail(QStringLiteral("The document could not be prepared for the library: ") + why);
    }
    DmsProfileFields preset = m_preset;
    if (preset.name.trimmed().isEmpty())
        preset.name = QFileInfo(files.saveAsName.isEmpty() ? files.storedFile : files.saveAsName).completeBaseName();
    m_last = m_library->fileNewDocument(file, preset);
    // Only a document that is in the library counts as filed.
    if (m_last.result == kDmsFiled) {
        m_number = QString::number(m_last.document.number);
        m_filed.push_back(m_last.document);
    }
    return int(m_last.result);
}

}  // namespace pagora
