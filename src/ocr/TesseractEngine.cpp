// SPDX-License-Identifier: GPL-3.0-or-later
#include <allheaders.h>
#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "imaging/PageImage.h"
#include "ocr/OcrEngine.h"

namespace pagora {

OcrEngine::~OcrEngine() = default;

// Sets OMP_THREAD_LIMIT to 1 once per process; because the last argument of setenv is 0, a value
// already in the environment is kept. std::call_once makes repeat calls from any thread do
// nothing.
void limitOcrThreads() {
    static std::once_flag once;
    // For the command-line engine started from here and for runtimes loaded later.
    std::call_once(once, [] { ::setenv("OMP_THREAD_LIMIT", "1", 0); });
}

namespace {

// The OpenMP runtime linked with the engine read its environment when it was loaded, so the
// limit above comes too late for it. Its settings for a thread of the program's own are the
// thread's: with no active parallel level allowed on this thread, every parallel region of the
// engine runs on the calling thread alone.
void keepOpenMpOnThisThread() {
    // OpenMP settings belong to each thread, so this flag is per thread: each thread that starts
    // or uses an engine makes the call once.
    thread_local bool done = false;
    if (done)
        return;
    done = true;
    using SetLevels = void (*)(int);
    // The symbol is looked up once per process among the objects already loaded. When no OpenMP
    // runtime is present, the lookup gives null and nothing is changed.
    static const auto set = reinterpret_cast<SetLevels>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (set)
        set(0);
}

}  // namespace

namespace {

// Captures what the engine writes to the standard error stream while it loads its language
// (its only way of saying why it failed) and passes it on to the real stream afterwards.
// One engine loads at a time.
class ErrorCapture {
  public:
    // Pending output is flushed first so that it reaches the real stream and not the capture file.
    // The real descriptor 2 is saved with dup and then pointed at a temporary file. If either step
    // fails, nothing is redirected and release returns whatever the file holds.
    ErrorCapture() {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = ::dup(STDERR_FILENO);
        if (m_file && m_saved >= 0)
            ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    // Restores the stream even when the capture is left by an early return or an exception; after
    // an explicit release this does nothing more.
    ~ErrorCapture() { release(); }

    // Can be called more than once: after the first call m_file is null and the saved text is
    // returned. The stream is restored before the captured bytes are copied, so those bytes go to
    // the real standard error and are also returned trimmed.
    QString release() {
        if (!m_file)
            return m_text;
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        QByteArray bytes;
        std::rewind(m_file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            bytes.append(buffer, qsizetype(n));
        std::fclose(m_file);
        m_file = nullptr;
        if (!bytes.isEmpty())
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        m_text = QString::fromUtf8(bytes).trimmed();
        return m_text;
    }

  private:
    std::FILE* m_file = nullptr;
    int m_saved = -1;
    QString m_text;
};

// Descriptor 2 is shared by the whole process, so two captures running at once would redirect and
// restore each other's stream. Loads hold this lock for the whole capture.
std::mutex& loadMutex() {
    static std::mutex m;
    return m;
}

tesseract::PageSegMode segMode(OcrLayout layout) {
    return layout == OcrLayout::SingleBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO;
}

// Passed to the engine as cancel_this. Once fired stays true, the user callback is not asked
// again, and the callback keeps returning true.
struct CancelHook {
    const std::function<bool()>* cancelled = nullptr;
    bool fired = false;
};

// A null or empty cancel function never fires. A true result asks the engine to stop recognising.
bool cancelCallback(void* data, int /*words*/) {
    auto* hook = static_cast<CancelHook*>(data);
    if (!hook->fired && hook->cancelled && *hook->cancelled && (*hook->cancelled)())
        hook->fired = true;
    return hook->fired;
}

class TesseractEngine final : public OcrEngine {
  public:
    ~TesseractEngine() override { m_api.End(); }

    // m_started is cleared first so that a failed restart leaves the engine refusing to recognise.
    // User words are trimmed and blank ones skipped, written one per line as UTF-8. m_words keeps
    // the file alive for as long as the engine lives; replacing it on a later start drops the
    // previous file.
    bool start(const OcrSettings& settings, QString* error) override {
        limitOcrThreads();
        keepOpenMpOnThisThread();
        m_settings = settings;
        m_started = false;
        std::vector<std::string> names, values;
        if (!settings.userWords.isEmpty()) {
            m_words = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/pagora-words-XXXXXX.txt"));
            if (!m_words->open()) {
                if (error)
                    *error = QStringLiteral("Could not write the word list: %1").arg(m_words->errorString());
                return false;
            }
            for (const QString& w : settings.userWords) {
                const QString word = w.trimmed();
                if (!word.isEmpty())
                    m_words->write(word.toUtf8() + '\n');
            }
            m_words->flush();
            names.emplace_back("user_words_file");
            values.emplace_back(QFile::encodeName(m_words->fileName()).toStdString());
        }
        // An empty data path is passed as null so the library looks in its own default place.
        const QByteArray data = QFile::encodeName(settings.dataPath);
        const QByteArray language = settings.language.toUtf8();
        int rc = -1;
        QString said;
        {
            std::lock_guard<std::mutex> lock(loadMutex());
            ErrorCapture capture;
            // The name and value vectors pass user_words_file to the engine as a setting applied
            // while it loads.
            rc = m_api.Init(data.isEmpty() ? nullptr : data.constData(), language.constData(), tesseract::OEM_DEFAULT,
                            nullptr, 0, &names, &values, false);
            // The capture is released while the lock is still held, so the real stream is back
            // before another thread can redirect it.
            said = capture.release();
        }
        // What the engine printed is preferred as the message; the generic text is used only when
        // it printed nothing.
        if (rc != 0) {
            if (error)
                *error = said.isEmpty()
                             ? QStringLiteral("Tesseract could not load the language \"%1\"").arg(settings.language)
                             : said;
            return false;
        }
        m_started = true;
        return true;
    }

    OcrResult recognise(const PageImage& page,
                        const std::vector<QRect>& zones,
                        const std::function<bool()>& cancelled) override {
        if (!m_started)
            return OcrResult::failed(QStringLiteral("The OCR engine was not started"));
        if (page.isNull() || !page.pix())
            return OcrResult::failed(QStringLiteral("The page has no image"));
        keepOpenMpOnThisThread();
        // The engine reads the resolution from the image: give it the page's own (a page
        // without one counts as 300 dpi). The page itself stays untouched.
        Pix* pix = pixCopy(nullptr, page.pix());
        if (!pix)
            return OcrResult::failed(QStringLiteral("Out of memory for the page image"));
        // A resolution is rounded to the nearest whole dpi; for example, 199.6 becomes 200. A
        // missing x resolution takes the y value, and when both are missing both are 300.
        const int dpi = int(page.yResolution() > 0 ? page.yResolution() + 0.5 : 300);
        pixSetResolution(pix, int(page.xResolution() > 0 ? page.xResolution() + 0.5 : dpi), dpi);
        m_api.SetImage(pix);
        pixDestroy(&pix);

        OcrResult result;
        result.ok = true;
        const QRect whole(0, 0, page.width(), page.height());
        std::vector<QRect> areas;
        // With no zones the whole page is read once under the page layout. With zones, each zone
        // is normalised and clipped to the page, and empty ones are dropped. If every zone falls
        // off the page, nothing is recognised and an ok result with no text is returned.
        if (zones.empty()) {
            areas.push_back(whole);
            m_api.SetPageSegMode(segMode(m_settings.layout));
        } else {
            for (const QRect& z : zones) {
                // Example: the zone (-10, 5, 60 x 20) on a 100 x 100 page becomes (0, 5, 50 x 20).
                const QRect clipped = z.normalized().intersected(whole);
                if (clipped.width() > 0 && clipped.height() > 0)
                    areas.push_back(clipped);
            }
            m_api.SetPageSegMode(segMode(m_settings.zoneLayout));
        }
        for (const QRect& area : areas) {
            // SetRectangle is used only for zones, so a page without zones keeps the whole image
            // as its area.
            if (!zones.empty())
                m_api.SetRectangle(area.x(), area.y(), area.width(), area.height());
            // A fresh hook is made for each area because fired must start false every time.
            CancelHook hook{&cancelled, false};
            tesseract::ETEXT_DESC monitor;
            monitor.cancel = &cancelCallback;
            monitor.cancel_this = &hook;
            const int rc = m_api.Recognize(&monitor);
            // cancelled() is asked again after Recognize, which catches a cancel the callback
            // never saw. The text of earlier areas stays in the result, but ok is false.
            if (hook.fired || (cancelled && cancelled())) {
                result.ok = false;
                result.cancelled = true;
                result.error = QStringLiteral("Cancelled");
                break;
            }
            // On an engine failure the results are cleared and the text of earlier areas is
            // dropped.
            if (rc != 0) {
                m_api.Clear();
                return OcrResult::failed(QStringLiteral("Tesseract could not recognise the page (%1 x %2 pixels)")
                                             .arg(page.width())
                                             .arg(page.height()));
            }
            // The engine's buffer is allocated with new[], hence delete[]. The text of each area
            // is appended in zone order.
            char* text = m_api.GetUTF8Text();
            if (text) {
                result.text += QString::fromUtf8(text);
                delete[] text;
            }
            collectWords(&result.words);
        }
        // Drops the image and results so that the next page starts empty.
        m_api.Clear();
        return result;
    }

  private:
    // Walks every word of the last recognition. Words that are empty, have no text or have no box
    // are skipped; continue in a do-while still reaches Next, so the walk moves on. Right and
    // bottom from the engine lie one past the word, while a QRect built from two points includes
    // both. So l=10, r=20 gives x 10 to 19, a width of 10. The line box is that of the text line
    // holding the word, and it stays empty if the engine gives none.
    void collectWords(std::vector<OcrWord>* words) {
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        if (!it)
            return;
        const auto level = tesseract::RIL_WORD;
        do {
            if (it->Empty(level))
                continue;
            std::unique_ptr<char[]> text(it->GetUTF8Text(level));
            if (!text || !*text.get())
                continue;
            int l = 0, t = 0, r = 0, b = 0;
            if (!it->BoundingBox(level, &l, &t, &r, &b))
                continue;
            OcrWord w;
            w.text = QString::fromUtf8(text.get());
            w.box = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
            w.confidence = it->Confidence(level);
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b))
                w.lineBox = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
            words->push_back(std::move(w));
        } while (it->Next(level));
    }

    tesseract::TessBaseAPI m_api;
    OcrSettings m_settings;
    std::unique_ptr<QTemporaryFile> m_words;
    bool m_started = false;
};

}  // namespace

// The only place the concrete engine is made; callers see it only through OcrEngine.
std::unique_ptr<OcrEngine> createTesseractEngine() {
    return std::make_unique<TesseractEngine>();
}

}  // namespace pagora
