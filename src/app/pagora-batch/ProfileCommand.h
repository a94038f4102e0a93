// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

// `pagora-batch profile ...`: the arguments after the command name.
int runProfileCommand(const QStringList& args);
