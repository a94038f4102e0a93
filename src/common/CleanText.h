// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora {

// Trims, keeps the leading run of letters A-Z/a-z, digits and / \ . : ! # $ ~ blank , @ _ % -,
// and trims again; the first other character (a NUL from the system, say) ends the text.
QString gcCleanText(const QString& text);

}  // namespace pagora
