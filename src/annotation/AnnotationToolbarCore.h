// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "annotation/Annotation.h"
#include "annotation/StampText.h"
#include "annotation/ToolSettings.h"

namespace pagora {

class AnnotationSession;
class PageImage;
class SettingsStore;

// What a tool bar needs from the window around it.
struct AnnotationToolbarHost {
    // The colour and font dialogs (nullopt: cancelled).
    std::function<std::optional<BgrColour>(BgrColour initial)> chooseColour;
    // The font dialog is shown the stored size / 4 (rounded) and returns the size chosen in points.
    std::function<std::optional<AnnotationFont>(const AnnotationFont& shown)> chooseFont;
    // The layers window: shown or hidden by the "Layers" button; Show Last Only and Show All
    // around a burn-in.
    std::function<void(bool show)> showLayersWindow;
    std::function<void()> showLastLayerOnly;
    std::function<void()> showAllLayers;
    // The page image for a burn-in, and the burnt page back (the page then counts as changed).
    std::function<std::optional<PageImage>()> takePageImage;
    std::function<void(const PageImage&)> putPageImage;
};

// The rules of an annotation tool bar: the viewer's tbrToolbar1 (Place Viewer) and the palette's
// tbrToolbar (Place Palette). Buttons, the tool chosen, the settings menus with their check marks
// and the four steps of a menu item, the rubber stamp's text menu, Brand. The widgets show what
// it says and pass the clicks in.
class AnnotationToolbarCore : public QObject {
    Q_OBJECT
  public:
    enum class Place { Viewer, Palette };
    AnnotationToolbarCore(Place place, AnnotationSession& session, SettingsStore& store, QObject* parent = nullptr);

    Place place() const { return m_place; }
    AnnotationToolbarHost& host() { return m_host; }
    void setClock(StampClock clock) { m_clock = std::move(clock); }

    // --- buttons ---
    bool enabled(AnnotationTool button) const { return m_enabled.value(int(button), false); }
    bool pressed(AnnotationTool button) const { return m_pressed.value(int(button), false); }
    // Select to Brand enabled (annotation mode on) or every button released and disabled (off).
    void enableTools(bool on);
    QString mcCurrentTool() const { return m_currentTool; }
    QString mcLastButtonKey() const { return m_lastButtonKey; }
    bool mbAwaitingSelect() const { return m_awaitingSelect; }

    // A button clicked (left button): choose its tool, or run its command.
    void buttonClicked(AnnotationTool button);
    // The "Layers" button follows the layers window (its close box releases it).
    void setLayersPressed(bool down);

    // --- settings ---
    // The check marks of every tool's menus from its keys, and the current tool's keys applied
    // to its drawing tool (viewer); the stamp's recent-text menu refreshed.
    void updateSettings();
    // The palette's first activation: the keys of every tool applied in the order freehand,
    // highlight, text, sticky, rectangle, line, stamp.
    void applyAllTools();
    // A tool's keys applied to its drawing tool (the stamp text as the place says).
    void applyTool(AnnotationTool tool, SettingsPlace place);

    // --- the settings menus ---
    // The checked item of a group of a tool's menu (-1: none).
    int checkedItem(AnnotationTool tool, int group) const;
    // A menu item: apply, write its key, choose the tool again, move the check mark.
    // Colour and font groups show their dialog (item ignored); a cancelled dialog changes nothing.
    void menuItemChosen(AnnotationTool tool, int group, int item = 0);

    // --- the rubber stamp's "Text" menu ---
    void stampTextNew();
    void stampTextRecent(int place);  // 1 ... 8
    // Entry i (1 ... 8): shown, its caption, checked. The separator is shown with any entry.
    bool recentVisible(int place) const { return m_recentVisible.value(place - 1, false); }
    QString recentCaption(int place) const { return m_recentCaptions.value(place - 1); }
    bool recentChecked(int place) const { return m_recentChecked.value(place - 1, false); }
    bool recentSeparatorVisible() const;
    // Reads the recent texts and refreshes the menu.
    void refreshStampMenu();

  Q_SIGNALS:
    void changed();  // buttons, checks or menus to draw again

  private:
    void chooseTool(AnnotationTool tool);
    void brand();
    void updateRecentList(const QString& text);
    QString filled(const QString& text) const;

    Place m_place;
    AnnotationSession& m_session;
    SettingsStore& m_store;
    AnnotationToolbarHost m_host;
    StampClock m_clock = systemStampClock();
    QHash<int, bool> m_enabled;
    QHash<int, bool> m_pressed;
    QString m_currentTool;
    QString m_lastButtonKey;
    bool m_awaitingSelect = false;
    // The palette's recent texts and its own stamp text (it does not write StampTool_Text).
    QStringList m_recent;
    QVector<bool> m_recentVisible = QVector<bool>(kRecentStampTexts, false);
    QStringList m_recentCaptions = QStringList(kRecentStampTexts, QString());
    QVector<bool> m_recentChecked = QVector<bool>(kRecentStampTexts, false);
};

}  // namespace pagora
