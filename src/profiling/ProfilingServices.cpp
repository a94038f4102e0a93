// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/ProfilingServices.h"

#include <QHash>
#include <mutex>

namespace pagora {

ProfilingConnector::~ProfilingConnector() = default;
KfiHooks::~KfiHooks() = default;
OcrHooks::~OcrHooks() = default;
EmailHooks::~EmailHooks() = default;
WorkQueueHooks::~WorkQueueHooks() = default;
DmsHooks::~DmsHooks() = default;

int interpretConnectorResult(int value) {
    switch (value) {
        case kHandOverFailed:
            return kHandOverFailed;
        case kHandedOver:
            return kHandedOver;
        case kHandOverCancelled:
            return kHandOverCancelled;
        case kNoResult:
            return kHandOverCancelled;  // closed without an answer: nothing was handed over
        default:
            return kHandedOver;
    }
}

namespace connectors {
namespace {
std::mutex g_mutex;
QHash<QString, std::shared_ptr<ProfilingConnector>>& table() {
    static QHash<QString, std::shared_ptr<ProfilingConnector>> t;
    return t;
}
}  // namespace

void add(std::shared_ptr<ProfilingConnector> connector) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const QString key = connector->integrationType().toUpper();
    table().insert(key, std::move(connector));
}

std::shared_ptr<ProfilingConnector> find(const QString& integrationType) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return table().value(integrationType.toUpper());
}

void remove(const QString& integrationType) {
    std::lock_guard<std::mutex> lock(g_mutex);
    table().remove(integrationType.toUpper());
}
}  // namespace connectors

}  // namespace pagora
