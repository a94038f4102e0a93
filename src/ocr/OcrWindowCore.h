// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "common/UserInterface.h"
#include "ocr/OcrEngine.h"
#include "ocr/OcrRun.h"
#include "ocr/ZoneList.h"

namespace pagora {

class SettingsStore;

// The rules of the two OCR windows ("Pagora - OCR Document"): frmOCR1 reads whole pages or the
// zones the user ropes page by page; frmOCR2 lets the engine lay the page out itself. Both run
// over OcrRun (every core, Cancel within a page), put the text in the result box, and hand an
// accepted text to the rest of the program as ocroutput.txt in the cache folder (UTF-8, CR LF).
// The result text is kept with CR LF line ends, as Clean Text reads it.
class OcrWindowCore : public ModalWindow {
  public:
    enum class Kind { WholePageAndZones = 1, AutomaticLayout = 2 };

    // What the caller knows of the pages.
    struct Source {
        QString file;                // the file to read (the working file or the stored document)
        bool fromProfiling = false;  // gbOCRFromProfiling: the stored document of the run
        bool batchScanning = false;  // UseBatchScanning: the selected pages count
        int selectedPages = 0;       // how many pages are selected
    };

    OcrWindowCore(Kind kind, Source source, UserInterface& ui, SettingsStore& store);
    ~OcrWindowCore() override;

    QString windowName() const override {
        return m_kind == Kind::WholePageAndZones ? QStringLiteral("frmOCR1") : QStringLiteral("frmOCR2");
    }
    int execWidget(QWidget* parent) override;
    using Runner = std::function<int(OcrWindowCore&, QWidget*)>;
    static void setRunner(Runner runner);
    Kind kind() const { return m_kind; }
    // "OCR1" or "OCR2": the prefix of the window's settings keys.
    QString settingsPrefix() const;

    // The fields.
    QString file() const { return m_file; }
    void setFile(const QString& file) { m_file = file; }
    QString startPage() const { return m_start; }
    QString endPage() const { return m_end; }
    void setStartPage(const QString& text) { m_start = text; }
    void setEndPage(const QString& text) { m_end = text; }
    // The page boxes take the digits 0-9 and Backspace only.
    static bool acceptsPageKey(QChar c) { return c.isDigit() && c.unicode() < 128; }
    int brightness() const { return m_brightness; }
    void setBrightness(int value) { m_brightness = std::clamp(value, -100, 100); }
    struct Boxes {
        bool deskew = true;
        bool despeckle1 = false;
        bool despeckle3 = false;
        bool negate = false;
        bool removeBorder = false;  // frmOCR1 only
        bool autoZone = false;
    };
    Boxes& boxes() { return m_boxes; }
    QString resultText() const { return m_text; }
    void setResultText(const QString& text);
    QString progressText() const { return m_progress; }
    // Pages the run going on has read so far (0 when none runs): while the zones of the next
    // page are asked, the pages already zoned are being read.
    int pagesRecognised() const { return m_activeRun ? m_activeRun->pagesDone() : 0; }
    int pageCountAtOpening() const { return m_pageCount; }

    // Enabling: with no page selected only Reject and closing remain.
    bool commandsEnabled() const { return m_commandsEnabled; }

    // Opening: the file, the page range, the flags and the boxes from the settings.
    void open();
    // The field the last refused run pointed at (the widget gives it the focus).
    enum class Field { None, File, StartPage, EndPage };
    Field focusField() const { return m_focus; }

    // The OCR button. True when text was recognised.
    bool run();
    void cleanText() { setResultText(cleanOcrText(m_text)); }
    void eraseText() { m_text.clear(); }
    void copyToClipboard();
    // Accept writes ocroutput.txt and closes; false (the window stays) when it cannot be written.
    bool accept();
    void reject();
    // Every way of closing: the boxes saved, gbOCRFromProfiling cleared.
    void closing();

    // The zone window of a page: given the image file and its page, returns the zone string.
    // The default shows frmDefineZones modally.
    std::function<QString(const QString& file, int page)> askZones;
    // The clipboard (the widget's; tests read it).
    std::function<void(const QString&)> setClipboard;

    // The last run that read every page of the file as whole pages, the words where the stored
    // pages have them (the searchable PDF's words); nullopt otherwise.
    const std::optional<OcrRunResult>& wholeFileRun() const { return m_wholeFileRun; }

    // Clean Text: doubled dots, commas, semicolons and blanks made single, a leading "@" of a
    // line made "*", runs of empty lines made one. Lines end with CR LF.
    static QString cleanOcrText(const QString& text);
    // The engine's settings for this window (the custom word list as user words).
    OcrSettings engineSettings() const;

  private:
    bool checkFields(int* first, int* last);
    QString cleanedCopy(int first, int last, bool* ok);
    void appendText(const QString& text);

    Kind m_kind;
    Source m_source;
    UserInterface& m_ui;
    SettingsStore& m_store;
    QString m_file;
    QString m_start;
    QString m_end;
    int m_brightness = 0;
    Boxes m_boxes;
    QString m_text;
    QString m_progress;
    int m_pageCount = 0;
    bool m_commandsEnabled = true;
    Field m_focus = Field::None;
    std::optional<OcrRunResult> m_wholeFileRun;
    bool m_cleanedGeometryKept = true;
    OcrRun* m_activeRun = nullptr;
};

class frmOCR1Core : public OcrWindowCore {
  public:
    frmOCR1Core(Source source, UserInterface& ui, SettingsStore& store)
        : OcrWindowCore(Kind::WholePageAndZones, std::move(source), ui, store) {}
};

class frmOCR2Core : public OcrWindowCore {
  public:
    frmOCR2Core(Source source, UserInterface& ui, SettingsStore& store)
        : OcrWindowCore(Kind::AutomaticLayout, std::move(source), ui, store) {}
};

}  // namespace pagora
