// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace pagora {

// The scanner capabilities the program negotiates, named after what they do.
// The scanner adapter maps each one to the device's own options; one the
// device has no option for is "not supported" and its steps are skipped.
enum class ScanCap {
    PixelType,                 // 0 black and white, 1 grey, 2 colour
    Duplex,                    // the device can scan both sides (read only)
    DuplexEnabled,             // 0 / 1
    FeederEnabled,             // 0 flatbed, 1 document feeder
    FeederLoaded,              // paper in the feeder (read only)
    SupportedSizes,            // a paper size code (see PaperSize)
    Brightness,                // device units
    Contrast,                  // device units
    AutoBrightness,            // 0 / 1
    XResolution,               // dpi
    YResolution,               // dpi
    Units,                     // 0 inches (the only unit the program uses)
    FeederAlignment,           // 0 none, 1 left, 2 centre, 3 right
    PhysicalWidth,             // inches (read only)
    PhysicalHeight,            // inches (read only)
    UndefinedImageSize,        // 0 / 1: the page length is found by the device
    AutomaticBorderDetection,  // 0 / 1
    AutoScan,                  // 0 / 1
};
QString scanCapName(ScanCap cap);

// How a capability's allowed values are given.
enum class CapKind { OneValue, List, Range };

struct CapReading {
    CapKind kind = CapKind::OneValue;
    double value = 0;       // the current value
    QVector<double> items;  // List
    double minimum = 0;     // Range
    double maximum = 0;     // Range
};

// How an acquisition step ended.
enum class ScanStatus {
    Good,         // a page was read
    NoDocuments,  // the feeder is empty: the normal end of a feeder run
    Cancelled,    // cancel() was called, or the device cancelled
    Jammed,       // paper jam
    CoverOpen,    // the cover or the feeder is open
    DeviceBusy,
    Failed,  // any other device or transport error
};

// One page as the device delivered it: rows top to bottom, 1 bit per pixel
// (1 = black, rows padded to whole bytes), 8-bit grey or 8-bit RGB.
struct ScannedPage {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 1, 8 or 24
    int bytesPerLine = 0;
    double xDpi = 0;
    double yDpi = 0;
    QByteArray data;
    bool isNull() const { return width <= 0 || height <= 0 || data.isEmpty(); }
};

struct ScannerSourceInfo {
    QString name;  // what the program stores and selects by (the device name)
    QString vendor;
    QString model;
    QString type;
    // "vendor model": what the model-name rules of negotiation look at.
    QString description() const;
};

// What the program needs of the scanner component: the list of sources, one
// session on a source, capability access, the scan frame and acquisition.
// All calls but cancel() come from one thread at a time; cancel() may be
// called from any thread while acquirePage() blocks.
class ScannerComponent {
  public:
    virtual ~ScannerComponent();

    // Reads the source list (once; again with rescan, as probing every
    // backend can take seconds); false (with the reason) when no scanner
    // support is installed. An empty list is not an error.
    virtual bool openSourceManager(QString* error, bool rescan = false) = 0;
    virtual QVector<ScannerSourceInfo> sources() const = 0;

    // Opens a session on the named source (closing any other first).
    virtual bool openSession(const QString& sourceName, QString* error) = 0;
    // Always safe, also without a session.
    virtual void closeSession() = 0;
    virtual bool isSessionOpen() const = 0;
    virtual QString sessionSource() const = 0;

    virtual bool isSupported(ScanCap cap) = 0;
    virtual std::optional<CapReading> read(ScanCap cap) = 0;
    virtual bool set(ScanCap cap, double value) = 0;
    // The scan frame in inches (left, top, right, bottom).
    virtual bool setImageLayout(const QRectF& inches) = 0;

    // How many pages the next acquisition delivers at most (-1: until the
    // feeder is empty).
    virtual void setTransferCount(int pages) = 0;
    // Acquires the next page. Blocks until the page has been read or the
    // device reports its end or an error. After the last page (transfer count
    // reached, NoDocuments or an error) the acquisition is over; endAcquisition()
    // must be called before the next one.
    virtual ScanStatus acquirePage(ScannedPage& page) = 0;
    virtual void endAcquisition() = 0;
    virtual void cancel() = 0;

    // The device's last error: a number (0 none) and its text.
    virtual int lastErrorCode() const = 0;
    virtual QString lastErrorText() const = 0;
};

// The program's scanner component (SANE unless a test installs another).
ScannerComponent& scannerComponent();
void setScannerComponent(ScannerComponent* component);

}  // namespace pagora
