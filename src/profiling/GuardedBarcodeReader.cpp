// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/GuardedBarcodeReader.h"

#include <allheaders.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/Log.h"
#include "imaging/PageImage.h"

extern char** environ;

namespace pagora {

namespace {

// The wire: a request is a header, the region and the page's Leptonica rows; an answer is
// a header, an error text and the symbols. Both ends are the same build on one machine,
// so numbers travel in the machine's order.
constexpr uint32_t kRequestMagic = 0x52424750;  // "PGBR"
constexpr uint32_t kAnswerMagic = 0x41424750;   // "PGBA"
constexpr uint32_t kMaxSide = 1u << 17;

struct RequestHeader {
    uint32_t magic = kRequestMagic;
    uint32_t symbologies = 0;
    int32_t region[4] = {0, 0, 0, 0};  // left, top, width, height; 0 x 0: the whole page
    uint32_t width = 0, height = 0, depth = 0, wordsPerLine = 0;
    double xResolution = 0, yResolution = 0;
};

struct AnswerHeader {
    uint32_t magic = kAnswerMagic;
    uint32_t ok = 0;
    uint32_t symbols = 0;
};

void putText(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const uint32_t n = uint32_t(utf8.size());
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out.append(utf8);
}

// Reads exactly n bytes; false at the end of the stream or on an error (errno says which,
// 0 for the end). With a deadline, waits for data no longer than it.
bool readAll(int fd, void* data, size_t n, const QElapsedTimer* clock = nullptr, qint64 deadlineMs = 0) {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        if (clock) {
            const qint64 left = deadlineMs - clock->elapsed();
            pollfd pfd{fd, POLLIN, 0};
            const int ready = left > 0 ? ::poll(&pfd, 1, int(left)) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                errno = ETIMEDOUT;
                return false;
            }
            if (ready < 0)
                return false;
        }
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            errno = 0;
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

// Writes all of data; on a socket without SIGPIPE, so a dead peer is an error, not a signal.
bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t put = ::send(fd, data, n, MSG_NOSIGNAL);
        if (put < 0 && errno == ENOTSOCK)
            put = ::write(fd, data, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        n -= size_t(put);
    }
    return true;
}

bool readText(int fd, QString* text, const QElapsedTimer* clock = nullptr, qint64 deadlineMs = 0) {
    uint32_t n = 0;
    if (!readAll(fd, &n, sizeof n, clock, deadlineMs) || n > (1u << 20))
        return false;
    QByteArray utf8(qsizetype(n), Qt::Uninitialized);
    if (n > 0 && !readAll(fd, utf8.data(), n, clock, deadlineMs))
        return false;
    *text = QString::fromUtf8(utf8);
    return true;
}

QString defaultProgram() {
    const QString name = QStringLiteral("pagora-barcode-reader");
    QStringList places;
    if (QCoreApplication::instance()) {
        // Beside the program in a build tree; installed, in the program's private libexec folder.
        places << QCoreApplication::applicationDirPath()
               << QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/pagora"));
    }
#ifdef PAGORA_BUILD_BIN_DIR
    places << QStringLiteral(PAGORA_BUILD_BIN_DIR);
#endif
    for (const QString& dir : places) {
        const QFileInfo fi(dir + QLatin1Char('/') + name);
        if (fi.isExecutable())
            return fi.absoluteFilePath();
    }
    return {};
}

class GuardedBarcodeReader final : public BarcodeReader {
  public:
    GuardedBarcodeReader(QString program, int secondsPerPage)
        : m_program(program.isEmpty() ? defaultProgram() : std::move(program)),
          m_table(createLibraryBarcodeReader()),
          m_timeoutMs(qint64(secondsPerPage) * 1000) {}

    ~GuardedBarcodeReader() override {
        for (Helper& h : m_idle)
            stop(h, false);
    }

    bool supports(uint32_t symbologies) const override { return m_table->supports(symbologies); }

    bool read(const PageImage& page,
              const QRect& region,
              uint32_t symbologies,
              std::vector<BarcodeSymbol>* out,
              QString* error) override {
        out->clear();
        auto fail = [&](const QString& why) {
            if (error)
                *error = why;
            return false;
        };
        if (page.isNull())
            return fail(QStringLiteral("no page image"));
        if (!region.isNull() && region.intersected(QRect(0, 0, page.width(), page.height())).isEmpty())
            return true;
        const QByteArray request = requestFor(page, region, symbologies);
        Helper helper;
        QString why;
        // A helper kept from an earlier page may have gone meanwhile: one new start is tried.
        bool sent = false;
        for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
            if (!take(&helper, &why))
                return fail(why);
            sent = writeAll(helper.fd, request.constData(), size_t(request.size()));
            if (!sent) {
                why = stop(helper, true);
                helper = {};
            }
        }
        if (!sent)
            return fail(QStringLiteral("the barcode reader did not take the page (%1)").arg(why));

        QElapsedTimer clock;
        clock.start();
        AnswerHeader answer;
        bool ok = readAll(helper.fd, &answer, sizeof answer, &clock, m_timeoutMs) && answer.magic == kAnswerMagic;
        QString readerError;
        ok = ok && readText(helper.fd, &readerError, &clock, m_timeoutMs);
        for (uint32_t i = 0; ok && i < answer.symbols; ++i) {
            BarcodeSymbol s;
            int32_t length = 0;
            int32_t bounds[4] = {0, 0, 0, 0};
            ok = readText(helper.fd, &s.text, &clock, m_timeoutMs) &&
                 readAll(helper.fd, &length, sizeof length, &clock, m_timeoutMs) &&
                 readText(helper.fd, &s.symbology, &clock, m_timeoutMs) &&
                 readAll(helper.fd, bounds, sizeof bounds, &clock, m_timeoutMs);
            s.length = length;
            if (bounds[2] > 0 && bounds[3] > 0)
                s.bounds = QRect(bounds[0], bounds[1], bounds[2], bounds[3]);
            if (ok)
                out->push_back(std::move(s));
        }
        if (!ok) {
            const bool timedOut = errno == ETIMEDOUT;
            out->clear();
            const QString how = stop(helper, true);
            return fail(
                timedOut
                    ? QStringLiteral("the barcode library took longer than %1 s on the page").arg(m_timeoutMs / 1000)
                    : QStringLiteral("the barcode library stopped on the page (%1)").arg(how));
        }
        give(helper);
        if (!answer.ok)
            return fail(readerError);
        return true;
    }

  private:
    struct Helper {
        pid_t pid = -1;
        int fd = -1;
    };

    static QByteArray requestFor(const PageImage& page, const QRect& region, uint32_t symbologies) {
        Pix* pix = page.pix();
        RequestHeader h;
        h.symbologies = symbologies;
        if (!region.isNull()) {
            h.region[0] = region.left();
            h.region[1] = region.top();
            h.region[2] = region.width();
            h.region[3] = region.height();
        }
        h.width = pixGetWidth(pix);
        h.height = pixGetHeight(pix);
        h.depth = pixGetDepth(pix);
        h.wordsPerLine = pixGetWpl(pix);
        h.xResolution = page.xResolution();
        h.yResolution = page.yResolution();
        const size_t bytes = size_t(h.wordsPerLine) * h.height * 4;
        QByteArray out;
        out.reserve(qsizetype(sizeof h + bytes));
        out.append(reinterpret_cast<const char*>(&h), sizeof h);
        out.append(reinterpret_cast<const char*>(pixGetData(pix)), qsizetype(bytes));
        return out;
    }

    bool take(Helper* helper, QString* why) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                *helper = m_idle.back();
                m_idle.pop_back();
                return true;
            }
        }
        return start(helper, why);
    }

    void give(const Helper& helper) {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(helper);
    }

    bool start(Helper* helper, QString* why) {
        if (m_program.isEmpty()) {
            *why = QStringLiteral("the barcode reader program pagora-barcode-reader is not installed beside Pagora");
            return false;
        }
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            *why = QStringLiteral("the barcode reader could not be started: %1")
                       .arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        const QByteArray program = QFile::encodeName(m_program);
        char* argv[] = {const_cast<char*>(program.constData()), nullptr};
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            *why = QStringLiteral("the barcode reader %1 could not be started: %2")
                       .arg(m_program, QString::fromLocal8Bit(strerror(rc)));
            return false;
        }
        helper->pid = pid;
        helper->fd = fds[0];
        return true;
    }

    // Ends a helper: at once (a page went wrong) or by closing its input. Returns how it ended.
    static QString stop(Helper& helper, bool kill) {
        if (helper.fd >= 0)
            ::close(helper.fd);
        helper.fd = -1;
        if (helper.pid <= 0)
            return {};
        int status = 0;
        pid_t done = ::waitpid(helper.pid, &status, WNOHANG);
        if (done == 0 && kill) {
            ::kill(helper.pid, SIGKILL);
            done = ::waitpid(helper.pid, &status, 0);
        } else if (done == 0) {
            done = ::waitpid(helper.pid, &status, 0);
        }
        helper.pid = -1;
        if (done <= 0)
            return QStringLiteral("ended");
        if (WIFSIGNALED(status)) {
            const int sig = WTERMSIG(status);
            return kill && sig == SIGKILL
                       ? QStringLiteral("stopped by Pagora")
                       : QStringLiteral("signal %1, %2").arg(sig).arg(QString::fromLocal8Bit(strsignal(sig)));
        }
        return QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
    }

    QString m_program;
    std::unique_ptr<BarcodeReader> m_table;
    qint64 m_timeoutMs;
    std::mutex m_mutex;
    std::vector<Helper> m_idle;
};

}  // namespace

std::unique_ptr<BarcodeReader> createGuardedBarcodeReader(const QString& program, int secondsPerPage) {
    return std::make_unique<GuardedBarcodeReader>(program, secondsPerPage);
}

int serveBarcodeReads(BarcodeReader& reader, int in, int out) {
    for (;;) {
        RequestHeader h;
        if (!readAll(in, &h, sizeof h))
            return errno == 0 ? 0 : 1;
        if (h.magic != kRequestMagic || h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide ||
            (h.depth != 1 && h.depth != 8 && h.depth != 32))
            return 1;
        PixPtr pix(pixCreate(int(h.width), int(h.height), int(h.depth)));
        if (!pix || pixGetWpl(pix.get()) != int(h.wordsPerLine))
            return 1;
        if (!readAll(in, pixGetData(pix.get()), size_t(h.wordsPerLine) * h.height * 4))
            return 1;
        const PageImage page(std::move(pix), h.xResolution, h.yResolution);
        const QRect region =
            h.region[2] > 0 && h.region[3] > 0 ? QRect(h.region[0], h.region[1], h.region[2], h.region[3]) : QRect();
        std::vector<BarcodeSymbol> symbols;
        QString error;
        const bool ok = reader.read(page, region, h.symbologies, &symbols, &error);
        QByteArray answer;
        AnswerHeader a;
        a.ok = ok ? 1 : 0;
        a.symbols = uint32_t(symbols.size());
        answer.append(reinterpret_cast<const char*>(&a), sizeof a);
        putText(answer, error);
        for (const BarcodeSymbol& s : symbols) {
            putText(answer, s.text);
            const int32_t length = s.length;
            answer.append(reinterpret_cast<const char*>(&length), sizeof length);
            putText(answer, s.symbology);
            const int32_t bounds[4] = {s.bounds.left(), s.bounds.top(), s.bounds.width(), s.bounds.height()};
            answer.append(reinterpret_cast<const char*>(bounds), sizeof bounds);
        }
        if (!writeAll(out, answer.constData(), size_t(answer.size())))
            return 1;
    }
}

}  // namespace pagora
