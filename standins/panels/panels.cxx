// Stand-in for the panels module: its entry points, logged, and a calculator
// that evaluates reverse-Polish arithmetic ("2 3 +"): numbers and + - * /,
// separated by blanks; it runs when exactly one value is left.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modules/panels.h"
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
