// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SecretStore.h"

#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QEventLoop>

#include "common/Log.h"

namespace pagora {

SecretStore::~SecretStore() = default;

KeyringSecretStore::KeyringSecretStore(QString service) : m_service(std::move(service)) {}

namespace {
// QtKeychain jobs are asynchronous; callers here want an answer.
template <typename Job>
bool runJob(Job& job) {
    // The job is a local object owned by this stack frame, so it must not delete itself once it
    // has finished.
    job.setAutoDelete(false);
    QEventLoop loop;
    // The connection is made before start() so that a job which finishes at once still ends the
    // loop. Until then the nested loop handles every event except user input.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error() == QKeychain::NoError;
}
}  // namespace

std::optional<QString> KeyringSecretStore::read(const QString& name) {
    // The job is waited for in a QEventLoop, which needs an application object. Without one, the
    // read fails at once with a message instead of waiting.
    if (!QCoreApplication::instance()) {
        m_error = QStringLiteral("no application instance");
        return std::nullopt;
    }
    QKeychain::ReadPasswordJob job(m_service);
    // Names are lower-cased, as in MemorySecretStore, so "Smtp/Password" and "smtp/password" reach
    // the same keyring entry.
    job.setKey(name.toLower());
    if (!runJob(job)) {
        // A missing entry is the normal "not set" answer: it gives nullopt with no warning and
        // leaves m_error as it was.
        if (job.error() != QKeychain::EntryNotFound) {
            m_error = job.errorString();
            logLine(LogKind::Warning, QStringLiteral("keyring: cannot read %1: %2").arg(name, m_error));
        }
        return std::nullopt;
    }
    return job.textData();
}

bool KeyringSecretStore::write(const QString& name, const QString& secret) {
    if (!QCoreApplication::instance()) {
        m_error = QStringLiteral("no application instance");
        return false;
    }
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(name.toLower());
    job.setTextData(secret);
    if (!runJob(job)) {
        m_error = job.errorString();
        logLine(LogKind::Error, QStringLiteral("keyring: cannot store %1: %2").arg(name, m_error));
        return false;
    }
    return true;
}

std::optional<QString> MemorySecretStore::read(const QString& name) {
    auto it = m_values.constFind(name.toLower());
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

bool MemorySecretStore::write(const QString& name, const QString& secret) {
    // A second write under the same lower-cased name replaces the first. This store never fails.
    m_values.insert(name.toLower(), secret);
    return true;
}

std::unique_ptr<SecretStore> makeDefaultSecretStore() {
    // Only the value "memory", in any case, picks the memory store. An unset variable or any other
    // text gives the keyring.
    if (qEnvironmentVariable("PAGORA_SECRET_STORE").compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0)
        return std::make_unique<MemorySecretStore>();
    return std::make_unique<KeyringSecretStore>();
}

}  // namespace pagora
