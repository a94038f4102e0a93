// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <mutex>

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

// What the barcode search made of pages, kept across the searches of a profiling run
// (one after every document): a page is known by its stored data and the settings it was
// read with, so pages that move up as documents leave, or come back unchanged, are not
// read again, and a changed page is. Entries that three searches in a
// row did not meet are let go (the pages one search reads ahead are met by the next).
class BarcodeVerdicts {
  public:
    struct Verdict {
        bool hasSymbol = false;
        QString value;  // the cleaned value of the first symbol
        QString type;
    };
    bool find(const QByteArray& key, Verdict* out);
    void store(const QByteArray& key, const Verdict& verdict);
    // Ends a search: drops the entries that neither this search nor the two before it met.
    void endSearch();
    int size() const;
    // Pages actually read by the search (not found here), since the verdicts were made.
    int pagesRead() const;

  private:
    struct Entry {
        Verdict verdict;
        int lastSearch = 0;
    };
    mutable std::mutex m_mutex;
    QHash<QByteArray, Entry> m_entries;
    int m_search = 0;
    int m_pagesRead = 0;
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
    // for a reader that is not installed. Pages are read on every core behind a progress
    // window that can be cancelled (nothing is then selected); verdicts, when given,
    // spare the pages read by an earlier search.
    static Found findBarcodedDocument(const QString& workingFile,
                                      PageMarks& marks,
                                      BarcodeReader* reader,
                                      const BarcodeSearchSettings& settings,
                                      UserInterface& ui,
                                      BarcodeVerdicts* verdicts = nullptr);
    static QString searchCaption() { return QStringLiteral("Reading Barcodes ... Please Wait"); }

    // The value kept from a decoded text: every character outside blank .. "z" becomes "$".
    static QString cleanValue(const QString& text);
};

}  // namespace pagora
