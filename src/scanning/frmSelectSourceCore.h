// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QVector>
#include <functional>

#include "common/UserInterface.h"
#include "scanning/ScannerComponent.h"

namespace pagora {

// The source selection window ("frmSelectSource"): the list of scanners the
// scanner component knows, the current one preselected. Its widget comes
// from the windows library; a test answers it by name.
class frmSelectSourceCore final : public ModalWindow {
  public:
    enum Result { Cancelled = 0, Chosen = 1 };

    frmSelectSourceCore(QVector<ScannerSourceInfo> sources, const QString& current);

    QString windowName() const override { return QStringLiteral("frmSelectSource"); }
    int execWidget(QWidget* parent) override;

    const QVector<ScannerSourceInfo>& sources() const { return m_sources; }
    // The text of a list row: the name, then vendor, model and kind.
    static QString rowText(const ScannerSourceInfo& source);

    int selectedIndex() const { return m_selected; }
    void select(int index);
    // Selects the source of that name; false when the list has none.
    bool selectName(const QString& name);
    QString selectedName() const;
    bool canChoose() const { return m_selected >= 0; }

    // Asks the component for its list again (the Refresh button).
    bool rescan(QString* error);

    using WidgetRunner = std::function<int(frmSelectSourceCore&, QWidget*)>;
    static void setWidgetRunner(WidgetRunner runner);

  private:
    QVector<ScannerSourceInfo> m_sources;
    int m_selected = -1;
};

}  // namespace pagora
