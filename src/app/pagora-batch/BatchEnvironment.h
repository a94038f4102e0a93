// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora::batch {

// What the workstation's start-up sets up, for a run without a window: the
// user's settings store and option values, the home folder and its cache
// folder (created when missing; the workstation's files in it are left alone).
// False with the reason when the settings cannot be read.
bool prepareEnvironment(QString* error);

}  // namespace pagora::batch
