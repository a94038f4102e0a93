// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>

#include "profiling/PageMarks.h"

namespace pagora {

class BarcodeReader;
class GeneralSettings;
class UserInterface;

struct BarcodeSearchSettings {
    QString type = QStringLiteral("UNKNOWN");  // BarcodeType
    QString location = QStringLiteral("A");    // BarcodeLocation
    static BarcodeSearchSettings fromOptions(const GeneralSettings& options);
};

// Documents that begin with a barcoded page: finds the first document of the
// working file by reading each page's barcode.
class BarcodeSearch {
  public:
    static QString notInstalledMessage() {
        return QStringLiteral(
            "Your current install version does not support barcode functionality, please install the latest version "
            "from the latest Installation Media and retest.");
    }

    struct Found {
        bool found = false;
        QString value;  // gcBarcodeValue
        QString type;   // gcLastBarcodeType
    };
    // lxFindBarcodedDocument: selects the barcoded first page and the pages after it
    // up to the next barcoded page; clears the separator marks. A null reader stands
    // for a reader that is not installed.
    static Found findBarcodedDocument(const QString& workingFile,
                                      PageMarks& marks,
                                      BarcodeReader* reader,
                                      const BarcodeSearchSettings& settings,
                                      UserInterface& ui);

    // The value kept from a decoded text: every character outside blank .. "z" becomes "$".
    static QString cleanValue(const QString& text);
};

}  // namespace pagora
