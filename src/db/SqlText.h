// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora {

// A value for the inside of a single-quoted SQL literal: quotes doubled, so a
// batch message or a name can never end the literal and change the statement.
QString sqlText(const QString& value);

// A value written without quotes (system ids, page counts): the whole number
// as it stands, or "" when it is anything else, which leaves the statement
// malformed so that the database refuses it (as it does for an unknown user).
QString sqlNumber(const QString& value);

}  // namespace pagora
