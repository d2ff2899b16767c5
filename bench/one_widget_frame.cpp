// The reference for the start-up benchmark: the uninstaller's first frame, as it shows in the
// sandbox's world (every item of every product installed, nothing ticked), painted by one widget
// with QPainter from the same embedded fonts and the same two images, and nothing else: no child
// widget, no layout, no theme, no catalogue or scan. It is the least a program can do to show that
// frame, so the uninstaller is measured against it.
//
// The places below are the window's own, as it lays them out for that world; keep them in step
// when the window's layout changes (first_frame_probe compares the two frames in every run).
#include <QApplication>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>
#include <QWidget>
#include <array>

#include "main/fonts.hpp"
#include "main/theme.hpp"
#include "main/widgets/svg_image.hpp"

namespace {

using tarvelle::FontFace;
using tarvelle::TextStyle;

constexpr TextStyle kSubtitle{FontFace::Regular, 20, 1.3};
constexpr TextStyle kName{FontFace::Medium, 24, 1.1};
constexpr TextStyle kVersion{FontFace::Regular, 16, 1.3};
constexpr TextStyle kSelection{FontFace::Medium, 14, 1.3};
constexpr TextStyle kRow{FontFace::Regular, 16, 1.3};
constexpr TextStyle kUninstall{FontFace::Medium, 18, 1.3};

const QRect kViewport(24, 114, 342, 439);

struct Product {
    const char* name;
    const char* version;
    int name_width;     // the name's label, as wide as its text
    int version_width;  // the same for the version; none where it is empty, which the window hides
    std::array<const char*, 6> rows;
};

// The products the list shows without scrolling; the third is cut off by the list's edge.
const std::array<Product, 3> kProducts{{
    {"vessor3",
     "3.1.4",
     86,
     36,
     {"VST3", "AudioUnit", "AAX", "Factory presets", "User settings", "User presets"}},
    {"kurlo",
     "1.2.0",
     55,
     36,
     {"VST3", "AudioUnit", "AAX", "Factory presets", "User settings", "User presets"}},
    {"zenku",
     "",
     64,
     0,
     {"VST3", "VST2", "AudioUnit", "AAX", "Factory presets and settings", "User presets"}},
}};
constexpr int kFirstProductTop = 119;
constexpr int kProductStep = 196;  // a product of six rows and the gap below it
constexpr int kScrollerLength = 183;

QByteArray embedded(const char* name) {
    return QResource(QStringLiteral(":/tarvelle/") + QLatin1String(name)).uncompressedData();
}

void draw_pill(QPainter& painter, const QRectF& box, const QColor& colour, qreal radius) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal r = tarvelle::clamp_radius(radius, box.size());
    painter.drawRoundedRect(box, r, r);
}

void draw_text(QPainter& painter, const QFont& font, const QColor& colour, const QRectF& box,
               const char* text) {
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                     QString::fromUtf8(text));
}

class Frame final : public QWidget {
public:
    Frame()
        : logo_(embedded("logo.svg")),
          rescan_(embedded("rescan.svg")),
          subtitle_(kSubtitle.font()),
          name_(kName.font()),
          version_(kVersion.font()),
          selection_(kSelection.font()),
          row_(kRow.font()),
          uninstall_(kUninstall.font()) {
        setWindowTitle(QStringLiteral("tarvelle uninstaller"));
        setFixedSize(400, 640);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        using tarvelle::ink;
        const QColor background(248, 246, 244);
        QColor accent(166, 203, 219);
        const QColor stone(229, 226, 225);

        QPainter painter(this);
        painter.fillRect(rect(), background);
        painter.setRenderHint(QPainter::Antialiasing);

        tarvelle::paint_svg_contained(painter, logo_, QRectF(20, 20, 200, 44));
        accent.setAlphaF(0.8f);
        draw_pill(painter, QRectF(348, 20, 32, 32), accent, 50);
        tarvelle::paint_svg_contained(painter, rescan_, QRectF(348, 20, 32, 32));
        draw_text(painter, subtitle_, ink(), QRectF(20, 71, 163, 28), " plug-in uninstaller");

        draw_pill(painter, QRectF(20, 110, 360, 447), Qt::white, 8);
        painter.save();
        painter.setClipRect(kViewport);
        int top = kFirstProductTop;
        for (const Product& product : kProducts) {
            int x = 32;
            draw_text(painter, name_, ink(), QRectF(x, top, product.name_width, 32), product.name);
            x += product.name_width + 8;
            // An empty version takes no room, but the gaps on either side of it stay.
            draw_text(painter, version_, ink(), QRectF(x, top + 7, product.version_width, 23),
                      product.version);
            x += product.version_width + 8;
            draw_pill(painter, QRectF(x, top + 7, 76, 22), stone, 50);
            draw_text(painter, selection_, ink(), QRectF(x + 10, top + 9, 56, 18), "select all");
            int row_top = top + 35;
            for (const char* row : product.rows) {
                painter.setPen(QPen(ink(), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(QRectF(33, row_top + 2, 15, 15), 3, 3);
                draw_text(painter, row_, ink(), QRectF(54, row_top, 280, 21), row);
                row_top += 25;
            }
            top += kProductStep;
        }
        painter.restore();
        draw_pill(painter, QRectF(366, 114, 10, kScrollerLength), QColor(213, 210, 208), 50);

        accent.setAlphaF(0.5f);
        draw_pill(painter, QRectF(109, 577, 182, 43), accent, 50);
        draw_text(painter, uninstall_, ink(0.5), QRectF(129, 587, 142, 23), "uninstall selected");
    }

private:
    QSvgRenderer logo_;
    QSvgRenderer rescan_;
    QFont subtitle_;
    QFont name_;
    QFont version_;
    QFont selection_;
    QFont row_;
    QFont uninstall_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    tarvelle::register_embedded_fonts();
    Frame frame;
    frame.show();
    return application.exec();
}
