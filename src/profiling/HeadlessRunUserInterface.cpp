// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/HeadlessRunUserInterface.h"

namespace pagora {

MsgAnswer HeadlessRunUserInterface::doMessage(const QString& text, MsgIcon, MsgButtons buttons, const QString&) {
    lastMessage = text;
    switch (buttons) {
        case MsgButtons::Ok:
            return MsgAnswer::Ok;
        case MsgButtons::YesNo:
            return MsgAnswer::No;
        default:
            return MsgAnswer::Cancel;
    }
}

bool HeadlessRunUserInterface::doTwoButton(const QString& text, const QString&, const QString&, MsgIcon) {
    lastMessage = text;
    return false;
}

std::optional<QString> HeadlessRunUserInterface::doInputText(const QString& prompt,
                                                             const QString& title,
                                                             const QString&) {
    if (m_inputBoxes == InputBoxes::AsLastMessage) {
        lastMessage = prompt;
    } else {
        unansweredInput = title + QStringLiteral(" ") + prompt;
        lastMessage.clear();
    }
    return std::nullopt;
}

}  // namespace pagora
