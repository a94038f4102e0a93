// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/WindowControls.h"

namespace pagora {

const FormControl& WindowControls::at(const QString& name) const {
    static const FormControl none;
    auto it = m_controls.constFind(name);
    return it == m_controls.constEnd() ? none : *it;
}

bool WindowControls::selectText(const QString& list, const QString& text) {
    FormControl& c = m_controls[list];
    c.index = c.items.indexOf(text);
    c.text = c.index >= 0 ? c.items[c.index] : QString();
    return c.index >= 0;
}

void WindowControls::setItems(const QString& list, const QStringList& items) {
    FormControl& c = m_controls[list];
    c.items = items;
    c.index = -1;
    c.text.clear();
}

int WindowControls::selectedOption(const QString& group, int count) const {
    for (int i = 0; i < count; ++i)
        if (at(optionName(group, i)).checked)
            return i;
    return -1;
}

void WindowControls::selectOption(const QString& group, int count, int index) {
    for (int i = 0; i < count; ++i)
        m_controls[optionName(group, i)].checked = i == index;
}

void WindowControls::setEnabled(std::initializer_list<const char*> names, bool on) {
    for (const char* n : names)
        m_controls[QLatin1String(n)].enabled = on;
}

}  // namespace pagora
