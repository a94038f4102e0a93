// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <QMap>
#include <optional>

#include "scanning/frmActionsCore.h"

class QLineEdit;

namespace pagora {

// The operator action window over its core: every control shows the core's
// state of the same name and hands edits and clicks back to it.
class frmActions : public QDialog {
    Q_OBJECT
  public:
    frmActions(frmActionsCore& core, QWidget* parent = nullptr);
    ~frmActions() override;

    QWidget* controlWidget(ActCtl id) const { return m_widgets.value(id); }
    QSize sizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;
    void reject() override;

  private:
    void build();
    void refresh();
    template <class W>
    W* add(ActCtl name, W* widget);
    QLineEdit* addText(ActCtl name);

    frmActionsCore& m_core;
    QWidget* m_content = nullptr;  // the settings, in a scroll area
    QMap<ActCtl, QWidget*> m_widgets;
    std::optional<ActCtl> m_lastFocus;
    bool m_refreshing = false;
    bool m_placed = false;
    bool m_unloaded = false;
};

}  // namespace pagora
