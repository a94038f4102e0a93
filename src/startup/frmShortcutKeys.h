// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <QString>
#include <QVector>

namespace pagora {

struct ShortcutKeyRow {
    QString keys;
    QString command;
};

// The viewer's keys; the viewer registers its table so the card and the keys never drift apart.
void setShortcutKeyRows(QVector<ShortcutKeyRow> rows);
QVector<ShortcutKeyRow> shortcutKeyRows();

// The reference card of the viewer's keys.
class frmShortcutKeys : public QDialog {
    Q_OBJECT
  public:
    explicit frmShortcutKeys(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

  private:
    bool m_placed = false;
};

}  // namespace pagora
