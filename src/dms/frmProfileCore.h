// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "common/UserInterface.h"
#include "dms/DmsConnector.h"

namespace pagora {

// The rules of the profile form frmProfile ("Pagora - Document Profile"): the
// profile of a document about to be filed into the library. OK files it (result
// 1), Cancel or closing the window leaves everything as it was (result 2).
class frmProfileCore : public ModalWindow {
  public:
    static QString title() { return QStringLiteral("Pagora - Document Profile"); }
    QString windowName() const override { return QStringLiteral("frmProfile"); }
    int execWidget(QWidget* parent) override;

    DmsProfileFields fields;
    QString library;  // shown above the fields
    QString file;     // the file being filed (its name is shown)
    // The document types offered (the type box also takes any other).
    static const QStringList& documentTypes();
    static constexpr int kMaxName = 240;

    // What is wrong with the fields ("" when they may be filed): a name and an
    // author are needed, the name at most kMaxName characters, no control characters.
    static QString check(const DmsProfileFields& fields);
    // OK: true closes the window with result 1; false keeps it open after a warning.
    bool ok(UserInterface& ui);
    void cancel() { m_result = kDmsCancelled; }
    int result() const { return m_result; }

    // The widget that shows this core; installed by the window layer.
    using Runner = std::function<int(frmProfileCore&, QWidget*)>;
    static void setRunner(Runner runner);

  private:
    int m_result = kDmsCancelled;
};

}  // namespace pagora
