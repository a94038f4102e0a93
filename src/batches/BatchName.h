// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora {

// A batch name as the site stores it: at most this many characters.
inline constexpr int kBatchNameMaxLength = 12;

// The name as typed or pasted, made the way it is stored: trimmed, letters upper-cased.
QString normaliseBatchName(const QString& typed);

// Why a (normalised) name cannot name a batch, or "" when it can. A batch name becomes a file
// "<NAME>.tif" in the shared batch folder and a value in statements, so quotes, the vertical bar,
// path separators and ".." are refused, as are names longer than kBatchNameMaxLength.
QString batchNameProblem(const QString& name);

// The characters the name and message boxes refuse as they are typed.
bool isRefusedBatchTextCharacter(QChar c);

}  // namespace pagora
