// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace pagora {

// Passwords live in the desktop keyring, never in the settings file.
class SecretStore {
  public:
    virtual ~SecretStore();
    virtual std::optional<QString> read(const QString& name) = 0;
    virtual bool write(const QString& name, const QString& secret) = 0;
    virtual QString errorString() const = 0;
};

// The desktop keyring (Secret Service / KWallet) through QtKeychain.
class KeyringSecretStore final : public SecretStore {
  public:
    explicit KeyringSecretStore(QString service = QStringLiteral("Pagora"));
    std::optional<QString> read(const QString& name) override;
    bool write(const QString& name, const QString& secret) override;
    QString errorString() const override { return m_error; }

  private:
    QString m_service;
    QString m_error;
};

// Keeps secrets in memory only: tests, and headless runs without a keyring.
class MemorySecretStore final : public SecretStore {
  public:
    std::optional<QString> read(const QString& name) override;
    bool write(const QString& name, const QString& secret) override;
    QString errorString() const override { return {}; }

  private:
    QHash<QString, QString> m_values;
};

// The secret store for this process: the keyring, or memory when
// PAGORA_SECRET_STORE=memory (headless stations and test runs).
std::unique_ptr<SecretStore> makeDefaultSecretStore();

}  // namespace pagora
