// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/frmInputRubberStampTextCore.h"

#include "annotation/StampText.h"

namespace pagora {

namespace {
// One function-local runner is shared by every window. Until setRunner is called it is empty, and
// execWidget then returns 0.
frmInputRubberStampTextCore::Runner& runner() {
    static frmInputRubberStampTextCore::Runner r;
    return r;
}
}  // namespace

void frmInputRubberStampTextCore::setRunner(Runner r) {
    runner() = std::move(r);
}

int frmInputRubberStampTextCore::execWidget(QWidget* parent) {
    return runner() ? runner()(*this, parent) : 0;
}

void frmInputRubberStampTextCore::setText(const QString& text) {
    m_text = text;
    // The caret is kept inside the new text and the selection is dropped. For example, a caret at
    // 10 becomes 4 for a 4-character text.
    m_caret = qBound(0, m_caret, int(m_text.size()));
    m_selStart = -1;
    m_selLength = 0;
}

void frmInputRubberStampTextCore::setCaret(int position, int selectionStart, int selectionLength) {
    m_caret = qBound(0, position, int(m_text.size()));
    m_selStart = selectionStart;
    m_selLength = selectionLength;
}

void frmInputRubberStampTextCore::insertPlaceholder(bool dateOnly) {
    const QString placeholder = dateOnly ? kDatePlaceholder : kDateTimePlaceholder;
    int at = m_caret;
    // The selection is replaced only when it lies wholly inside the text; otherwise the
    // placeholder goes in at the caret. For example, with "Paid " and the caret at 5, the caret
    // ends just after the placeholder.
    if (m_selStart >= 0 && m_selLength > 0 && m_selStart + m_selLength <= m_text.size()) {
        m_text.remove(m_selStart, m_selLength);
        at = m_selStart;
    }
    m_text.insert(at, placeholder);
    m_caret = at + int(placeholder.size());
    m_selStart = -1;
    m_selLength = 0;
}

void frmInputRubberStampTextCore::ok() {
    m_confirmed = true;
}

QString frmInputRubberStampTextCore::result() const {
    // Placeholders become tokens only for a confirmed text.
    return m_confirmed ? placeholdersToTokens(m_text) : m_oldText;
}

QString frmInputRubberStampTextCore::gcGetNewText(const QString& oldText) {
    frmInputRubberStampTextCore window(oldText);
    ui().showModal(window);
    return window.result();
}

}  // namespace pagora
