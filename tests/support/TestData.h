// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora::test {

// The folder with the committed test files.
QString testDataPath(const QString& name = {});

}  // namespace pagora::test
