// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

namespace pagora {

// The state of one control of a window, as its headless core sees it: the
// widget shows it and reports the user's edits back to the core.
struct FormControl {
    QString text;     // text boxes; for lists the selected item's text
    QString caption;  // check boxes, options, buttons, labels, frames
    QString toolTip;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    QStringList items;  // lists
    int index = -1;     // lists: the selected item, -1 for none
};

// The controls of a window by name ("txtPagesToScan", "optOption(1)", ...).
class WindowControls {
  public:
    FormControl& operator[](const QString& name) { return m_controls[name]; }
    const FormControl& at(const QString& name) const;
    bool contains(const QString& name) const { return m_controls.contains(name); }
    QStringList names() const { return m_controls.keys(); }

    // Lists: select the item equal to text (none when absent); returns whether found.
    bool selectText(const QString& list, const QString& text);
    void setItems(const QString& list, const QStringList& items);
    // Options of a group "name(i)": the one checked, or -1.
    int selectedOption(const QString& group, int count) const;
    void selectOption(const QString& group, int count, int index);
    void setEnabled(std::initializer_list<const char*> names, bool on);

  private:
    QMap<QString, FormControl> m_controls;
};

inline QString optionName(const QString& group, int i) {
    return group + QLatin1Char('(') + QString::number(i) + QLatin1Char(')');
}

}  // namespace pagora
