// State the utility stand-in keeps for its control surface.
#pragma once

#include <windows.h>

#include "standins/support/text_log.hxx"

namespace utility {

standin::TextLog& call_log();
standin::TextLog& content_errors();
// The next scripted answer, when one is waiting.
bool take_alert_answer(DWORD* answer);
bool take_alloc_failure(HRESULT* status);

}  // namespace utility
