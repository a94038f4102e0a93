// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestData.h"

namespace pagora::test {

QString testDataPath(const QString& name) {
    const QString base = qEnvironmentVariable("PAGORA_TEST_DATA");
    return name.isEmpty() ? base : base + QLatin1Char('/') + name;
}

}  // namespace pagora::test
