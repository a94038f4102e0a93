// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace pagora {

class PageImage;

// How a page (or a zone of it) is laid out for the recogniser.
enum class OcrLayout {
    Automatic,    // the engine finds blocks, columns and lines itself (page segmentation)
    SingleBlock,  // one block of text, read line by line (a zone drawn round a paragraph)
};

struct OcrSettings {
    QString language = QStringLiteral("eng");  // one or more, joined by "+": "eng+deu"
    QString dataPath;                          // the folder of the language files; empty: the engine's own
    QStringList userWords;                     // the custom word list: words the engine prefers
    OcrLayout layout = OcrLayout::Automatic;   // for the whole page
    OcrLayout zoneLayout = OcrLayout::Automatic;
};

// One recognised word: its text, its box and the box of its line in the page image's
// pixels, and the engine's confidence in it (0 to 100).
struct OcrWord {
    QString text;
    QRect box;
    float confidence = 0;
    QRect lineBox;
};

// What one page (or the zones of one page) gave. text has "\n" line ends; zones are read
// in the order given, each zone's text following the previous one's.
struct OcrResult {
    bool ok = false;
    bool cancelled = false;
    QString text;
    std::vector<OcrWord> words;
    QString error;  // the engine's own words when it failed

    static OcrResult failed(QString why) {
        OcrResult r;
        r.error = std::move(why);
        return r;
    }
};

// An OCR engine: one per thread, never shared. start() loads the language once; then
// any number of pages are recognised with it.
class OcrEngine {
  public:
    virtual ~OcrEngine();

    // Loads the language and the word list. On failure error holds the engine's own text
    // (for example which language file it could not open).
    virtual bool start(const OcrSettings& settings, QString* error) = 0;

    // Recognises the whole page (zones empty) or each zone of it in turn (rectangles in image
    // pixels, clipped to the page; one with no area left is skipped). `cancelled` is asked
    // while the engine works inside the page: once it answers true the page stops and the
    // result says cancelled.
    virtual OcrResult recognise(const PageImage& page,
                                const std::vector<QRect>& zones = {},
                                const std::function<bool()>& cancelled = {}) = 0;
};

// The Tesseract engine (its C++ interface). An engine works on the thread that calls it
// without OpenMP threads of its own (OMP_THREAD_LIMIT=1): pages run in parallel instead, one
// engine per worker thread.
std::unique_ptr<OcrEngine> createTesseractEngine();

// Sets OMP_THREAD_LIMIT=1 unless set already (for engines started as programs from here);
// the first engine calls it.
void limitOcrThreads();

}  // namespace pagora
