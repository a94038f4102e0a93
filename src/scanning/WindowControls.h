// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <initializer_list>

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

// The controls of a window, one state per id of the window's control enum
// (which ends with Count). Option groups are runs of consecutive ids.
template <typename Id>
class WindowControls {
  public:
    static constexpr int kCount = int(Id::Count);

    FormControl& operator[](Id id) { return m_controls[size_t(id)]; }
    const FormControl& at(Id id) const { return m_controls[size_t(id)]; }

    // Lists: select the item equal to text (none when absent); returns whether found.
    bool selectText(Id list, const QString& text) {
        FormControl& c = (*this)[list];
        c.index = c.items.indexOf(text);
        c.text = c.index >= 0 ? c.items[c.index] : QString();
        return c.index >= 0;
    }
    void setItems(Id list, const QStringList& items) {
        FormControl& c = (*this)[list];
        c.items = items;
        c.index = -1;
        c.text.clear();
    }
    // Options of a group of count ids from first: the one checked, or -1.
    int selectedOption(Id first, int count) const {
        for (int i = 0; i < count; ++i)
            if (at(Id(int(first) + i)).checked)
                return i;
        return -1;
    }
    void selectOption(Id first, int count, int index) {
        for (int i = 0; i < count; ++i)
            (*this)[Id(int(first) + i)].checked = i == index;
    }
    void setEnabled(std::initializer_list<Id> ids, bool on) {
        for (Id id : ids)
            (*this)[id].enabled = on;
    }

  private:
    std::array<FormControl, size_t(Id::Count)> m_controls{};
};

}  // namespace pagora
