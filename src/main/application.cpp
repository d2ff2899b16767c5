#include "main/application.hpp"

#include "main/fonts.hpp"
#include "main/theme.hpp"

namespace tarvelle {

void style_application(QApplication& application) {
    register_embedded_fonts();
    apply_theme(application, tvl_theme());
    QApplication::setFont(default_font());
}

Application::Application(char* program_name)
    : arguments_{program_name, nullptr}, application_(argument_count_, arguments_) {
    style_application(application_);
}

}  // namespace tarvelle
