#include "main/images.hpp"

#include <QResource>

namespace tarvelle {

namespace {

QByteArray embedded(const char* name) {
    return QResource(QStringLiteral(":/tarvelle/") + QLatin1String(name)).uncompressedData();
}

}  // namespace

Images::Images() : logo_(embedded("logo.svg")), rescan_(embedded("rescan.svg")) {}

}  // namespace tarvelle
