// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

// pagora-batch send FILE... --to ADDRESS [--cc ADDRESS] [--subject TEXT] [--body TEXT]: the files
// as attachments of one message, sent with the stored SMTP settings.
int runSendCommand(const QStringList& args);
