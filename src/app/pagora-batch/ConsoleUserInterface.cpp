// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleUserInterface.h"

#include <unistd.h>
#include <cstdio>
#include <iostream>
#include <string>

namespace pagora::batch {

// Writes the prompt to stderr. Without a terminal on stdin it answers true, the first choice,
// without reading anything. End of input answers false. Otherwise an empty line, or a line
// starting with o, O, y or Y, answers true; for example "n" or "cancel" answers false.
bool ConsoleUserInterface::ask(const QString& text, const char* choices) {
    std::fprintf(stderr, "%s [%s] ", qPrintable(text), choices);
    if (!::isatty(STDIN_FILENO)) {
        std::fputs("(no terminal: first answer)\n", stderr);
        return true;
    }
    std::string line;
    if (!std::getline(std::cin, line))
        return false;
    return line.empty() || line[0] == 'o' || line[0] == 'O' || line[0] == 'y' || line[0] == 'Y';
}

MsgAnswer ConsoleUserInterface::doMessage(const QString& text, MsgIcon, MsgButtons buttons, const QString&) {
    switch (buttons) {
        case MsgButtons::Ok:
            // A plain OK box needs no answer, so nothing is asked.
            return MsgAnswer::Ok;  // the log line on stderr says it
        case MsgButtons::OkCancel:
            return ask(text, "OK/cancel") ? MsgAnswer::Ok : MsgAnswer::Cancel;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
            return ask(text, "Yes/no") ? MsgAnswer::Yes : MsgAnswer::No;
        case MsgButtons::RetryCancel:
        // Abort/Retry/Ignore is reduced to two answers: true gives Retry and false gives Cancel,
        // so Abort and Ignore are never returned.
        case MsgButtons::AbortRetryIgnore:
            return ask(text, "Retry/cancel") ? MsgAnswer::Retry : MsgAnswer::Cancel;
    }
    return MsgAnswer::Ok;
}

// True means the left button, which is offered first in the prompt as "left/right".
bool ConsoleUserInterface::doTwoButton(const QString& text, const QString& left, const QString& right, MsgIcon) {
    return ask(text, qPrintable(left + QLatin1Char('/') + right));
}

// Nothing is asked: the initial text is returned as the answer, so the prompt is never cancelled.
std::optional<QString> ConsoleUserInterface::doInputText(const QString&, const QString&, const QString& initial) {
    return initial;
}

}  // namespace pagora::batch
