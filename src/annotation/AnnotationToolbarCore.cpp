// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationToolbarCore.h"

#include "annotation/AnnotationSession.h"
#include "annotation/frmInputRubberStampTextCore.h"
#include "common/UserInterface.h"
#include "imaging/PageImage.h"
#include "settings/SettingsStore.h"

namespace pagora {

namespace {
// Every key this tool bar reads or writes, including the stamp-text key and its numbered recent
// entries, lives in this one settings section.
const QString kSection = QStringLiteral("Settings");
}

// Only the viewer clears m_awaitingSelect when the session emits pageChanged. On the palette the
// flag stays set until the next enabled button click, and buttonClicked handles it there.
AnnotationToolbarCore::AnnotationToolbarCore(Place place,
                                             AnnotationSession& session,
                                             SettingsStore& store,
                                             QObject* parent)
    : QObject(parent), m_place(place), m_session(session), m_store(store) {
    // The viewer clears its waiting flag when the next mark is added.
    if (place == Place::Viewer)
        connect(&m_session, &AnnotationSession::pageChanged, this, [this] { m_awaitingSelect = false; });
}

// On the palette, Layers never gets an m_enabled entry, so enabled() returns its default of false
// for it. Turning the tools off releases each button, sets the session's tool to None and clears
// the current and last keys. The next chooseTool therefore always counts as a tool change.
void AnnotationToolbarCore::enableTools(bool on) {
    for (AnnotationTool t : toolBarButtons()) {
        if (t == AnnotationTool::Layers && m_place == Place::Palette)
            continue;  // the palette has no Layers button
        m_enabled[int(t)] = on;
        if (!on)
            m_pressed[int(t)] = false;
    }
    if (!on) {
        m_session.setCurrentTool(AnnotationTool::None);
        m_currentTool.clear();
        m_lastButtonKey.clear();
    }
    Q_EMIT changed();
}

// This only moves the button state; showing or hiding the window is done through
// m_host.showLayersWindow, before this is called from buttonClicked.
void AnnotationToolbarCore::setLayersPressed(bool down) {
    m_pressed[int(AnnotationTool::Layers)] = down;
    Q_EMIT changed();
}

void AnnotationToolbarCore::buttonClicked(AnnotationTool button) {
    // Disabled buttons do nothing at all, not even the palette's awaiting-select step below.
    if (!enabled(button))
        return;
    // The palette's flag is set by chooseTool for Text, Sticky and RubberStamp. The mark is
    // enlarged before the clicked button's own action runs, and only when the current layer has
    // marks.
    if (m_place == Place::Palette && m_awaitingSelect) {
        // The palette enlarges the mark just placed once more.
        if (m_session.currentLayerCount() > 0)
            m_session.enlargeLastAgain();
        m_awaitingSelect = false;
    }
    switch (button) {
        case AnnotationTool::Layers: {
            // The window is toggled against the button's current state: a pressed button hides it
            // and a released one shows it.
            const bool show = !pressed(AnnotationTool::Layers);
            if (m_host.showLayersWindow)
                m_host.showLayersWindow(show);
            setLayersPressed(show);
            updateSettings();
            return;
        }
        // Brand is a command, not a tool. It never becomes m_currentTool itself, but it ends by
        // choosing Select.
        case AnnotationTool::Brand:
            brand();
            return;
        default:
            chooseTool(button);
    }
}

void AnnotationToolbarCore::chooseTool(AnnotationTool tool) {
    // A tool is never set while mnCurrentLayer() is 0; lnGetNewLayer() is called first.
    if (m_session.mnCurrentLayer() == 0)
        m_session.lnGetNewLayer();
    const QString key = annotationToolKey(tool);
    // This must be computed before m_currentTool is overwritten. Only the palette uses it, to skip
    // re-applying the keys of the tool already current.
    const bool toolChanged = key != m_currentTool;
    // The buttons act as a radio group: the chosen tool is the only one pressed. Layers keeps its
    // own state.
    for (AnnotationTool t : toolBarButtons()) {
        if (t != AnnotationTool::Layers)
            m_pressed[int(t)] = t == tool;
    }
    m_currentTool = key;
    m_lastButtonKey = key;
    if (tool == AnnotationTool::Text || tool == AnnotationTool::Sticky || tool == AnnotationTool::RubberStamp)
        m_awaitingSelect = true;
    // The viewer applies the current tool's keys on every choice through updateSettings. The
    // palette applies them only on a change of tool, and never for RubberStamp, whose text is then
    // left as the session has it.
    if (m_place == Place::Viewer) {
        updateSettings();
    } else if (toolChanged && tool != AnnotationTool::RubberStamp) {
        applyTool(tool, SettingsPlace::PaletteChosen);
    }
    // The session gets the new tool only after its drawing defaults have been applied above.
    m_session.setCurrentTool(tool);
    Q_EMIT changed();
}

QString AnnotationToolbarCore::filled(const QString& text) const {
    // If m_clock is empty, tokens are filled from the current date and time.
    return fillStampTokens(text, m_clock ? m_clock() : QDateTime::currentDateTime());
}

void AnnotationToolbarCore::applyTool(AnnotationTool tool, SettingsPlace place) {
    // Tools without a settings menu have no keys, so nothing is sent to the session.
    if (!hasSettingsMenu(tool))
        return;
    ToolDefaults d = readToolDefaults(m_store, tool, place);
    if (tool == AnnotationTool::RubberStamp) {
        // The stamp text depends on the place. Viewer uses the stored text with its tokens filled,
        // or an empty text when the key is missing. PaletteOpening uses the stored text unfilled,
        // or "Stamp" when it is missing. PaletteChosen keeps the session's current text.
        const std::optional<QString> stored = m_store.find(kSection, kStampTextKey);
        if (place == SettingsPlace::Viewer)
            d.stampText = stored ? filled(*stored) : QString();
        else if (place == SettingsPlace::PaletteOpening)
            d.stampText = stored.value_or(QStringLiteral("Stamp"));
        else
            d.stampText = m_session.stampText();
    }
    m_session.setDrawingDefaults(d);
}

void AnnotationToolbarCore::updateSettings() {
    // The check marks are read from the keys whenever a menu is shown; the current tool's keys
    // go to its drawing tool.
    if (const AnnotationTool t = annotationToolFromKey(m_currentTool); hasSettingsMenu(t))
        applyTool(t, m_place == Place::Viewer ? SettingsPlace::Viewer : SettingsPlace::PaletteChosen);
    // This runs whatever the current tool is, even when no keys were applied above.
    refreshStampMenu();
    Q_EMIT changed();
}

// Each tool with a settings menu is applied with PaletteOpening. The stamp therefore starts from
// its stored, unfilled text, or "Stamp".
void AnnotationToolbarCore::applyAllTools() {
    for (AnnotationTool t :
         {AnnotationTool::Freehand, AnnotationTool::Highlight, AnnotationTool::Text, AnnotationTool::Sticky,
          AnnotationTool::Rectangle, AnnotationTool::Line, AnnotationTool::RubberStamp})
        applyTool(t, SettingsPlace::PaletteOpening);
}

int AnnotationToolbarCore::checkedItem(AnnotationTool tool, int group) const {
    const QList<ToolMenuGroup> menu = toolMenu(tool);
    // An out-of-range group reports -1, the same as "nothing checked".
    if (group < 0 || group >= menu.size())
        return -1;
    // The qualified name calls the free function; an unqualified call would recurse into this
    // member.
    return pagora::checkedItem(menu.at(group), m_store,
                               m_place == Place::Viewer ? SettingsPlace::Viewer : SettingsPlace::PaletteChosen);
}

void AnnotationToolbarCore::menuItemChosen(AnnotationTool tool, int groupIndex, int item) {
    const QList<ToolMenuGroup> menu = toolMenu(tool);
    if (groupIndex < 0 || groupIndex >= menu.size())
        return;
    const ToolMenuGroup& group = menu.at(groupIndex);
    const SettingsPlace place = m_place == Place::Viewer ? SettingsPlace::Viewer : SettingsPlace::PaletteChosen;
    switch (group.kind) {
        case MenuGroupKind::Choice:
            // A Choice item out of range is ignored. Otherwise the item's value is stored under
            // the group's key.
            if (item < 0 || item >= group.items.size())
                return;
            m_store.save(kSection, group.key, group.items.at(item).value);
            break;
        case MenuGroupKind::Colour: {
            // The dialog starts from the stored colour. When there is no host dialog, or it is
            // cancelled, nothing is written, applied or re-chosen.
            const BgrColour initial = readSetting(m_store, group.key, place).toUInt();
            const std::optional<BgrColour> chosen = m_host.chooseColour ? m_host.chooseColour(initial) : std::nullopt;
            if (!chosen)
                return;
            m_store.save(kSection, group.key, QString::number(*chosen));
            break;
        }
        case MenuGroupKind::Font: {
            AnnotationFont shown = readFont(m_store, group.key, place);
            // The dialog and the store use different size scales. fontDialogSize converts on the
            // way out and storedFontSize converts the chosen size back before writeFont.
            shown.size = fontDialogSize(shown.size);
            const std::optional<AnnotationFont> chosen = m_host.chooseFont ? m_host.chooseFont(shown) : std::nullopt;
            if (!chosen)
                return;
            AnnotationFont stored = *chosen;
            stored.size = storedFontSize(chosen->size);
            writeFont(m_store, group.key, stored);
            break;
        }
        case MenuGroupKind::StampText:
            // Item 0 or below means "New", and 1 and up is a recent entry. These methods apply,
            // re-choose and refresh on their own, so the common steps below are skipped.
            if (item <= 0)
                stampTextNew();
            else
                stampTextRecent(item);
            return;
    }
    // Some groups also write a second key with a fixed value alongside their own key.
    if (!group.alsoKey.isEmpty())
        m_store.save(kSection, group.alsoKey, group.alsoValue);
    // The value goes to the drawing tool, and the tool is chosen again as if its button were
    // clicked (which applies its settings afresh); the check mark follows the key.
    applyTool(tool, place);
    // When annotation mode is off, the tool is disabled: its keys are written and applied, but it
    // is not chosen.
    if (enabled(tool))
        chooseTool(tool);
    Q_EMIT changed();
}

// --- the rubber stamp's text ---

void AnnotationToolbarCore::stampTextNew() {
    // The input window starts from recent entry 1. If it returns an empty text, the session's
    // current stamp text is reused when it has one.
    QString text = frmInputRubberStampTextCore::gcGetNewText(m_store.get(kSection, kStampTextKey + QLatin1Char('1')));
    if (text.isEmpty() && !m_session.stampText().isEmpty())
        text = m_session.stampText();
    // The viewer stores the raw text as the current stamp text and lists it with three leading
    // spaces. The palette writes nothing to that key; it puts the filled text into the session's
    // Stamp defaults and lists the text unprefixed.
    if (m_place == Place::Viewer) {
        m_store.save(kSection, kStampTextKey, text);
        updateRecentList(QStringLiteral("   ") + text);
    } else {
        ToolDefaults d = m_session.drawingDefaults(DrawingTool::Stamp);
        d.tool = AnnotationTool::RubberStamp;
        d.stampText = filled(text);
        m_session.setDrawingDefaults(d);
        updateRecentList(text);
    }
    if (enabled(AnnotationTool::RubberStamp))
        chooseTool(AnnotationTool::RubberStamp);
    refreshStampMenu();
    Q_EMIT changed();
}

void AnnotationToolbarCore::stampTextRecent(int place) {
    // Only places 1 to kRecentStampTexts are valid; other values change nothing.
    if (place < 1 || place > kRecentStampTexts)
        return;
    const QString text = m_store.get(kSection, kStampTextKey + QString::number(place));
    ToolDefaults d = m_session.drawingDefaults(DrawingTool::Stamp);
    d.tool = AnnotationTool::RubberStamp;
    // Tokens are filled when the entry is picked, so a date token takes the time of this choice.
    d.stampText = filled(text);
    m_session.setDrawingDefaults(d);
    // On the viewer, this stored raw text is what refreshStampMenu compares entries with for the
    // check mark.
    if (m_place == Place::Viewer)
        m_store.save(kSection, kStampTextKey, text);
    updateRecentList(text);
    if (enabled(AnnotationTool::RubberStamp))
        chooseTool(AnnotationTool::RubberStamp);
    refreshStampMenu();
    Q_EMIT changed();
}

void AnnotationToolbarCore::updateRecentList(const QString& text) {
    // The new text is merged into the stored list by withRecentStampText, then written back and
    // the menu reread.
    writeRecentStampTexts(m_store, withRecentStampText(readRecentStampTexts(m_store), text));
    refreshStampMenu();
}

void AnnotationToolbarCore::refreshStampMenu() {
    m_recent = readRecentStampTexts(m_store);
    const std::optional<QString> current = m_store.find(kSection, kStampTextKey);
    // m_recent.at(i) requires readRecentStampTexts to return at least kRecentStampTexts entries.
    for (int i = 0; i < kRecentStampTexts; ++i) {
        const QString& t = m_recent.at(i);
        if (!t.isEmpty()) {
            m_recentVisible[i] = true;
            m_recentCaptions[i] = stampMenuCaption(t);
        }
        // The palette never checks an entry. The viewer checks an entry only when it is non-empty
        // and equal to the stored current stamp text.
        m_recentChecked[i] = m_place == Place::Viewer && current && !t.isEmpty() && t == *current;
    }
}

bool AnnotationToolbarCore::recentSeparatorVisible() const {
    // The separator is shown as soon as any single entry is visible.
    return m_recentVisible.contains(true);
}

// --- burn-in ---

void AnnotationToolbarCore::brand() {
    const bool viewer = m_place == Place::Viewer;
    // When the current layer has no marks, only a message is shown, critical on the viewer and
    // plain on the palette. The layers view and the tool stay as they are.
    if (m_session.currentLayerCount() == 0) {
        if (viewer)
            ui().message(QStringLiteral("There are no new active annotations, please add an annotation first!"),
                         MsgIcon::Critical);
        else
            ui().message(QStringLiteral("There are no active annotations, please add an annotoation first!"),
                         MsgIcon::None);
        return;
    }
    // Only the last layer is shown while the question is asked. showAllLayers below restores all
    // of them whatever the answer or outcome.
    if (m_host.showLastLayerOnly)
        m_host.showLastLayerOnly();
    const bool yes =
        ui().askYesNo(viewer ? QStringLiteral("Permanently burn the most recent layer's annotations into the image?")
                             : QStringLiteral("Permanently burn the current layer's annotations into the image?"));
    if (yes && m_host.takePageImage) {
        if (std::optional<PageImage> image = m_host.takePageImage()) {
            QString error;
            // The second argument is true on the palette. A failed burn with an empty error text
            // shows no message. The image goes back to the host only on success.
            if (m_session.burnCurrentLayer(*image, !viewer, &error)) {
                if (m_host.putPageImage)
                    m_host.putPageImage(*image);
            } else if (!error.isEmpty()) {
                ui().message(QStringLiteral("The annotations could not be burnt into the image: ") + error,
                             MsgIcon::Critical);
            }
        }
    }
    if (m_host.showAllLayers)
        m_host.showAllLayers();
    // Select is chosen through chooseTool, so a new layer is made first if mnCurrentLayer() is 0.
    chooseTool(AnnotationTool::Select);
}

}  // namespace pagora
