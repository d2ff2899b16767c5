// Versions as plug-ins really carry them, from build numbers to text no sane version has: the
// header keeps "select all" whole and working, the version is drawn on one line and cut short
// only where it does not fit, and a screen reader reads it whole.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <ostream>
#include <string>

#include "gui/shown_window.hpp"
#include "main/widgets/styled_button.hpp"
#include "main/widgets/text_label.hpp"
#include "support/coded_state.hpp"

namespace tarvelle {
namespace {

using fixture::code_of;

struct VersionCase {
    const char* what;
    std::string read;   // CFBundleShortVersionString, as the bundle's list holds it
    std::string heard;  // what a screen reader reads: the whole text, on one line
};

void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.what;
}

std::string two_hundred_characters() {
    std::string version = "7.3.1-nightly";
    while (version.size() < 200) version += ".build-" + std::to_string(version.size());
    version.resize(200);
    return version;
}

const VersionCase kVersions[] = {
    {"short", "3.2.1", "3.2.1"},
    {"build_number", "2.14.0 (build 31337) beta 3", "2.14.0 (build 31337) beta 3"},
    {"semver_metadata", "4.0.0-rc.2+exp.sha.9e1f0c2", "4.0.0-rc.2+exp.sha.9e1f0c2"},
    {"two_hundred_characters", two_hundred_characters(), two_hundred_characters()},
    {"line_break", "1.0\n2.0 (second line)", "1.0 2.0 (second line)"},
    {"tab", "1.0\t(stable)", "1.0 (stable)"},
    {"right_to_left", "\u05D2\u05E8\u05E1\u05D4 2.0", "\u05D2\u05E8\u05E1\u05D4 2.0"},
    {"emoji", "2.0 \U0001F3B9\U0001F680", "2.0 \U0001F3B9\U0001F680"},
    {"cjk", "\u7248\u672C 3.0 \u9F8D", "\u7248\u672C 3.0 \u9F8D"},
    {"ampersand", "1.0 R&D", "1.0 R&D"},
    // Marks with no letter to sit on, as a broken or hostile list may hold.
    {"combining_marks_only", "\u0301\u0308\u0301", "\u0301\u0308\u0301"},
};

std::string xml_escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
    return escaped;
}

// "vessor (legacy)", the longest name, leaves a version the least room. Its VST3 and AudioUnit
// are installed, and their Info.plist carries the version.
class VersionText : public fixture::ShownWindow, public testing::WithParamInterface<VersionCase> {
protected:
    static constexpr std::size_t kProduct = 5;

    void SetUp() override {
        plist_text = xml_escaped(GetParam().read);
        show_with({{kProduct, ComponentKind::Vst3, plist_text.c_str()},
                   {kProduct, ComponentKind::AudioUnit, plist_text.c_str()}});
        // The user scrolls down to the product. The list has no horizontal scroll bar: nobody
        // can scroll it sideways.
        auto* scroll = find<QScrollArea>("list-scroll");
        scroll->ensureWidgetVisible(find("selection-5"));
        scroll->horizontalScrollBar()->setValue(0);
        QTest::qWait(20);
    }

    std::string plist_text;
};

// The label's line, and the same text drawn there by hand without any clip, over the surface
// sampled just left of it. Pixels that differ clearly are counted.
int pixels_cut(const QImage& window, const TextLabel& label, const QRect& line_box) {
    const int room = 4;  // more than any glyph here reaches beyond its line
    const QRect region = line_box.adjusted(0, -room, 0, room);
    QImage unclipped(region.size(), window.format());
    for (int y = 0; y < region.height(); ++y) {
        const QColor surface = window.pixelColor(region.left() - 2, region.top() + y);
        for (int x = 0; x < region.width(); ++x) unclipped.setPixelColor(x, y, surface);
    }
    const QString text = label.text();
    const QString shown =
        label.elided()
            ? QFontMetricsF(label.font()).elidedText(text, Qt::ElideRight, line_box.width())
            : text;
    const bool rtl = text.isRightToLeft();
    QPainter painter(&unclipped);
    painter.setFont(label.font());
    painter.setPen(QColor(18, 42, 75));
    painter.drawText(QRectF(0, room, line_box.width(), line_box.height()),
                     (rtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight) | Qt::AlignLeft |
                         Qt::AlignVCenter | Qt::TextDontClip,
                     shown);
    painter.end();
    const QImage shown_image = window.copy(region);
    int count = 0;
    for (int y = 0; y < region.height(); ++y) {
        for (int x = 0; x < region.width(); ++x) {
            const QColor a = shown_image.pixelColor(x, y), b = unclipped.pixelColor(x, y);
            count += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                               std::abs(a.blue() - b.blue())}) > 24;
        }
    }
    return count;
}

TEST_P(VersionText, KeepsSelectAllWithinReachAndIsShownAndReadWhole) {
    const VersionCase& c = GetParam();
    // The state keeps the text exactly as read.
    EXPECT_EQ(products()[kProduct].components[0].version, c.read);

    auto* scroll = find<QScrollArea>("list-scroll");
    const QRect viewport(scroll->viewport()->mapTo(&window(), QPoint(0, 0)),
                         scroll->viewport()->size());
    const QRect name = place("name-5"), version = place("version-5"),
                selection = place("selection-5");
    EXPECT_TRUE(viewport.contains(selection))
        << "select all at " << selection.x() << "-" << selection.right() << ", the list ends at "
        << viewport.right();
    EXPECT_TRUE(viewport.contains(name));
    // Side by side, with their gaps of 8.
    EXPECT_LE(name.right() + 1 + 8, version.left());
    EXPECT_LE(version.right() + 1 + 8, selection.left());

    auto& label = *find<TextLabel>("version-5");
    const QString heard = QString::fromStdString(c.heard);
    QAccessibleInterface* readout = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->text(QAccessible::Name), heard);
    const bool cut_short = QFontMetricsF(label.font()).horizontalAdvance(heard) > version.width();
    EXPECT_EQ(label.toolTip(), cut_short ? heard : QString());

    const int overflow = label.overflow();
    const QRect line_box = version.adjusted(0, overflow, 0, -overflow);
    EXPECT_EQ(pixels_cut(window().grab().toImage(), label, line_box), 0);

    // A real click on the middle of "select all" ticks the product's items.
    QTest::mouseClick(window().windowHandle(), Qt::LeftButton, Qt::NoModifier, selection.center());
    EXPECT_EQ(code_of(runtime->state())[kProduct], "x.x...");
}

INSTANTIATE_TEST_SUITE_P(AsPlugInsCarryThem, VersionText, testing::ValuesIn(kVersions),
                         [](const testing::TestParamInfo<VersionCase>& info) {
                             return std::string(info.param.what);
                         });

}  // namespace
}  // namespace tarvelle
