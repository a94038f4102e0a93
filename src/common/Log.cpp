// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Log.h"

#include <QDateTime>
#include <cstdio>
#include <mutex>

namespace pagora {

const char* logKindName(LogKind kind) {
    switch (kind) {
        case LogKind::Info:
            return "information";
        case LogKind::Warning:
            return "warning";
        case LogKind::Error:
            return "error";
        case LogKind::Critical:
            return "critical";
        case LogKind::Question:
            return "question";
        case LogKind::Debug:
            return "debug";
    }
    return "?";
}

void logLine(LogKind kind, const QString& text) {
    static std::mutex mutex;
    QString oneLine = text;
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" | ")).replace(QLatin1Char('\n'), QLatin1String(" | "));
    const QByteArray line = QStringLiteral("pagora: %1 [%2] %3\n")
                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                                     QString::fromLatin1(logKindName(kind)), oneLine)
                                .toUtf8();
    std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace pagora
