// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <memory>

namespace pagora {
class AUDITTABLE;
class BATCHTABLE;
class USERTABLE;
}  // namespace pagora

namespace pagora::batch {

// The site of `pagora-batch batch ...`: the relay and library (--relay HOST[:PORT] with
// --library NAME, else the workstation's library set-up, as `pagora-batch profile`
// reaches them), the shared configuration (Batch_Location) and the users, as the
// workstation's batch-mode start-up loads them. The user is the workstation's DMS user.
struct BatchSite {
    std::unique_ptr<USERTABLE> users;
    std::unique_ptr<AUDITTABLE> audit;
    std::unique_ptr<BATCHTABLE> batches;
    BatchSite();
    ~BatchSite();
};

// The usage lines of the site options.
const char* batchSiteUsage();

// Takes the site options out of args and opens the site. 0 when it is open; otherwise
// the exit code (1 the site could not be reached or read, 2 wrong options) with the reason.
int openBatchSite(QStringList& args, BatchSite& site, QString* error);

}  // namespace pagora::batch
