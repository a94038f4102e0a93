// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora::records {

// The workstation's login to a records store: SELECT %RECORDSLOGIN% 'USER' 'PASSWORD'.
// The relay answers it itself (one row "OK", or an error) and never logs the password.
QString loginStatement(const QString& user, const QString& password);
// The refusal every wrong user or password gets (the same for both).
QString loginRefusedText();

}  // namespace pagora::records
