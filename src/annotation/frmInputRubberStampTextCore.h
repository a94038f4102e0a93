// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>

#include "common/UserInterface.h"

namespace pagora {

// The rules of frmInputRubberStampText ("New Rubber Stamp"): a text with the readable
// date and time placeholders, which OK turns into tokens. The window drives it; tests
// answer it by name.
class frmInputRubberStampTextCore : public ModalWindow {
  public:
    explicit frmInputRubberStampTextCore(QString oldText) : m_oldText(std::move(oldText)) {}

    QString windowName() const override { return QStringLiteral("frmInputRubberStampText"); }
    int execWidget(QWidget* parent) override;

    // The box: its text, the caret and the selection (start and length).
    QString text() const { return m_text; }
    int caret() const { return m_caret; }
    void setText(const QString& text);
    void setCaret(int position, int selectionStart = -1, int selectionLength = 0);
    // "Date" and "Time && Date": the placeholder replaces the selection or goes in at the caret,
    // which then stands just after it.
    void insertDate() { insertPlaceholder(true); }
    void insertDateTime() { insertPlaceholder(false); }
    // OK confirms; Cancel, Escape and the close box do not.
    void ok();
    bool confirmed() const { return m_confirmed; }
    // The confirmed text with its placeholders turned into tokens; the old text when not confirmed.
    QString result() const;

    // gcGetNewText: shows the window and returns its result.
    static QString gcGetNewText(const QString& oldText);

    using Runner = std::function<int(frmInputRubberStampTextCore&, QWidget*)>;
    static void setRunner(Runner runner);

  private:
    void insertPlaceholder(bool dateOnly);

    QString m_oldText;
    QString m_text;
    int m_caret = 0;
    int m_selStart = -1;
    int m_selLength = 0;
    bool m_confirmed = false;
};

}  // namespace pagora
