#pragma once

#include <QColor>
#include <QPalette>
#include <QSizeF>
#include <optional>
#include <string_view>

class QApplication;

namespace tarvelle {

// The "tvl" theme: six opaque colours, the same whatever the system's appearance.
struct Theme {
    std::string_view name;
    QColor background;
    QColor text;
    QColor primary;
    QColor success;
    QColor warning;
    QColor danger;
};

const Theme& tvl_theme();

// Every role of every colour group set, so that nothing is left for the system theme to fill.
QPalette make_palette(const Theme& theme);

// Fusion draws the same everywhere and takes its colours from the palette alone.
void apply_theme(QApplication& application, const Theme& theme);

// The dark blue of the images, check boxes and button labels.
QColor ink(qreal alpha = 1.0);

enum class Status { Active, Hovered, Pressed, Disabled };

struct StatusLook {
    std::optional<QColor> background;
    QColor text;
};

struct ButtonStyle {
    StatusLook active;
    StatusLook hovered;
    StatusLook pressed;
    StatusLook disabled;
    qreal radius = 0;

    const StatusLook& look(Status status) const;
};

const ButtonStyle& accent_button_style();
const ButtonStyle& selection_button_style();
const ButtonStyle& component_button_style();

struct PanelStyle {
    QColor background;
    qreal radius = 0;
};

const PanelStyle& list_panel_style();

struct ScrollbarStyle {
    int width = 10;
    qreal radius = 0;
    QColor scroller;
    QColor scroller_hot;  // pointer over the bar, or the scroller being dragged
};

const ScrollbarStyle& list_scrollbar_style();

// A radius larger than the shape allows means fully rounded ends: half the shorter side.
qreal clamp_radius(qreal radius, QSizeF size);

}  // namespace tarvelle
