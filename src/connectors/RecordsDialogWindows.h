// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pagora {

// Installs the widgets of frmRecordTypes, frmRecordSearch and frmRecordProperties as
// the runners of their cores.
void registerRecordsDialogWindows();

}  // namespace pagora
