#pragma once

#include <QFont>
#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "main/message.hpp"
#include "main/view.hpp"
#include "main/widgets/label_widths.hpp"

class QScrollArea;
class QVBoxLayout;

namespace tarvelle {

class Images;
class ListPanel;
class StyledButton;
class SvgImage;
class TextLabel;
class CheckIndicator;

inline constexpr char kWindowTitle[] = "tarvelle uninstaller";
inline constexpr QSize kWindowSize(400, 640);

// The main window. Its widgets are made once and then brought up to date from each new
// `WindowView`, so hover and press survive updates. A click only sends the message that the
// latest view gave its control; the window never changes what it shows by itself.
class MainWindow : public QWidget {
public:
    // Called inside a control's handler, so it only queues the message: the view may not change
    // under the handler.
    using Send = std::function<void(const Message&)>;

    MainWindow(const WindowView& first, Images& images, Send send, QWidget* parent = nullptr);

    void show_view(const WindowView& shown);

private:
    struct Row {
        StyledButton* button = nullptr;
        CheckIndicator* indicator = nullptr;
        bool checked = false;  // as the latest view shows it
        std::optional<Message> message;
    };
    struct ProductBlock {
        TextLabel* name = nullptr;
        TextLabel* version = nullptr;
        StyledButton* selection = nullptr;
        std::optional<Message> selection_message;
        TextLabel* note = nullptr;  // made the first time the product shows one, then kept
        QVBoxLayout* column = nullptr;
        QWidget* rows_box = nullptr;
        QVBoxLayout* rows_layout = nullptr;
        std::vector<Row> rows;  // made the first time the product shows its rows, then kept
    };

    void build_header(QVBoxLayout& root, Images& images);
    QScrollArea* build_list(QVBoxLayout& root, std::size_t product_count);
    void build_remove_area(QVBoxLayout& root);
    QWidget* build_product(std::size_t index);
    void add_note(std::size_t product);
    void add_row(std::size_t product);
    void order_focus();
    void show_product(std::size_t index, const ProductView& shown);
    void show_tick(const Row& row);
    void send_if_any(const std::optional<Message>& message);

    Send send_;
    // Made once and shared by every button that shows them, so Qt resolves each font only once.
    QFont selection_font_;
    QFont row_font_;
    LabelWidths label_widths_;
    StyledButton* rescan_ = nullptr;
    std::optional<Message> rescan_message_;
    QWidget* list_ = nullptr;
    QVBoxLayout* list_layout_ = nullptr;
    std::vector<ProductBlock> products_;
    StyledButton* uninstall_ = nullptr;
    std::optional<Message> uninstall_message_;
    bool focus_order_stale_ = false;  // rows were added since the focus order was set
};

}  // namespace tarvelle
