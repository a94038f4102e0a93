// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora {

// The site's shared settings in DOCSADM.PA_CONFIG: named text values that every
// workstation reads at start (Batch_Location, Show_RotateOther, ...).
class clsConfigTable {
  public:
    QString Setting;
    QString Value;

    // Value = "" when no row has the setting, "-1" when its value is empty, else the value.
    // A failed statement reads as "" and, when asked for, leaves its reason in error.
    QString gxGetValue(const QString& setting, QString* error = nullptr);
    // Stores the value, updating the row or adding one. Batch_Location is stored
    // with every backslash doubled (start-up undoes it).
    bool gxSetValue(const QString& setting, const QString& value);

    // The stored Batch_Location turned back into the path: doubled backslashes
    // collapse, and a leading one is doubled again so that a UNC path survives.
    static QString batchLocationFromStored(const QString& stored);
};

}  // namespace pagora
