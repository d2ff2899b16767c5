#pragma once

#include <QSvgRenderer>

namespace tarvelle {

// The logo and the rescan icon, compiled into the program and parsed once at start-up; every
// widget that shows one draws from these.
class Images {
public:
    Images();
    Images(const Images&) = delete;
    Images& operator=(const Images&) = delete;

    QSvgRenderer& logo() { return logo_; }
    QSvgRenderer& rescan() { return rescan_; }

private:
    QSvgRenderer logo_;
    QSvgRenderer rescan_;
};

}  // namespace tarvelle
