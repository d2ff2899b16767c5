#include "main/theme.hpp"

#include <QApplication>
#include <QStyleFactory>
#include <algorithm>

namespace tarvelle {

namespace {

QColor rgba(int red, int green, int blue, qreal alpha = 1.0) {
    QColor colour(red, green, blue);
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

QColor accent(qreal alpha) {
    return rgba(166, 203, 219, alpha);
}
QColor stone(qreal alpha) {
    return rgba(229, 226, 225, alpha);
}

}  // namespace

const Theme& tvl_theme() {
    static const Theme theme{
        .name = "tvl",
        .background = rgba(248, 246, 244),
        .text = rgba(18, 42, 75),
        .primary = rgba(166, 203, 219),
        .success = rgba(18, 102, 79),
        .warning = rgba(183, 126, 51),
        .danger = rgba(195, 66, 63),
    };
    return theme;
}

QPalette make_palette(const Theme& theme) {
    // Lets Qt derive its lighter and darker shades from the background.
    QPalette palette(theme.background, theme.background);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText,
              QPalette::HighlightedText, QPalette::Link, QPalette::LinkVisited}) {
            palette.setColor(group, role, theme.text);
        }
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base,
                                               QPalette::AlternateBase, QPalette::ToolTipBase}) {
            palette.setColor(group, role, theme.background);
        }
        palette.setColor(group, QPalette::Highlight, theme.primary);
    }
    // Marks every role as set, so a change of the system's appearance has nothing to fill in.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            palette.setBrush(g, r, palette.brush(g, r));
        }
    }
    return palette;
}

void apply_theme(QApplication& application, const Theme& theme) {
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setPalette(make_palette(theme));
}

QColor ink(qreal alpha) {
    return rgba(18, 42, 75, alpha);
}

const StatusLook& ButtonStyle::look(Status status) const {
    switch (status) {
        case Status::Active: return active;
        case Status::Hovered: return hovered;
        case Status::Pressed: return pressed;
        case Status::Disabled: return disabled;
    }
    return active;
}

const ButtonStyle& accent_button_style() {
    static const ButtonStyle style{
        .active = {accent(0.8), ink(1)},
        .hovered = {accent(1), ink(1)},
        .pressed = {accent(0.8), ink(1)},
        .disabled = {accent(0.5), ink(0.5)},
        .radius = 50,
    };
    return style;
}

const ButtonStyle& selection_button_style() {
    // Hovering makes this one lighter, the opposite of the accent buttons.
    static const ButtonStyle style{
        .active = {stone(1), ink(1)},
        .hovered = {stone(0.75), ink(1)},
        .pressed = {stone(1), ink(1)},
        .disabled = {stone(1), ink(0.5)},
        .radius = 50,
    };
    return style;
}

const ButtonStyle& component_button_style() {
    static const ButtonStyle style{
        .active = {std::nullopt, ink(1)},
        .hovered = {std::nullopt, ink(0.85)},
        .pressed = {std::nullopt, ink(1)},
        .disabled = {std::nullopt, ink(0.5)},
        .radius = 4,
    };
    return style;
}

const PanelStyle& list_panel_style() {
    static const PanelStyle style{.background = rgba(255, 255, 255), .radius = 8};
    return style;
}

const ScrollbarStyle& list_scrollbar_style() {
    static const ScrollbarStyle style{
        .width = 10,
        .radius = 50,
        .scroller = rgba(213, 210, 208),
        .scroller_hot = rgba(196, 193, 190),
    };
    return style;
}

qreal clamp_radius(qreal radius, QSizeF size) {
    return std::max<qreal>(0, std::min({radius, size.width() / 2, size.height() / 2}));
}

}  // namespace tarvelle
