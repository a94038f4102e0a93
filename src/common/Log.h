// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora {

// One line on stderr per event worth a support call: every message shown to the
// user, every failed step. Prefix "pagora:" and a kind so logs can be grepped.
enum class LogKind { Info, Warning, Error, Critical, Question, Debug };

void logLine(LogKind kind, const QString& text);
const char* logKindName(LogKind kind);

}  // namespace pagora
