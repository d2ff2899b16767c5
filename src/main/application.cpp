#include "main/application.hpp"

#include "main/fonts.hpp"
#include "main/theme.hpp"
#include "main/widgets/accessible_button.hpp"
#include "main/widgets/accessible_events.hpp"
#include "main/widgets/accessible_roles.hpp"
#include "main/widgets/scroll_area_accessible.hpp"

namespace tarvelle {

void style_application(QApplication& application) {
    register_embedded_fonts();
    apply_theme(application, tvl_theme());
    QApplication::setFont(default_font());
    install_scroll_area_accessibility();
    install_accessible_roles();
    install_accessible_buttons();
    install_accessible_event_filter();
}

Application::Application(char* program_name)
    : arguments_{program_name, nullptr}, application_(argument_count_, arguments_) {
    style_application(application_);
}

}  // namespace tarvelle
