// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sane/sane.h>

#include <QHash>
#include <atomic>
#include <mutex>

#include "scanning/ScannerComponent.h"

namespace pagora {

// The scanner component on the SANE C API. Capabilities map to the device's
// SANE options (docs/SCANNING.md has the table): the standard names (mode,
// depth, resolution, source, tl-x ... br-y, brightness, contrast, page-width,
// page-height, page-loaded) and a few widespread backend options (adf-mode,
// duplex, swcrop, doc-in-adf) where a device offers them.
class SaneScanner final : public ScannerComponent {
  public:
    SaneScanner();
    ~SaneScanner() override;

    bool openSourceManager(QString* error, bool rescan = false) override;
    QVector<ScannerSourceInfo> sources() const override;

    bool openSession(const QString& sourceName, QString* error) override;
    void closeSession() override;
    bool isSessionOpen() const override { return m_handle != nullptr; }
    QString sessionSource() const override { return m_source; }

    bool isSupported(ScanCap cap) override;
    std::optional<CapReading> read(ScanCap cap) override;
    bool set(ScanCap cap, double value) override;
    bool setImageLayout(const QRectF& inches) override;

    void setTransferCount(int pages) override;
    ScanStatus acquirePage(ScannedPage& page) override;
    void endAcquisition() override;
    void cancel() override;

    int lastErrorCode() const override { return m_lastError; }
    QString lastErrorText() const override { return m_lastErrorText; }

    // Sets a device option by its SANE name (numbers, flags or text), for
    // callers that know their device. False when the device has no such option.
    bool setOption(const QString& name, const QString& value);

  private:
    static bool ensureInit(QString* error);

    int option(const char* name) const;  // index of an active option, -1 when none
    const SANE_Option_Descriptor* descriptor(int index) const;
    std::optional<double> number(int index) const;
    std::optional<QString> text(int index) const;
    QStringList textList(int index) const;
    bool setNumber(int index, double value);
    bool setText(int index, const QString& value);
    bool controlOption(int index, SANE_Action action, void* value);
    void loadOptionIndex();

    std::optional<QString> currentSourceEntry() const;
    bool applySource(bool feeder, bool duplex);
    bool deviceHasDuplex() const;
    bool setLength(const char* name, double inches);
    double lengthInInches(int index, double value) const;
    double currentResolution(bool y) const;
    ScanStatus fail(SANE_Status status);
    ScanStatus readFrame(SANE_Parameters& p, QByteArray& data);

    SANE_Handle m_handle = nullptr;
    QString m_source;
    QHash<QString, int> m_options;
    QVector<ScannerSourceInfo> m_sources;
    bool m_listed = false;
    bool m_wantFeeder = false;
    bool m_wantDuplex = false;
    bool m_binarize = false;  // black and white asked of a device that only scans grey
    int m_transferCount = -1;
    int m_transferred = 0;
    bool m_started = false;
    bool m_over = false;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_cancelMutex;
    int m_lastError = 0;
    QString m_lastErrorText;
};

}  // namespace pagora
