// Camera-definition templates as text, so that tests can see what a definition was made from.
#include "standins/viewwindow/control.h"
#include "standins/viewwindow/viewwindow_state.hxx"

namespace viewwindow {

namespace {
std::string floats(const float* values, int count) {
    if (!values) return "null";
    std::string text;
    for (int i = 0; i < count; ++i) text += standin::format(i ? ",%g" : "%g", values[i]);
    return text;
}
}  // namespace

std::string describe_template(const CCreateCameraTemplate& definition) {
    std::string text;
    for (int i = 0; i < 8; ++i) {
        if (i) text += "|";
        text += definition.texts[i] ? definition.texts[i] : "null";
    }
    text += "; 48=" + floats(definition.values_48, 8);
    text += standin::format("; 80=%lu; 84=", static_cast<unsigned long>(definition.value_80));
    for (int i = 0; i < 11; ++i) text += standin::format(i ? " %u" : "%u", definition.flags_84[i]);
    text += "; 96=" + floats(definition.values_96, 3);
    text += "; xyz=" + floats(definition.xyz_bias, 3);
    text += "; pbh=" + floats(definition.pbh_bias, 3);
    return text;
}

}  // namespace viewwindow

using namespace viewwindow;

VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_definition_template(CGuid guid, char* text, int size) {
    Definition* definition = find_definition(guid);
    return definition ? standin::copy_out(definition->template_text, text, size) : -1;
}
