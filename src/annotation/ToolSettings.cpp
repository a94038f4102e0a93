// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/ToolSettings.h"

#include <QHash>
#include <cmath>

#include "settings/SettingsStore.h"

namespace pagora {

namespace {

const QString kSection = QStringLiteral("Settings");

// One row per tool button: its shared drawing tool and the key prefix of its settings (empty when
// it has none).
struct ToolRow {
    AnnotationTool tool;
    DrawingTool drawing;
    const char* prefix;
};

// The order here is the order of the buttons on the bars, as toolBarButtons returns it.
const ToolRow kTools[] = {
    {AnnotationTool::Select, DrawingTool::Select, ""},
    {AnnotationTool::Highlight, DrawingTool::Freehand, "Highlight"},
    {AnnotationTool::Freehand, DrawingTool::Freehand, "Freehand"},
    {AnnotationTool::Line, DrawingTool::Line, "LineTool"},
    {AnnotationTool::Rectangle, DrawingTool::Rectangle, "RectangleTool"},
    {AnnotationTool::Text, DrawingTool::Text, "TextTool"},
    {AnnotationTool::Sticky, DrawingTool::Text, "Sticky"},
    {AnnotationTool::RubberStamp, DrawingTool::Stamp, "StampTool"},
    {AnnotationTool::Brand, DrawingTool::None, ""},
    {AnnotationTool::Layers, DrawingTool::None, ""},
};

// Linear search; nullptr for a tool not in the table, which callers turn into DrawingTool::None or
// an empty prefix.
const ToolRow* row(AnnotationTool tool) {
    for (const ToolRow& r : kTools) {
        if (r.tool == tool)
            return &r;
    }
    return nullptr;
}

// Keys whose default is not the same everywhere: {viewer, palette opening, palette chosen}.
struct DefaultRow {
    // Always set; used at any place whose own column is nullptr.
    const char* key;
    const char* viewer;
    const char* paletteOpening;
    const char* paletteChosen;
};

// Keys missing here have no default except the four font flags handled in settingDefault.
const DefaultRow kDefaults[] = {
    {"Highlight_PenSize", "40", nullptr, nullptr},
    {"Highlight_PenColour", "255", "65280", "65535"},
    {"Highlight_PenFillStyle", "9", nullptr, nullptr},
    {"Freehand_PenSize", "1", nullptr, nullptr},
    {"Freehand_PenColour", "255", nullptr, nullptr},
    {"Freehand_PenFillStyle", "13", nullptr, nullptr},
    {"LineTool_PenSize", "1", nullptr, nullptr},
    {"LineTool_PenColour", "65280", nullptr, nullptr},
    {"LineTool_PenStyle", "0", nullptr, nullptr},
    {"LineTool_PenFillStyle", "13", nullptr, nullptr},
    {"RectangleTool_PenSize", "0", nullptr, nullptr},
    {"RectangleTool_PenColour", "16777215", nullptr, nullptr},
    {"RectangleTool_FillColour", "65535", nullptr, nullptr},
    {"RectangleTool_BackStyle", "3", nullptr, nullptr},
    {"TextTool_PenSize", "1", nullptr, nullptr},
    {"TextTool_PenColour", "16777215", nullptr, nullptr},
    {"TextTool_TextColour", "16711680", nullptr, "255"},
    {"TextTool_BackColour", "16777215", nullptr, nullptr},
    {"TextTool_BackStyle", "3", nullptr, nullptr},
    {"TextTool_FontName", "Arial", nullptr, nullptr},
    {"TextTool_FontSize", "24", nullptr, "48"},
    {"Sticky_PenSize", "1", nullptr, nullptr},
    {"Sticky_PenColour", "16777215", nullptr, "16711680"},
    {"Sticky_TextColour", "16711680", nullptr, nullptr},
    {"Sticky_BackColour", "16777215", nullptr, nullptr},
    {"Sticky_BackStyle", "3", nullptr, nullptr},
    {"Sticky_FontName", "Arial", nullptr, nullptr},
    {"Sticky_FontSize", "24", nullptr, "48"},
    {"StampTool_PenSize", "1", nullptr, nullptr},
    {"StampTool_PenColour", "16776960", nullptr, nullptr},
    {"StampTool_TextColour", "16776960", nullptr, nullptr},
    {"StampTool_BackColour", "16777215", nullptr, nullptr},
    {"StampTool_BackStyle", "3", nullptr, nullptr},
    {"StampTool_FontName", "Arial", nullptr, nullptr},
    {"StampTool_FontSize", "36", nullptr, nullptr},
};

// Built once, on the first call; keys are lower-cased so that settingDefault finds a key whatever
// its case.
const QHash<QString, const DefaultRow*>& defaultIndex() {
    static const QHash<QString, const DefaultRow*> index = [] {
        QHash<QString, const DefaultRow*> h;
        for (const DefaultRow& r : kDefaults)
            h.insert(QString::fromLatin1(r.key).toLower(), &r);
        return h;
    }();
    return index;
}

// Accepts decimal text and rounds half away from zero: "2.5" gives 3, "-2.5" gives -3; blank or
// non-numeric text gives the fallback.
int toInt(const QString& text, int fallback) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? int(std::lround(v)) : fallback;
}

// Only whole numbers from 0 to 0xffffffff are taken; "-1", "1.5" or an empty text give the
// fallback.
BgrColour toColour(const QString& text, BgrColour fallback) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok && v >= 0 && v <= 0xffffffffLL ? BgrColour(v) : fallback;
}

// Ten menu indexes, caption and value alike; readToolDefaults turns the stored index into a width.
QList<ToolMenuItem> sizeItems() {
    QList<ToolMenuItem> items;
    for (int i = 0; i <= 9; ++i)
        items.append({QString::number(i), QString::number(i)});
    return items;
}

// Only the first caption differs between tools; its value is "13" in every case.
QList<ToolMenuItem> fillItems(const char* opaqueCaption) {
    return {{QString::fromLatin1(opaqueCaption), QStringLiteral("13")},
            {QStringLiteral("Translucent"), QStringLiteral("9")},
            {QStringLiteral("Invert"), QStringLiteral("7")}};
}

QList<ToolMenuItem> backItems() {
    return {{QStringLiteral("Opaque"), QStringLiteral("2")},
            {QStringLiteral("Transparent"), QStringLiteral("1")},
            {QStringLiteral("Translucent"), QStringLiteral("3")}};
}

ToolMenuGroup choice(const char* caption, const QString& key, QList<ToolMenuItem> items) {
    ToolMenuGroup g;
    g.caption = QString::fromLatin1(caption);
    g.kind = MenuGroupKind::Choice;
    g.key = key;
    g.items = std::move(items);
    return g;
}

// No items: the entry opens a dialog or sub-menu instead of offering choices.
ToolMenuGroup dialog(const char* caption, MenuGroupKind kind, const QString& key) {
    ToolMenuGroup g;
    g.caption = QString::fromLatin1(caption);
    g.kind = kind;
    g.key = key;
    return g;
}

// The five entries of the text and sticky menus.
QList<ToolMenuGroup> textMenu(const QString& p) {
    // Choosing a back colour also writes the back style "3", the value backItems captions
    // "Translucent".
    ToolMenuGroup back = dialog("Back Colour", MenuGroupKind::Colour, p + QStringLiteral("_BackColour"));
    back.alsoKey = p + QStringLiteral("_BackStyle");
    back.alsoValue = QStringLiteral("3");
    return {choice("Pen Size", p + QStringLiteral("_PenSize"), sizeItems()),
            dialog("Pen Colour", MenuGroupKind::Colour, p + QStringLiteral("_PenColour")),
            dialog("Text Colour", MenuGroupKind::Colour, p + QStringLiteral("_TextColour")), back,
            dialog("Font", MenuGroupKind::Font, p)};
}

}  // namespace

// Exactly the ten rows of kTools, in their order.
QList<AnnotationTool> toolBarButtons() {
    QList<AnnotationTool> tools;
    for (const ToolRow& r : kTools)
        tools.append(r.tool);
    return tools;
}

DrawingTool drawingToolOf(AnnotationTool tool) {
    const ToolRow* r = row(tool);
    return r ? r->drawing : DrawingTool::None;
}

// True for the seven tools with a non-empty prefix; false for Select, Brand and Layers.
bool hasSettingsMenu(AnnotationTool tool) {
    return !settingsPrefix(tool).isEmpty();
}

QString settingsPrefix(AnnotationTool tool) {
    const ToolRow* r = row(tool);
    return r ? QString::fromLatin1(r->prefix) : QString();
}

// Index 0 or 1 stays as it is, index 3 gives 30, and the sticky note with index 3 gets 3.
int penWidthForIndex(int index, bool sticky) {
    if (sticky || index < 2)
        return index;
    return 10 * index;
}

// Rounds half away from zero: stored 96 gives 24, stored 98 gives 24.5, which becomes 25.
int fontDialogSize(int storedSize) {
    return int(std::lround(storedSize / 4.0));
}

// A dialog size of 10.5 is stored as 42.
int storedFontSize(double dialogSize) {
    return int(std::lround(dialogSize * 4.0));
}

// A column set for the place wins; otherwise the viewer value. "Highlight_PenColour" at
// PaletteOpening gives "65280", at Viewer "255".
QString settingDefault(const QString& key, SettingsPlace place) {
    const auto it = defaultIndex().constFind(key.toLower());
    if (it != defaultIndex().constEnd()) {
        const DefaultRow& r = **it;
        if (place == SettingsPlace::PaletteOpening && r.paletteOpening)
            return QString::fromLatin1(r.paletteOpening);
        if (place == SettingsPlace::PaletteChosen && r.paletteChosen)
            return QString::fromLatin1(r.paletteChosen);
        return QString::fromLatin1(r.viewer);
    }
    // The font flags default to "False" for any prefix; any other unknown key gives an empty text.
    if (key.endsWith(QLatin1String("_FontBold"), Qt::CaseInsensitive) ||
        key.endsWith(QLatin1String("_FontItalic"), Qt::CaseInsensitive) ||
        key.endsWith(QLatin1String("_FontUnderline"), Qt::CaseInsensitive) ||
        key.endsWith(QLatin1String("_FontStrikethrough"), Qt::CaseInsensitive))
        return QStringLiteral("False");
    return {};
}

// A stored value wins, even an empty one; the place's default is used only when the key is absent.
QString readSetting(const SettingsStore& store, const QString& key, SettingsPlace place) {
    return store.find(kSection, key).value_or(settingDefault(key, place));
}

AnnotationFont readFont(const SettingsStore& store, const QString& prefix, SettingsPlace place) {
    const auto text = [&](const char* suffix) { return readSetting(store, prefix + QLatin1String(suffix), place); };
    const auto flag = [&](const char* suffix) { return parseFlag(text(suffix)).value_or(false); };
    AnnotationFont f;
    f.name = text("_FontName");
    // Fallbacks in turn: the stored size, then the place's default for the key, then 24 when
    // neither parses.
    f.size = toInt(text("_FontSize"), toInt(settingDefault(prefix + QStringLiteral("_FontSize"), place), 24));
    f.bold = flag("_FontBold");
    f.italic = flag("_FontItalic");
    f.underline = flag("_FontUnderline");
    f.strikethrough = flag("_FontStrikethrough");
    return f;
}

// All six keys are written every time; the size goes out as the integer held in font.size, with no
// scaling here.
void writeFont(SettingsStore& store, const QString& prefix, const AnnotationFont& font) {
    store.save(kSection, prefix + QStringLiteral("_FontName"), font.name);
    store.save(kSection, prefix + QStringLiteral("_FontSize"), QString::number(font.size));
    store.save(kSection, prefix + QStringLiteral("_FontBold"), flagText(font.bold));
    store.save(kSection, prefix + QStringLiteral("_FontItalic"), flagText(font.italic));
    store.save(kSection, prefix + QStringLiteral("_FontUnderline"), flagText(font.underline));
    store.save(kSection, prefix + QStringLiteral("_FontStrikethrough"), flagText(font.strikethrough));
}

ToolDefaults readToolDefaults(const SettingsStore& store, AnnotationTool tool, SettingsPlace place) {
    ToolDefaults d;
    d.tool = tool;
    const QString p = settingsPrefix(tool);
    // Select, Brand, Layers and any tool outside the table get the struct's initial values with
    // only tool set.
    if (p.isEmpty())
        return d;
    const auto text = [&](const char* suffix) { return readSetting(store, p + QLatin1String(suffix), place); };
    const auto number = [&](const char* suffix) {
        // Unparsable stored text falls back to the place's default, and to 0 when the key has
        // none.
        return toInt(text(suffix), toInt(settingDefault(p + QLatin1String(suffix), place), 0));
    };
    const auto colour = [&](const char* suffix) {
        return toColour(text(suffix), toColour(settingDefault(p + QLatin1String(suffix), place), 0));
    };
    // Every tool with a prefix has a pen colour key, so it is read before the per-tool keys.
    d.penColour = colour("_PenColour");
    switch (tool) {
        case AnnotationTool::Highlight:
            // Its menu writes 20, 40 or 60, so no index-to-width mapping applies, unlike the tools
            // using sizeItems.
            d.penWidth = number("_PenSize");  // stored as the width itself
            d.fillStyle = number("_PenFillStyle");
            break;
        case AnnotationTool::Freehand:
            d.penWidth = penWidthForIndex(number("_PenSize"), false);
            d.fillStyle = number("_PenFillStyle");
            break;
        case AnnotationTool::Line:
            d.penWidth = penWidthForIndex(number("_PenSize"), false);
            d.penStyle = number("_PenStyle");
            d.fillStyle = number("_PenFillStyle");
            break;
        case AnnotationTool::Rectangle:
            d.penWidth = penWidthForIndex(number("_PenSize"), false);
            d.fillColour = colour("_FillColour");
            d.backStyle = number("_BackStyle");
            break;
        case AnnotationTool::Text:
        case AnnotationTool::Sticky:
        case AnnotationTool::RubberStamp:
            // Fields a case does not read keep the struct's initial values; the stamp text is left
            // empty.
            d.penWidth = penWidthForIndex(number("_PenSize"), tool == AnnotationTool::Sticky);
            d.textColour = colour("_TextColour");
            d.backColour = colour("_BackColour");
            d.backStyle = number("_BackStyle");
            d.font = readFont(store, p, place);
            break;
        default:
            break;
    }
    return d;
}

// Groups come back in menu order; tools without a prefix get an empty list.
QList<ToolMenuGroup> toolMenu(AnnotationTool tool) {
    const QString p = settingsPrefix(tool);
    switch (tool) {
        case AnnotationTool::Highlight:
            return {choice("Linewidth", p + QStringLiteral("_PenSize"),
                           {{QStringLiteral("Small"), QStringLiteral("20")},
                            {QStringLiteral("Medium"), QStringLiteral("40")},
                            {QStringLiteral("Large"), QStringLiteral("60")}}),
                    dialog("Colour", MenuGroupKind::Colour, p + QStringLiteral("_PenColour")),
                    choice("Style", p + QStringLiteral("_PenFillStyle"), fillItems("Solid"))};
        case AnnotationTool::Freehand:
            return {choice("Pen Size", p + QStringLiteral("_PenSize"), sizeItems()),
                    dialog("Pen Colour", MenuGroupKind::Colour, p + QStringLiteral("_PenColour")),
                    choice("Pen Fill Style", p + QStringLiteral("_PenFillStyle"), fillItems("Solid"))};
        case AnnotationTool::Line:
            return {choice("Pen Size", p + QStringLiteral("_PenSize"), sizeItems()),
                    dialog("Pen Colour", MenuGroupKind::Colour, p + QStringLiteral("_PenColour")),
                    choice("Pen Style", p + QStringLiteral("_PenStyle"),
                           {{QStringLiteral("___________"), QStringLiteral("0")},
                            {QStringLiteral("_ _ _ _ _ _ _ "), QStringLiteral("1")},
                            {QStringLiteral("................"), QStringLiteral("2")},
                            {QStringLiteral("_._._._._._._"), QStringLiteral("3")},
                            {QStringLiteral("_.._.._.._.._"), QStringLiteral("4")}}),
                    choice("Pen Fill Style", p + QStringLiteral("_PenFillStyle"), fillItems("Opaque"))};
        case AnnotationTool::Rectangle:
            return {choice("Pen Size", p + QStringLiteral("_PenSize"), sizeItems()),
                    dialog("Pen Colour", MenuGroupKind::Colour, p + QStringLiteral("_PenColour")),
                    dialog("Fill Colour", MenuGroupKind::Colour, p + QStringLiteral("_FillColour")),
                    choice("Back Style", p + QStringLiteral("_BackStyle"), backItems())};
        case AnnotationTool::Text:
        case AnnotationTool::Sticky:
            return textMenu(p);
        case AnnotationTool::RubberStamp:
            // The key is the bare prefix of the eight recent-text keys; unlike textMenu, this Back
            // Colour entry sets no back style, which has its own choice group.
            return {dialog("Text", MenuGroupKind::StampText, QStringLiteral("StampTool_Text")),
                    choice("Pen Size", p + QStringLiteral("_PenSize"), sizeItems()),
                    dialog("Pen Colour", MenuGroupKind::Colour, p + QStringLiteral("_PenColour")),
                    dialog("Text Colour", MenuGroupKind::Colour, p + QStringLiteral("_TextColour")),
                    dialog("Back Colour", MenuGroupKind::Colour, p + QStringLiteral("_BackColour")),
                    choice("Back Style", p + QStringLiteral("_BackStyle"), backItems()),
                    dialog("Font", MenuGroupKind::Font, p)};
        default:
            return {};
    }
}

// Only choice groups can have a checked item; colour, font and stamp-text entries give -1.
int checkedItem(const ToolMenuGroup& group, const SettingsStore& store, SettingsPlace place) {
    if (group.kind != MenuGroupKind::Choice)
        return -1;
    // The stored text is trimmed and then compared exactly, so " 40 " matches "40" but "40.0"
    // matches nothing.
    const QString value = readSetting(store, group.key, place).trimmed();
    for (int i = 0; i < group.items.size(); ++i) {
        if (group.items.at(i).value == value)
            return i;
    }
    return -1;
}

}  // namespace pagora
