// Stand-in for the panels module: its entry points, logged, and a calculator
// that evaluates reverse-Polish arithmetic ("2 3 +"): numbers and + - * /,
// separated by blanks; it runs when exactly one value is left.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standins/panels/control.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(panels)

namespace {

bool evaluate(const char* script, double* value) {
    std::vector<double> stack;
    std::string text = script;
    for (char* token = std::strtok(text.data(), " \t"); token; token = std::strtok(nullptr, " \t")) {
        if (std::strlen(token) == 1 && std::strchr("+-*/", token[0])) {
            if (stack.size() < 2) return false;
            double b = stack.back();
            stack.pop_back();
            double& a = stack.back();
            switch (token[0]) {
                case '+': a += b; break;
                case '-': a -= b; break;
                case '*': a *= b; break;
                default:
                    if (b == 0) return false;
                    a /= b;
            }
            continue;
        }
        char* end = nullptr;
        double number = std::strtod(token, &end);
        if (*end) return false;
        stack.push_back(number);
    }
    if (stack.size() != 1) return false;
    *value = stack.back();
    return true;
}

char g_result[64];

}  // namespace

MODULE_FUNCTION BOOL MODULE_CALL execute_calculator_code(const char* script, void*, void*, const char** result) {
    double value = 0;
    BOOL ran = script && evaluate(script, &value);
    if (ran && result) {
        std::snprintf(g_result, sizeof(g_result), "%g", value);
        *result = g_result;
    }
    standin::log_call("panels", "execute_calculator_code(%s) = %d", standin::text_arg(script), ran);
    return ran;
}

MODULE_FUNCTION PANELS_EXPORTS* MODULE_CALL get_panels_export_ptr(void) {
    static PANELS_EXPORTS table{sizeof(PANELS_EXPORTS), execute_calculator_code};
    standin::log_call("panels", "get_panels_export_ptr()");
    return &table;
}

namespace {

class HitObject final : public IPanelHitObject {
public:
    explicit HitObject(BOOL answer) : answer_(answer) {}
    BOOL MODULE_CALL HitTest(int x, int y) override {
        standin::log_call("panels", "HitTest(%d, %d) = %d", x, y, answer_);
        return answer_;
    }

private:
    BOOL answer_;
};

struct Panel {
    PANEL_WINDOW record{};
    std::unique_ptr<HitObject> hit;
};
std::map<AWIND*, Panel> g_panels;

}  // namespace

MODULE_FUNCTION PANEL_WINDOW* MODULE_CALL get_panel_wnd(AWIND* window) {
    auto at = g_panels.find(window);
    PANEL_WINDOW* panel = at == g_panels.end() ? nullptr : &at->second.record;
    standin::log_call("panels", "get_panel_wnd(%s) = %s", standin::pointer_arg(window).c_str(),
                      panel ? "panel" : "null");
    return panel;
}

MODULE_FUNCTION void MODULE_CALL standin_panels_set_panel(AWIND* window, float scale_x, float scale_y, int hit_answer) {
    Panel& panel = g_panels[window];
    panel.hit = hit_answer < 0 ? nullptr : std::make_unique<HitObject>(hit_answer);
    panel.record = PANEL_WINDOW{scale_x, scale_y, panel.hit.get()};
}

MODULE_FUNCTION void MODULE_CALL standin_panels_reset(void) { g_panels.clear(); }
