// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "annotation/Annotation.h"

namespace pagora {

class SettingsStore;

// The tools (AnnotationTool, with their keys and captions) and the codes of fill, back and
// pen styles are the model's (annotation/Annotation.h); here are the keys that hold each
// tool's settings, their defaults and odd encodings, and the tools' settings menus.

// The ten buttons in their order on the bars.
QList<AnnotationTool> toolBarButtons();
// The tools with a settings menu (a right click on their button opens it).
bool hasSettingsMenu(AnnotationTool tool);

// The drawing tools the buttons share: Highlight and Freehand draw with the freehand tool,
// Text and Sticky with the text tool; only the settings of the tool chosen last are in
// force on a shared drawing tool.
enum class DrawingTool { None, Select, Freehand, Line, Rectangle, Text, Stamp };
DrawingTool drawingToolOf(AnnotationTool tool);

// A colour as the settings keep it: 0x00BBGGRR.
using BgrColour = quint32;
inline constexpr BgrColour bgr(int r, int g, int b) {
    return BgrColour(r & 0xff) | (BgrColour(g & 0xff) << 8) | (BgrColour(b & 0xff) << 16);
}

// The pen width a drawing tool gets for a menu index: 0 and 1 as they are, 10 x index from 2
// up; the sticky note takes the index itself.
int penWidthForIndex(int index, bool sticky);
// Font sizes are stored at four times the point size the font dialog shows.
int fontDialogSize(int storedSize);
int storedFontSize(double dialogSize);

// Where the settings are applied: the defaults of a few keys differ between the viewer,
// the palette's first activation and a tool chosen on the palette.
enum class SettingsPlace { Viewer, PaletteOpening, PaletteChosen };

// The attributes of a drawing tool: what the next mark drawn with it gets.
struct ToolDefaults {
    AnnotationTool tool = AnnotationTool::Freehand;  // the button whose keys these are
    int penWidth = 1;
    int fillStyle = fillstyle::Opaque;
    int backStyle = backstyle::Translucent;
    int penStyle = penstyle::Solid;
    BgrColour penColour = 0;
    BgrColour textColour = 0;
    BgrColour backColour = bgr(255, 255, 255);
    BgrColour fillColour = bgr(255, 255, 0);
    AnnotationFont font;
    QString stampText;  // the stamp tool's text, tokens filled in
    bool operator==(const ToolDefaults&) const = default;
};

// The key prefix of a tool's settings ("Highlight", "Freehand", "LineTool", "RectangleTool",
// "TextTool", "Sticky", "StampTool"); empty for Select, Brand and Layers.
QString settingsPrefix(AnnotationTool tool);
// The default of a key (without prefix case rules: "TextTool_FontSize") at a place.
QString settingDefault(const QString& key, SettingsPlace place);
// Reads a key of section "Settings" with the default of the place.
QString readSetting(const SettingsStore& store, const QString& key, SettingsPlace place);
// The drawing tool's attributes from a tool's keys. The stamp text is left empty (the caller
// fills it in: the viewer and the palette take it from different places).
ToolDefaults readToolDefaults(const SettingsStore& store, AnnotationTool tool, SettingsPlace place);

// --- the settings menus ---

enum class MenuGroupKind { Choice, Colour, Font, StampText };

struct ToolMenuItem {
    QString caption;
    QString value;  // written to the key
};

// One entry of a tool's settings menu: a group of choices under one key, a colour or font
// dialog, or the rubber stamp's "Text" sub-menu.
struct ToolMenuGroup {
    QString caption;  // "Linewidth", "Pen Size", "Colour", ...
    MenuGroupKind kind = MenuGroupKind::Choice;
    QString key;  // the key written (the font keys' prefix for Font: "TextTool")
    QList<ToolMenuItem> items;
    // A second key written with it (a back colour makes the back translucent).
    QString alsoKey;
    QString alsoValue;
};

// The settings menu of a tool (mnuHighlight, mnuFreehand, ...); empty for the others.
QList<ToolMenuGroup> toolMenu(AnnotationTool tool);
// The index of the checked item of a choice group from its key; -1 when the stored value is
// none of the choices.
int checkedItem(const ToolMenuGroup& group, const SettingsStore& store, SettingsPlace place = SettingsPlace::Viewer);

// The font keys of a tool.
AnnotationFont readFont(const SettingsStore& store, const QString& prefix, SettingsPlace place);
void writeFont(SettingsStore& store, const QString& prefix, const AnnotationFont& font);

}  // namespace pagora
