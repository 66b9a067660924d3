#include "shell/application/application_seams.hxx"

namespace shell {

ApplicationSeams& application_seams() {
    static ApplicationSeams seams;
    return seams;
}

namespace {
const MainWindowSeam& seam() { return application_seams().main_window; }
}  // namespace

bool main_window_object_exists() { return seam().exists && seam().exists(); }

bool main_window_is_visible() { return main_window_object_exists() && seam().is_visible && seam().is_visible(); }

bool main_window_is_active() { return main_window_object_exists() && seam().is_active && seam().is_active(); }

void main_window_update_visibility() {
    if (main_window_object_exists() && seam().update_visibility) seam().update_visibility();
}

void main_window_park() {
    if (main_window_object_exists() && seam().park) seam().park();
}

int main_window_mode() { return main_window_object_exists() && seam().get_mode ? seam().get_mode() : 0; }

void main_window_mode_set(int kind, bool on) {
    if (main_window_object_exists() && seam().set_mode) seam().set_mode(kind, on ? TRUE : FALSE);
}

}  // namespace shell
