#pragma once

#include <QWidget>

#include "main/theme.hpp"

namespace tarvelle {

// A container drawn as a rounded rectangle of the style's colour.
class ListPanel : public QWidget {
public:
    explicit ListPanel(const PanelStyle& style, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PanelStyle& style_;
};

}  // namespace tarvelle
