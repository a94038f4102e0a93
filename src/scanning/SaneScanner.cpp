// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/SaneScanner.h"

#include <sane/saneopts.h>

#include <QList>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/Log.h"
#include "scanning/PaperSize.h"
#include "scanning/SaneOptions.h"

namespace pagora {

namespace {

constexpr double kMmPerInch = 25.4;

std::once_flag g_initOnce;
SANE_Status g_initStatus = SANE_STATUS_GOOD;
std::atomic<bool> g_exited{false};

// Options some backends offer beyond the standard names.
constexpr const char* kAdfMode = "adf-mode";     // "Simplex" | "Duplex" (epson2)
constexpr const char* kDuplexFlag = "duplex";    // a flag (kvs backends and others)
constexpr const char* kSoftwareCrop = "swcrop";  // find the paper's edges (fujitsu, canon_dr)
constexpr const char* kDocInAdf = "doc-in-adf";  // paper sensor (hp5590)

}  // namespace

SaneScanner::SaneScanner() = default;

SaneScanner::~SaneScanner() {
    closeSession();
}

bool SaneScanner::ensureInit(QString* error) {
    std::call_once(g_initOnce, [] {
        SANE_Int version = 0;
        g_initStatus = sane_init(&version, nullptr);
        if (g_initStatus == SANE_STATUS_GOOD)
            std::atexit([] {
                g_exited = true;
                sane_exit();
            });
    });
    if (g_initStatus != SANE_STATUS_GOOD) {
        if (error)
            *error = QStringLiteral("Scanner support could not start: ") + sane::statusText(g_initStatus);
        return false;
    }
    return true;
}

bool SaneScanner::openSourceManager(QString* error, bool rescan) {
    if (!ensureInit(error))
        return false;
    if (m_listed && !rescan)
        return true;
    const SANE_Device** list = nullptr;
    const SANE_Status st = sane_get_devices(&list, SANE_FALSE);
    if (st != SANE_STATUS_GOOD) {
        if (error)
            *error = QStringLiteral("The scanner list could not be read: ") + sane::statusText(st);
        return false;
    }
    m_sources.clear();
    for (int i = 0; list && list[i]; ++i) {
        ScannerSourceInfo info;
        info.name = QString::fromLocal8Bit(list[i]->name);
        info.vendor = QString::fromLocal8Bit(list[i]->vendor);
        info.model = QString::fromLocal8Bit(list[i]->model);
        info.type = QString::fromLocal8Bit(list[i]->type);
        m_sources.push_back(info);
    }
    m_listed = true;
    return true;
}

QVector<ScannerSourceInfo> SaneScanner::sources() const {
    return m_sources;
}

bool SaneScanner::openSession(const QString& sourceName, QString* error) {
    closeSession();
    if (!ensureInit(error))
        return false;
    if (sourceName.isEmpty() || sourceName == QLatin1String("NONE")) {
        if (error)
            *error = QStringLiteral("No scanner is selected.");
        return false;
    }
    SANE_Handle h = nullptr;
    const QByteArray name = sourceName.toLocal8Bit();
    const SANE_Status st = sane_open(name.constData(), &h);
    if (st != SANE_STATUS_GOOD || !h) {
        m_lastError = int(st);
        m_lastErrorText = sane::statusText(st);
        if (error)
            *error = QStringLiteral("The scanner %1 could not be opened: %2").arg(sourceName, m_lastErrorText);
        return false;
    }
    m_handle = h;
    m_source = sourceName;
    m_wantFeeder = false;
    m_wantDuplex = false;
    m_binarize = false;
    m_transferCount = -1;
    m_transferred = 0;
    m_started = false;
    m_over = false;
    m_cancelled = false;
    m_lastError = 0;
    m_lastErrorText.clear();
    loadOptionIndex();
    if (auto src = currentSourceEntry()) {
        const sane::SourceKind k = sane::classifySource(*src);
        m_wantFeeder = k == sane::SourceKind::Feeder || k == sane::SourceKind::FeederDuplex;
        m_wantDuplex = k == sane::SourceKind::FeederDuplex;
    }
    return true;
}

void SaneScanner::closeSession() {
    if (!m_handle)
        return;
    if (g_exited) {
        // The library has already shut down (process exit): its handles are gone.
        m_handle = nullptr;
        return;
    }
    {
        std::lock_guard lock(m_cancelMutex);
        if (m_started)
            sane_cancel(m_handle);
        sane_close(m_handle);
        m_handle = nullptr;
    }
    m_started = false;
    m_source.clear();
    m_options.clear();
}

void SaneScanner::loadOptionIndex() {
    m_options.clear();
    SANE_Int count = 0;
    if (sane_control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, i);
        if (d && d->name && *d->name)
            m_options.insert(QString::fromLatin1(d->name), i);
    }
}

int SaneScanner::option(const char* name) const {
    if (!m_handle)
        return -1;
    const int i = m_options.value(QString::fromLatin1(name), -1);
    if (i < 0)
        return -1;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, i);
    return d && SANE_OPTION_IS_ACTIVE(d->cap) ? i : -1;
}

const SANE_Option_Descriptor* SaneScanner::descriptor(int index) const {
    return m_handle && index > 0 ? sane_get_option_descriptor(m_handle, index) : nullptr;
}

bool SaneScanner::controlOption(int index, SANE_Action action, void* value) {
    SANE_Int info = 0;
    const SANE_Status st = sane_control_option(m_handle, index, action, value, &info);
    if (st != SANE_STATUS_GOOD) {
        m_lastError = int(st);
        m_lastErrorText = sane::statusText(st);
        return false;
    }
    if (info & SANE_INFO_RELOAD_OPTIONS)
        loadOptionIndex();
    return true;
}

std::optional<double> SaneScanner::number(int index) const {
    const SANE_Option_Descriptor* d = descriptor(index);
    if (!d || d->size < int(sizeof(SANE_Word)))
        return std::nullopt;
    if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED && d->type != SANE_TYPE_BOOL)
        return std::nullopt;
    QVector<SANE_Word> buf(d->size / int(sizeof(SANE_Word)) + 1);
    if (sane_control_option(m_handle, index, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(buf[0]) : double(buf[0]);
}

std::optional<QString> SaneScanner::text(int index) const {
    const SANE_Option_Descriptor* d = descriptor(index);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0)
        return std::nullopt;
    QByteArray buf(d->size + 1, '\0');
    if (sane_control_option(m_handle, index, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    return QString::fromLocal8Bit(buf.constData());
}

QStringList SaneScanner::textList(int index) const {
    QStringList out;
    const SANE_Option_Descriptor* d = descriptor(index);
    if (d && d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (int i = 0; d->constraint.string_list[i]; ++i)
            out << QString::fromLocal8Bit(d->constraint.string_list[i]);
    return out;
}

bool SaneScanner::setNumber(int index, double value) {
    const SANE_Option_Descriptor* d = descriptor(index);
    if (!d || !SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap))
        return false;
    if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED && d->type != SANE_TYPE_BOOL)
        return false;
    const double v = d->type == SANE_TYPE_BOOL ? (value != 0 ? 1 : 0) : sane::constrainValue(*d, value);
    const int words = std::max(1, d->size / int(sizeof(SANE_Word)));
    QVector<SANE_Word> buf(words, d->type == SANE_TYPE_FIXED ? SANE_FIX(v) : SANE_Word(std::lround(v)));
    return controlOption(index, SANE_ACTION_SET_VALUE, buf.data());
}

bool SaneScanner::setText(int index, const QString& value) {
    const SANE_Option_Descriptor* d = descriptor(index);
    if (!d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap))
        return false;
    QByteArray buf = value.toLocal8Bit();
    buf.resize(std::max<int>(d->size, buf.size() + 1), '\0');
    return controlOption(index, SANE_ACTION_SET_VALUE, buf.data());
}

bool SaneScanner::setOption(const QString& name, const QString& value) {
    const int i = option(name.toLatin1().constData());
    const SANE_Option_Descriptor* d = descriptor(i);
    if (!d)
        return false;
    if (d->type == SANE_TYPE_STRING)
        return setText(i, value);
    if (d->type == SANE_TYPE_BOOL) {
        const QString v = value.toLower();
        return setNumber(i, v == QLatin1String("yes") || v == QLatin1String("true") || v == QLatin1String("1"));
    }
    bool ok = false;
    const double n = value.toDouble(&ok);
    return ok && setNumber(i, n);
}

std::optional<QString> SaneScanner::currentSourceEntry() const {
    return text(option(SANE_NAME_SCAN_SOURCE));
}

bool SaneScanner::deviceHasDuplex() const {
    for (const QString& e : textList(option(SANE_NAME_SCAN_SOURCE)))
        if (sane::classifySource(e) == sane::SourceKind::FeederDuplex)
            return true;
    for (const QString& e : textList(option(kAdfMode)))
        if (e.contains(QLatin1String("duplex"), Qt::CaseInsensitive))
            return true;
    const SANE_Option_Descriptor* d = descriptor(option(kDuplexFlag));
    return d && d->type == SANE_TYPE_BOOL && SANE_OPTION_IS_SETTABLE(d->cap);
}

// Feeder and duplex are one choice on most SANE devices (the source entry
// "ADF Duplex"); on others duplex is a separate option.
bool SaneScanner::applySource(bool feeder, bool duplex) {
    const int src = option(SANE_NAME_SCAN_SOURCE);
    const QStringList entries = textList(src);
    std::optional<QString> entry = sane::pickSource(entries, feeder, duplex);
    bool separateDuplex = false;
    if (!entry && feeder && duplex) {
        // Duplex through adf-mode or a duplex flag: the source stays a plain feeder.
        entry = sane::pickSource(entries, true, false);
        separateDuplex = true;
    }
    if (!entry)
        return false;
    if (!setText(src, *entry))
        return false;
    const int mode = option(kAdfMode);
    if (mode > 0) {
        for (const QString& e : textList(mode))
            if (e.contains(QLatin1String(duplex ? "duplex" : "simplex"), Qt::CaseInsensitive))
                setText(option(kAdfMode), e);
    }
    const int flag = option(kDuplexFlag);
    if (flag > 0)
        setNumber(flag, duplex ? 1 : 0);
    if (separateDuplex && mode <= 0 && flag <= 0)
        return false;
    m_wantFeeder = feeder;
    m_wantDuplex = duplex;
    return true;
}

double SaneScanner::lengthInInches(int index, double value) const {
    const SANE_Option_Descriptor* d = descriptor(index);
    if (d && d->unit == SANE_UNIT_PIXEL) {
        const double dpi = currentResolution(false);
        return dpi > 0 ? value / dpi : 0;
    }
    return value / kMmPerInch;
}

bool SaneScanner::setLength(const char* name, double inches) {
    const int i = option(name);
    const SANE_Option_Descriptor* d = descriptor(i);
    if (!d)
        return false;
    double v = inches * kMmPerInch;
    if (d->unit == SANE_UNIT_PIXEL)
        v = inches * currentResolution(false);
    return setNumber(i, v);
}

double SaneScanner::currentResolution(bool y) const {
    int i = option(y ? SANE_NAME_SCAN_Y_RESOLUTION : SANE_NAME_SCAN_X_RESOLUTION);
    if (i < 0)
        i = option(SANE_NAME_SCAN_RESOLUTION);
    return number(i).value_or(0);
}

bool SaneScanner::isSupported(ScanCap cap) {
    if (!m_handle)
        return false;
    switch (cap) {
        case ScanCap::PixelType:
            return option(SANE_NAME_SCAN_MODE) > 0;
        case ScanCap::Duplex:
            return true;
        case ScanCap::DuplexEnabled:
            return deviceHasDuplex();
        case ScanCap::FeederEnabled:
            return bool(sane::pickSource(textList(option(SANE_NAME_SCAN_SOURCE)), true, false));
        case ScanCap::FeederLoaded:
            return option(SANE_NAME_PAGE_LOADED) > 0 || option(kDocInAdf) > 0;
        case ScanCap::SupportedSizes:
            return option(SANE_NAME_PAGE_WIDTH) > 0 && option(SANE_NAME_PAGE_HEIGHT) > 0;
        case ScanCap::Brightness:
            return option(SANE_NAME_BRIGHTNESS) > 0;
        case ScanCap::Contrast:
            return option(SANE_NAME_CONTRAST) > 0;
        case ScanCap::XResolution:
        case ScanCap::YResolution:
            return option(SANE_NAME_SCAN_RESOLUTION) > 0 || option(SANE_NAME_SCAN_X_RESOLUTION) > 0;
        case ScanCap::Units:
            return true;
        case ScanCap::PhysicalWidth:
            return option(SANE_NAME_SCAN_BR_X) > 0;
        case ScanCap::PhysicalHeight:
            return option(SANE_NAME_SCAN_BR_Y) > 0;
        case ScanCap::AutomaticBorderDetection:
            return option(kSoftwareCrop) > 0;
        // No SANE option stands for these.
        case ScanCap::AutoBrightness:
        case ScanCap::FeederAlignment:
        case ScanCap::UndefinedImageSize:
        case ScanCap::AutoScan:
            return false;
    }
    return false;
}

std::optional<CapReading> SaneScanner::read(ScanCap cap) {
    if (!m_handle || !isSupported(cap))
        return std::nullopt;
    auto single = [](double v) {
        CapReading r;
        r.value = v;
        return r;
    };
    auto numeric = [this](int index) -> std::optional<CapReading> {
        const SANE_Option_Descriptor* d = descriptor(index);
        const auto v = number(index);
        if (!d || !v)
            return std::nullopt;
        return sane::readingFromDescriptor(*d, *v);
    };
    switch (cap) {
        case ScanCap::PixelType: {
            const int m = option(SANE_NAME_SCAN_MODE);
            const auto mode = text(m);
            if (!mode)
                return std::nullopt;
            int type = sane::pixelTypeOfMode(*mode).value_or(1);
            if (type == 1 && (number(option(SANE_NAME_BIT_DEPTH)).value_or(8) == 1 || m_binarize))
                type = 0;
            CapReading r = single(type);
            r.kind = CapKind::List;
            for (const QString& e : textList(m))
                if (auto t = sane::pixelTypeOfMode(e); t && !r.items.contains(*t))
                    r.items.push_back(*t);
            return r;
        }
        case ScanCap::Duplex:
            return single(deviceHasDuplex() ? 1 : 0);
        case ScanCap::DuplexEnabled:
            return single(m_wantFeeder && m_wantDuplex ? 1 : 0);
        case ScanCap::FeederEnabled: {
            const auto src = currentSourceEntry();
            if (!src)
                return std::nullopt;
            const sane::SourceKind k = sane::classifySource(*src);
            return single(k == sane::SourceKind::Feeder || k == sane::SourceKind::FeederDuplex ||
                                  k == sane::SourceKind::FeederBack
                              ? 1
                              : 0);
        }
        case ScanCap::FeederLoaded: {
            int i = option(SANE_NAME_PAGE_LOADED);
            if (i < 0)
                i = option(kDocInAdf);
            const auto v = number(i);
            return v ? std::optional(single(*v != 0 ? 1 : 0)) : std::nullopt;
        }
        case ScanCap::SupportedSizes: {
            const double w = number(option(SANE_NAME_PAGE_WIDTH)).value_or(0) / kMmPerInch;
            const double h = number(option(SANE_NAME_PAGE_HEIGHT)).value_or(0) / kMmPerInch;
            for (const QString& name : paperSizeNames())
                if (const PaperSize* s = findPaperSize(name);
                    s && std::abs(s->width - w) < 0.05 && std::abs(s->height - h) < 0.05)
                    return single(s->code);
            return single(kSupportedSizeNone);
        }
        case ScanCap::Brightness:
            return numeric(option(SANE_NAME_BRIGHTNESS));
        case ScanCap::Contrast:
            return numeric(option(SANE_NAME_CONTRAST));
        case ScanCap::XResolution:
        case ScanCap::YResolution: {
            int i = option(cap == ScanCap::XResolution ? SANE_NAME_SCAN_X_RESOLUTION : SANE_NAME_SCAN_Y_RESOLUTION);
            if (i < 0)
                i = option(SANE_NAME_SCAN_RESOLUTION);
            return numeric(i);
        }
        case ScanCap::Units:
            return single(0);
        case ScanCap::PhysicalWidth:
        case ScanCap::PhysicalHeight: {
            const int i = option(cap == ScanCap::PhysicalWidth ? SANE_NAME_SCAN_BR_X : SANE_NAME_SCAN_BR_Y);
            const auto r = numeric(i);
            if (!r)
                return std::nullopt;
            const double extent = r->kind == CapKind::Range ? r->maximum
                                  : r->kind == CapKind::List && !r->items.isEmpty()
                                      ? *std::max_element(r->items.begin(), r->items.end())
                                      : r->value;
            return single(lengthInInches(i, extent));
        }
        case ScanCap::AutomaticBorderDetection: {
            const auto v = number(option(kSoftwareCrop));
            return v ? std::optional(single(*v)) : std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

bool SaneScanner::set(ScanCap cap, double value) {
    if (!m_handle)
        return false;
    switch (cap) {
        case ScanCap::PixelType: {
            const int m = option(SANE_NAME_SCAN_MODE);
            const QStringList modes = textList(m);
            const int depth = option(SANE_NAME_BIT_DEPTH);
            auto modeFor = [&](int type) -> std::optional<QString> {
                for (const QString& e : modes)
                    if (sane::pixelTypeOfMode(e) == type &&
                        !(type == 0 && e.contains(QLatin1String("halftone"), Qt::CaseInsensitive)))
                        return e;
                return std::nullopt;
            };
            const int want = int(value);
            if (want == 0) {
                if (auto e = modeFor(0)) {
                    m_binarize = false;
                    return setText(m, *e);
                }
                // Grey-only devices: one bit deep when the device offers it, else
                // the grey page is thresholded as it arrives.
                auto grey = modeFor(1);
                if (!grey || !setText(m, *grey))
                    return false;
                const SANE_Option_Descriptor* d = descriptor(option(SANE_NAME_BIT_DEPTH));
                const bool oneBit = d && d->constraint_type == SANE_CONSTRAINT_WORD_LIST &&
                                    sane::constrainValue(*d, 1) == 1 && setNumber(option(SANE_NAME_BIT_DEPTH), 1);
                m_binarize = !oneBit;
                return true;
            }
            auto e = modeFor(want);
            if (!e || !setText(m, *e))
                return false;
            m_binarize = false;
            if (depth > 0)
                setNumber(option(SANE_NAME_BIT_DEPTH), 8);
            return true;
        }
        case ScanCap::FeederEnabled:
            return applySource(value != 0, value != 0 && m_wantDuplex);
        case ScanCap::DuplexEnabled:
            if (!m_wantFeeder) {
                // Duplex only means something with the feeder; remembered for when it is chosen.
                m_wantDuplex = value != 0;
                return value == 0 || deviceHasDuplex();
            }
            return applySource(true, value != 0);
        case ScanCap::SupportedSizes: {
            if (int(value) == kSupportedSizeNone)
                return true;
            const PaperSize* s = paperSizeByCode(int(value));
            if (!s || !isSupported(ScanCap::SupportedSizes))
                return false;
            const bool ok = setLength(SANE_NAME_PAGE_WIDTH, s->width) && setLength(SANE_NAME_PAGE_HEIGHT, s->height);
            return setImageLayout(QRectF(QPointF(0, 0), QPointF(s->width, s->height))) && ok;
        }
        case ScanCap::Brightness:
            return setNumber(option(SANE_NAME_BRIGHTNESS), value);
        case ScanCap::Contrast:
            return setNumber(option(SANE_NAME_CONTRAST), value);
        case ScanCap::XResolution:
        case ScanCap::YResolution: {
            const int xy =
                option(cap == ScanCap::XResolution ? SANE_NAME_SCAN_X_RESOLUTION : SANE_NAME_SCAN_Y_RESOLUTION);
            if (xy > 0)
                return setNumber(xy, value);
            return setNumber(option(SANE_NAME_SCAN_RESOLUTION), value);
        }
        case ScanCap::Units:
            return value == 0;
        case ScanCap::AutomaticBorderDetection:
            return setNumber(option(kSoftwareCrop), value);
        default:
            return false;
    }
}

bool SaneScanner::setImageLayout(const QRectF& inches) {
    if (!m_handle || option(SANE_NAME_SCAN_BR_X) < 0)
        return false;
    // Widen first so that the top left never passes the bottom right on the way.
    bool ok = setLength(SANE_NAME_SCAN_BR_X, inches.right());
    ok = setLength(SANE_NAME_SCAN_BR_Y, inches.bottom()) && ok;
    ok = setLength(SANE_NAME_SCAN_TL_X, inches.left()) && ok;
    ok = setLength(SANE_NAME_SCAN_TL_Y, inches.top()) && ok;
    logLine(LogKind::Info, QStringLiteral("scanner %1: frame %2, %3 to %4, %5 mm")
                               .arg(m_source)
                               .arg(number(option(SANE_NAME_SCAN_TL_X)).value_or(-1))
                               .arg(number(option(SANE_NAME_SCAN_TL_Y)).value_or(-1))
                               .arg(number(option(SANE_NAME_SCAN_BR_X)).value_or(-1))
                               .arg(number(option(SANE_NAME_SCAN_BR_Y)).value_or(-1)));
    return ok;
}

void SaneScanner::setTransferCount(int pages) {
    m_transferCount = pages;
}

ScanStatus SaneScanner::fail(SANE_Status status) {
    // An empty feeder is how a feeder run ends, not an error.
    if (status != SANE_STATUS_NO_DOCS) {
        m_lastError = int(status);
        m_lastErrorText = sane::statusText(status);
    }
    m_over = true;
    return sane::scanStatusOf(status);
}

ScanStatus SaneScanner::readFrame(SANE_Parameters& p, QByteArray& data) {
    const SANE_Status ps = sane_get_parameters(m_handle, &p);
    if (ps != SANE_STATUS_GOOD)
        return fail(ps);
    if (p.bytes_per_line <= 0)
        return fail(SANE_STATUS_INVAL);
    data.clear();
    if (p.lines > 0)
        data.reserve(qsizetype(p.lines) * p.bytes_per_line);
    QByteArray chunk(256 * 1024, '\0');
    for (;;) {
        if (m_cancelled)
            return fail(SANE_STATUS_CANCELLED);
        SANE_Int len = 0;
        const SANE_Status rs = sane_read(m_handle, reinterpret_cast<SANE_Byte*>(chunk.data()), chunk.size(), &len);
        if (len > 0)
            data.append(chunk.constData(), len);
        if (rs == SANE_STATUS_EOF)
            break;
        if (rs != SANE_STATUS_GOOD)
            return fail(rs);
    }
    return ScanStatus::Good;
}

ScanStatus SaneScanner::acquirePage(ScannedPage& page) {
    page = ScannedPage();
    if (!m_handle)
        return fail(SANE_STATUS_INVAL);
    if (m_over || (m_transferCount >= 0 && m_transferred >= m_transferCount))
        return ScanStatus::NoDocuments;
    if (m_cancelled)
        return fail(SANE_STATUS_CANCELLED);

    // A scan area without pixels (a resolution or frame the device rounded to
    // nothing) is refused here rather than started.
    SANE_Parameters estimate{};
    if (sane_get_parameters(m_handle, &estimate) == SANE_STATUS_GOOD &&
        (estimate.pixels_per_line == 0 || estimate.lines == 0 || estimate.bytes_per_line == 0)) {
        const ScanStatus st = fail(SANE_STATUS_INVAL);
        m_lastErrorText = QStringLiteral("The scan area is empty at this resolution");
        return st;
    }

    const double xDpi = currentResolution(false);
    const double yDpi = currentResolution(true);
    // Colour pages may come as one frame or as three (red, green, blue).
    QByteArray planes[3];
    SANE_Parameters p{};
    QByteArray data;
    bool threePass = false;
    for (;;) {
        {
            std::lock_guard lock(m_cancelMutex);
            if (m_cancelled)
                return fail(SANE_STATUS_CANCELLED);
            m_started = true;
        }
        const SANE_Status st = sane_start(m_handle);
        if (st != SANE_STATUS_GOOD)
            return fail(st);
        const ScanStatus rs = readFrame(p, data);
        if (rs != ScanStatus::Good)
            return rs;
        if (p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE) {
            threePass = true;
            planes[p.format - SANE_FRAME_RED] = data;
        }
        if (p.last_frame)
            break;
    }

    const int bpl = p.bytes_per_line;
    const int w = p.pixels_per_line;
    int h = p.lines > 0 ? p.lines : int(data.size() / bpl);
    if (threePass)
        h = int(planes[0].size() / bpl);
    if (w <= 0 || h <= 0)
        return fail(SANE_STATUS_IO_ERROR);

    page.width = w;
    page.height = h;
    page.xDpi = xDpi;
    page.yDpi = yDpi > 0 ? yDpi : xDpi;
    auto sample = [&](const uchar* row, int i) -> uchar {
        // 16-bit samples come in the host's byte order; keep the high byte.
        if (p.depth == 16)
            return uchar(reinterpret_cast<const quint16*>(row)[i] >> 8);
        return row[i];
    };

    if (threePass || p.format == SANE_FRAME_RGB) {
        if (p.depth != 8 && p.depth != 16)
            return fail(SANE_STATUS_UNSUPPORTED);
        page.bitsPerPixel = 24;
        page.bytesPerLine = w * 3;
        page.data.resize(qsizetype(page.bytesPerLine) * h);
        for (int y = 0; y < h; ++y) {
            uchar* out = reinterpret_cast<uchar*>(page.data.data()) + qsizetype(y) * page.bytesPerLine;
            if (threePass) {
                for (int c = 0; c < 3; ++c) {
                    if (planes[c].size() < qsizetype(y + 1) * bpl)
                        continue;
                    const uchar* row = reinterpret_cast<const uchar*>(planes[c].constData()) + qsizetype(y) * bpl;
                    for (int x = 0; x < w; ++x)
                        out[x * 3 + c] = sample(row, x);
                }
            } else if (data.size() >= qsizetype(y + 1) * bpl) {
                const uchar* row = reinterpret_cast<const uchar*>(data.constData()) + qsizetype(y) * bpl;
                for (int x = 0; x < w * 3; ++x)
                    out[x] = sample(row, x);
            }
        }
    } else if (p.depth == 1) {
        page.bitsPerPixel = 1;
        page.bytesPerLine = (w + 7) / 8;
        page.data.resize(qsizetype(page.bytesPerLine) * h);
        for (int y = 0; y < h && data.size() >= qsizetype(y + 1) * bpl; ++y)
            std::memcpy(page.data.data() + qsizetype(y) * page.bytesPerLine, data.constData() + qsizetype(y) * bpl,
                        page.bytesPerLine);
    } else if (p.depth == 8 || p.depth == 16) {
        if (m_binarize) {
            page.bitsPerPixel = 1;
            page.bytesPerLine = (w + 7) / 8;
            page.data.fill('\0', qsizetype(page.bytesPerLine) * h);
            for (int y = 0; y < h && data.size() >= qsizetype(y + 1) * bpl; ++y) {
                const uchar* row = reinterpret_cast<const uchar*>(data.constData()) + qsizetype(y) * bpl;
                uchar* out = reinterpret_cast<uchar*>(page.data.data()) + qsizetype(y) * page.bytesPerLine;
                for (int x = 0; x < w; ++x)
                    if (sample(row, x) < 128)
                        out[x >> 3] |= uchar(0x80 >> (x & 7));
            }
        } else {
            page.bitsPerPixel = 8;
            page.bytesPerLine = w;
            page.data.resize(qsizetype(w) * h);
            for (int y = 0; y < h && data.size() >= qsizetype(y + 1) * bpl; ++y) {
                const uchar* row = reinterpret_cast<const uchar*>(data.constData()) + qsizetype(y) * bpl;
                uchar* out = reinterpret_cast<uchar*>(page.data.data()) + qsizetype(y) * w;
                if (p.depth == 8)
                    std::memcpy(out, row, w);
                else
                    for (int x = 0; x < w; ++x)
                        out[x] = sample(row, x);
            }
        }
    } else {
        return fail(SANE_STATUS_UNSUPPORTED);
    }
    ++m_transferred;
    return ScanStatus::Good;
}

void SaneScanner::endAcquisition() {
    {
        std::lock_guard lock(m_cancelMutex);
        if (m_handle && m_started)
            sane_cancel(m_handle);
        m_started = false;
    }
    m_transferred = 0;
    m_over = false;
    m_cancelled = false;
}

void SaneScanner::cancel() {
    std::lock_guard lock(m_cancelMutex);
    m_cancelled = true;
    if (m_handle && m_started)
        sane_cancel(m_handle);
}

}  // namespace pagora
